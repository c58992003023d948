#include "db/CaselessSql.h"

#include "db/CaselessSqlOrder.h"
#include "db/CaselessSqlScope.h"

#include <optional>

namespace ek::caselesssql {

namespace {

using namespace sqltokens;

// Tokens an operand may follow without being part of a larger expression.
bool startsOperand(const Tokens& tokens, qsizetype before, bool afterComma)
{
    if (before < 0)
        return true;
    const Token& t = tokens[before];
    if (isPunct(t, u'(') || (afterComma && isPunct(t, u',')))
        return true;
    return isAnyWord(t, {"AND", "OR", "NOT", "WHERE", "ON", "WHEN", "HAVING", "THEN", "ELSE", "SELECT", "RETURN", "BY", "CASE"});
}

// Tokens an operand may be followed by without being part of a larger expression: nothing, a
// closing bracket, a list separator, or a word (AND, THEN, ORDER, ...).
bool endsOperand(const Tokens& tokens, qsizetype after)
{
    if (after < 0)
        return true;
    const Token& t = tokens[after];
    if (t.kind != Token::Kind::Punct)
        return t.kind == Token::Kind::Word;
    return isPunct(t, u')') || isPunct(t, u',') || isPunct(t, u';');
}

// The first token of the operand that ends at `last`: a column, a function call, a parenthesised
// expression, a literal or a parameter. None when it is part of a larger expression (an operator
// in front binds tighter than LIKE, so wrapping the operand alone would change the meaning).
std::optional<qsizetype> leftOperandStart(const Tokens& tokens, qsizetype last)
{
    const Token& t = tokens[last];
    qsizetype start = -1;
    if (isPunct(t, u')')) {
        const qsizetype open = matchingOpen(tokens, last);
        if (open < 0)
            return std::nullopt;
        start = open;
        const qsizetype name = previousSignificant(tokens, open);
        if (name >= 0 && tokens[name].kind == Token::Kind::Word && !isKeyword(tokens[name]))
            start = dottedNameStart(tokens, name);
    } else if (isName(t)) {
        start = dottedNameStart(tokens, last);
    } else if (t.kind == Token::Kind::Literal || t.kind == Token::Kind::Param) {
        start = last;
    } else {
        return std::nullopt;
    }
    if (!startsOperand(tokens, previousSignificant(tokens, start), true))
        return std::nullopt;
    return start;
}

bool isValue(const Token& t)
{
    return t.kind == Token::Kind::Literal || t.kind == Token::Kind::Param;
}

// A literal or parameter standing alone after `op`.
std::optional<qsizetype> valueAfter(const Tokens& tokens, qsizetype op)
{
    const qsizetype p = nextSignificant(tokens, op);
    if (p < 0 || !isValue(tokens[p]) || !endsOperand(tokens, nextSignificant(tokens, p)))
        return std::nullopt;
    return p;
}

void foldLikeOperands(Tokens& tokens)
{
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (!isWord(tokens[i], "LIKE"))
            continue;
        qsizetype leftEnd = previousSignificant(tokens, i);
        if (leftEnd >= 0 && isWord(tokens[leftEnd], "NOT"))
            leftEnd = previousSignificant(tokens, leftEnd);
        if (leftEnd < 0)
            continue;
        const std::optional<qsizetype> leftStart = leftOperandStart(tokens, leftEnd);
        const std::optional<qsizetype> pattern = valueAfter(tokens, i);
        if (!leftStart || !pattern)
            continue;
        wrap(tokens, *leftStart, leftEnd, QStringLiteral("UPPER"));
        wrap(tokens, *pattern, *pattern, QStringLiteral("UPPER"));
    }
}

// A column named on its own between [first, last], as the comparison folding needs it.
struct ColumnOperand
{
    qsizetype first;
    qsizetype last;
};

bool isCaselessColumn(const Tokens& tokens, const ColumnOperand& c, const Scope& scope)
{
    const qsizetype dot = previousSignificant(tokens, c.last);
    const QString qualifier = dot > c.first ? nameText(tokens[previousSignificant(tokens, dot)]) : QString();
    return scope.column(qualifier, nameText(tokens[c.last])) == TextKind::Caseless;
}

// The column that ends at `last` and starts an operand; assignments after SET or "," are no
// comparison and are never taken.
std::optional<ColumnOperand> columnEndingAt(const Tokens& tokens, qsizetype last)
{
    if (last < 0 || !isName(tokens[last]))
        return std::nullopt;
    const qsizetype first = dottedNameStart(tokens, last);
    if (!startsOperand(tokens, previousSignificant(tokens, first), false))
        return std::nullopt;
    return ColumnOperand{first, last};
}

std::optional<ColumnOperand> columnStartingAt(const Tokens& tokens, qsizetype first)
{
    if (first < 0 || !isName(tokens[first]))
        return std::nullopt;
    const qsizetype last = dottedNameEnd(tokens, first);
    if (!endsOperand(tokens, nextSignificant(tokens, last)))
        return std::nullopt;
    return ColumnOperand{first, last};
}

// Upper-casing changes nothing for a literal without letters: comparing it exactly keeps a plain
// index in use. UPPER folds ASCII letters only, as SQLite's NOCASE does.
bool needsFolding(const Token& value)
{
    if (value.kind != Token::Kind::Literal)
        return true;
    for (QChar c : value.text)
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
            return true;
    return false;
}

// "=", "<>" or "!=" at i: the last token of the operator, or -1.
qsizetype comparisonEnd(const Tokens& tokens, qsizetype i)
{
    const auto adjacentPunct = [&](qsizetype at, char16_t c) { return at >= 0 && at < tokens.size() && isPunct(tokens[at], c); };
    if (isPunct(tokens[i], u'=')) {
        if (adjacentPunct(i - 1, u'<') || adjacentPunct(i - 1, u'>') || adjacentPunct(i - 1, u'!') || adjacentPunct(i + 1, u'>'))
            return -1;
        return i;
    }
    if (isPunctPair(tokens, i, u'<', u'>') || isPunctPair(tokens, i, u'!', u'='))
        return i + 1;
    return -1;
}

void foldComparison(Tokens& tokens, qsizetype op, qsizetype opEnd, const Scope& scope)
{
    const qsizetype before = previousSignificant(tokens, op);
    const qsizetype after = nextSignificant(tokens, opEnd);
    std::optional<ColumnOperand> column = columnEndingAt(tokens, before);
    std::optional<qsizetype> value = valueAfter(tokens, opEnd);
    if (!column || !value) {
        // The value written first: 'X' = col.
        column = columnStartingAt(tokens, after);
        value = before >= 0 && isValue(tokens[before]) && startsOperand(tokens, previousSignificant(tokens, before), false)
                    ? std::optional<qsizetype>(before)
                    : std::nullopt;
    }
    if (!column || !value || !needsFolding(tokens[*value]) || !isCaselessColumn(tokens, *column, scope))
        return;
    wrap(tokens, column->first, column->last, QStringLiteral("UPPER"));
    wrap(tokens, *value, *value, QStringLiteral("UPPER"));
}

// col [NOT] IN (v, v, ...) with literals and parameters only.
void foldInList(Tokens& tokens, qsizetype in, const Scope& scope)
{
    qsizetype columnEnd = previousSignificant(tokens, in);
    if (columnEnd >= 0 && isWord(tokens[columnEnd], "NOT"))
        columnEnd = previousSignificant(tokens, columnEnd);
    const std::optional<ColumnOperand> column = columnEndingAt(tokens, columnEnd);
    const qsizetype open = nextSignificant(tokens, in);
    if (!column || open < 0 || !isPunct(tokens[open], u'('))
        return;
    const qsizetype close = matchingClose(tokens, open);
    if (close < 0)
        return;
    QVector<qsizetype> values;
    bool folds = false;
    const QVector<qsizetype> inside = significantIn(tokens, open + 1, close);
    for (qsizetype k = 0; k < inside.size(); ++k) {
        const Token& t = tokens[inside[k]];
        if (k % 2 == 1) {
            if (!isPunct(t, u','))
                return;
            continue;
        }
        if (!isValue(t))
            return;
        values << inside[k];
        folds = folds || needsFolding(t);
    }
    if (values.isEmpty() || inside.size() % 2 == 0 || !folds || !isCaselessColumn(tokens, *column, scope))
        return;
    wrap(tokens, column->first, column->last, QStringLiteral("UPPER"));
    for (qsizetype v : values)
        wrap(tokens, v, v, QStringLiteral("UPPER"));
}

void foldComparisons(Tokens& tokens, const Scope& scope)
{
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (isWord(tokens[i], "IN")) {
            foldInList(tokens, i, scope);
            continue;
        }
        const qsizetype end = tokens[i].kind == Token::Kind::Punct ? comparisonEnd(tokens, i) : -1;
        if (end < 0)
            continue;
        foldComparison(tokens, i, end, scope);
        i = end;
    }
}

} // namespace

QString rewriteForPostgres(const QString& sql, const TextColumns& columns)
{
    Tokens tokens = tokenize(sql);
    const Scope scope(tokens, columns);
    foldLikeOperands(tokens);
    foldComparisons(tokens, scope);
    adjustOrderBy(tokens, scope, SortEngine::PostgreSQL);
    return join(tokens);
}

QString rewriteForSqlite(const QString& sql, const TextColumns& columns)
{
    // Only sorts change: most statements need not be read at all.
    if (!sql.contains(QLatin1String("ORDER"), Qt::CaseInsensitive))
        return sql;
    Tokens tokens = tokenize(sql);
    const Scope scope(tokens, columns);
    adjustOrderBy(tokens, scope, SortEngine::SQLite);
    return join(tokens);
}

} // namespace ek::caselesssql
