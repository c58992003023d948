#include "db/CaselessSqlOrder.h"

#include <QSet>
#include <optional>

namespace ek::caselesssql {

namespace {

using namespace sqltokens;

bool endsOrderBy(const Token& t)
{
    return isAnyWord(t, {"LIMIT", "OFFSET", "FETCH", "FOR", "UNION", "INTERSECT", "EXCEPT", "ROWS", "RANGE", "GROUPS"}) || isPunct(t, u';');
}

struct Term
{
    qsizetype first = -1; // the sort expression
    qsizetype last = -1;
    qsizetype end = -1;   // the term's last token: the direction when one is written
    bool descending = false;
    bool statesNulls = false;   // NULLS FIRST / LAST written
    bool statesCollate = false; // a collation written
};

bool isSingle(const Term& t)
{
    return t.first == t.last;
}

void addTerm(const Tokens& tokens, qsizetype from, qsizetype to, QVector<Term>& terms)
{
    const QVector<qsizetype> sig = significantIn(tokens, from, to);
    if (sig.isEmpty())
        return;
    Term term;
    term.first = sig.first();
    term.end = sig.last();
    term.last = sig.last();
    for (qsizetype i : sig) {
        term.statesNulls = term.statesNulls || isWord(tokens[i], "NULLS");
        term.statesCollate = term.statesCollate || isWord(tokens[i], "COLLATE");
    }
    term.descending = isWord(tokens[term.end], "DESC");
    if ((term.descending || isWord(tokens[term.end], "ASC")) && sig.size() > 1)
        term.last = sig[sig.size() - 2];
    terms << term;
}

// The terms of the ORDER BY whose BY is at `by`; `clauseEnd` becomes the token after the clause.
QVector<Term> orderTerms(const Tokens& tokens, qsizetype by, qsizetype* clauseEnd)
{
    QVector<Term> terms;
    int depth = 0;
    qsizetype termStart = by + 1;
    qsizetype j = by + 1;
    for (; j < tokens.size(); ++j) {
        const Token& t = tokens[j];
        if (isPunct(t, u'(')) {
            ++depth;
        } else if (isPunct(t, u')')) {
            if (depth == 0)
                break;
            --depth;
        } else if (depth == 0 && isPunct(t, u',')) {
            addTerm(tokens, termStart, j, terms);
            termStart = j + 1;
        } else if (depth == 0 && endsOrderBy(t)) {
            break;
        }
    }
    addTerm(tokens, termStart, j, terms);
    *clauseEnd = j;
    return terms;
}

// An expression as written, for telling whether a sort term repeats an output column.
QString writtenForm(const Tokens& tokens, qsizetype first, qsizetype last)
{
    QStringList parts;
    for (qsizetype i : significantIn(tokens, first, last + 1))
        parts << tokens[i].text.toString().toUpper();
    return parts.join(QLatin1Char(' '));
}

// The output column a term names by position or by name, or (`byExpression`) repeats by its
// expression.
const OutputColumn* outputColumnOf(const Tokens& tokens, const SelectShape& shape, const Term& term, bool byExpression)
{
    const Token& t = tokens[term.first];
    if (isSingle(term) && t.kind == Token::Kind::Number) {
        bool ok = false;
        const qsizetype position = t.text.toLongLong(&ok);
        if (!ok || position < 1 || position > shape.columns.size())
            return nullptr;
        const OutputColumn& c = shape.columns[position - 1];
        return c.first >= 0 && !c.star ? &c : nullptr;
    }
    if (isSingle(term) && isName(t)) {
        const OutputColumn* found = nullptr;
        for (const OutputColumn& c : shape.columns) {
            if (c.nameToken < 0 || nameText(tokens[c.nameToken]).compare(nameText(t), Qt::CaseInsensitive) != 0)
                continue;
            if (found)
                return nullptr; // two columns of that name: the engine refuses it or picks, either way not ours to fold
            found = &c;
        }
        return found;
    }
    if (!byExpression)
        return nullptr;
    const QString written = writtenForm(tokens, term.first, term.last);
    for (const OutputColumn& c : shape.columns)
        if (c.first >= 0 && writtenForm(tokens, c.first, c.last) == written)
            return &c;
    return nullptr;
}

// An output column's expression may be repeated in ORDER BY when that repeats nothing else: no
// parameter (it would need a second value) and no subquery.
bool repeatable(const Tokens& tokens, const OutputColumn& column)
{
    for (qsizetype i = column.first; i <= column.last; ++i)
        if (tokens[i].kind == Token::Kind::Param || isWord(tokens[i], "SELECT"))
            return false;
    return true;
}

bool isPlainColumn(const Tokens& tokens, qsizetype first, qsizetype last)
{
    return isName(tokens[first]) && dottedNameEnd(tokens, first) == last;
}

struct Decision
{
    const OutputColumn* column = nullptr; // the output column the term sorts by, when it names one
    TextKind kind = TextKind::Unknown;
};

void adjustTopLevel(Tokens& tokens, const Scope& scope, const SelectShape& shape, const QVector<Term>& terms, SortEngine engine)
{
    // Under DISTINCT or a set operation ORDER BY may name output columns only. The first SELECT of
    // a set operation says what its output columns hold.
    const bool outputOnly = shape.distinct || shape.setOperation;
    const std::optional<Scope> firstBranch =
        shape.setOperation ? std::optional<Scope>(scope.within(shape.select, shape.branchEnd)) : std::nullopt;
    const Scope& outputScope = firstBranch ? *firstBranch : scope;
    QVector<Decision> decisions;
    for (const Term& term : terms) {
        Decision d;
        if (!term.statesCollate) {
            // A repeated expression of a plain query is sorted as the expression it is.
            d.column = outputColumnOf(tokens, shape, term, outputOnly);
            d.kind = d.column ? outputScope.expression(d.column->first, d.column->last, true)
                              : scope.expression(term.first, term.last, true);
        }
        decisions << d;
    }

    if (engine == SortEngine::SQLite) {
        // Columns carry their NOCASE collation into the sort; computed text has none.
        for (qsizetype k = 0; k < terms.size(); ++k) {
            const Decision& d = decisions[k];
            const bool plain = d.column ? d.column->plainColumn : isPlainColumn(tokens, terms[k].first, terms[k].last);
            if (d.kind != TextKind::Caseless || plain)
                continue;
            if (!isSingle(terms[k]))
                wrap(tokens, terms[k].first, terms[k].last, QString());
            tokens[terms[k].last].after += QStringLiteral(" COLLATE NOCASE");
        }
        return;
    }

    if (!outputOnly) {
        for (qsizetype k = 0; k < terms.size(); ++k) {
            const Decision& d = decisions[k];
            if (d.kind != TextKind::Caseless)
                continue;
            if (!d.column)
                wrap(tokens, terms[k].first, terms[k].last, QStringLiteral("UPPER"));
            else if (repeatable(tokens, *d.column))
                replace(tokens, terms[k].first, terms[k].last,
                        QStringLiteral("UPPER(") + codeText(tokens, d.column->first, d.column->last).trimmed() + QLatin1Char(')'));
        }
        return;
    }

    // Read as a derived table, the query's rows may be sorted by any expression of its output
    // columns. Every term must then name an output column; otherwise the order stays as written.
    if (shape.lockingClause)
        return;
    bool folds = false;
    QStringList outside; // what each term becomes, empty where it stays as written
    for (qsizetype k = 0; k < terms.size(); ++k) {
        const Decision& d = decisions[k];
        const QString name = d.column && d.column->nameToken >= 0 ? tokens[d.column->nameToken].text.toString() : QString();
        if (name.isEmpty() && !isSingle(terms[k]))
            return;
        const bool fold = d.kind == TextKind::Caseless && !name.isEmpty();
        folds = folds || fold;
        outside << (fold ? QStringLiteral("UPPER(") + name + QLatin1Char(')') : (isSingle(terms[k]) ? QString() : name));
    }
    if (!folds)
        return;
    for (qsizetype k = 0; k < terms.size(); ++k)
        if (!outside[k].isEmpty())
            replace(tokens, terms[k].first, terms[k].last, outside[k]);
    tokens[shape.select].before.prepend(QStringLiteral("SELECT * FROM ("));
    tokens[shape.orderBy].before.prepend(QStringLiteral(") AS ek_sorted "));
}

// ORDER BY inside a subquery or a window: plain column names only, and only where no DISTINCT or
// set operation may restrict what the clause can name.
struct NestedRules
{
    bool allowed = true;
    QSet<QString> outputNames; // every alias of the statement, upper case
};

NestedRules nestedRules(const Tokens& tokens)
{
    NestedRules rules;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (isWord(t, "DISTINCT") || isWord(t, "UNION") || isWord(t, "INTERSECT") || isWord(t, "EXCEPT"))
            rules.allowed = false;
        const qsizetype name = isWord(t, "AS") ? nextSignificant(tokens, i) : -1;
        if (name >= 0 && tokens[name].kind == Token::Kind::Word)
            rules.outputNames.insert(tokens[name].text.toString().toUpper());
    }
    return rules;
}

void adjustNested(Tokens& tokens, const Scope& scope, const NestedRules& rules, const QVector<Term>& terms)
{
    if (!rules.allowed)
        return;
    for (const Term& term : terms) {
        if (term.statesCollate || !isPlainColumn(tokens, term.first, term.last))
            continue;
        if (isSingle(term) && rules.outputNames.contains(tokens[term.first].text.toString().toUpper()))
            continue;
        if (scope.expression(term.first, term.last, true) == TextKind::Caseless)
            wrap(tokens, term.first, term.last, QStringLiteral("UPPER"));
    }
}

void addNullsOrder(Tokens& tokens, const QVector<Term>& terms)
{
    for (const Term& term : terms)
        if (!term.statesNulls)
            tokens[term.end].after += term.descending ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST");
}

} // namespace

void adjustOrderBy(Tokens& tokens, const Scope& scope, SortEngine engine)
{
    std::optional<SelectShape> shape;
    std::optional<NestedRules> rules;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (!isWord(tokens[i], "ORDER"))
            continue;
        const qsizetype by = nextSignificant(tokens, i);
        if (by < 0 || !isWord(tokens[by], "BY"))
            continue;
        // Read once, for statements that sort at all.
        if (!shape) {
            shape = selectShape(tokens);
            rules = nestedRules(tokens);
        }
        qsizetype end = by;
        const QVector<Term> terms = orderTerms(tokens, by, &end);
        if (i == shape->orderBy)
            adjustTopLevel(tokens, scope, *shape, terms, engine);
        else if (engine == SortEngine::PostgreSQL)
            adjustNested(tokens, scope, *rules, terms);
        if (engine == SortEngine::PostgreSQL)
            addNullsOrder(tokens, terms);
        i = end - 1;
    }
}

} // namespace ek::caselesssql
