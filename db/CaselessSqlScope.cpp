/*
 * Works out, for one tokenized statement, whether an expression yields case-insensitive text, and
 * reads the shape of the statement's own SELECT. A Scope first collects every table named after
 * FROM, JOIN or UPDATE, then resolves column names against them through the TextColumns callbacks.
 * Its expression method recurses through parentheses, `||`, literals, names, function calls and
 * CASE, folding the kinds of the parts into one TextKind. splitTopLevel cuts token ranges at
 * top-level commas or `||` for both the expression walk and selectShape. A Scope keeps references
 * to the tokens and the callbacks, so both must outlive it and any Scope made by within.
 */
#include "db/CaselessSqlScope.h"

#include <QSet>
#include <algorithm>
#include <initializer_list>
#include <optional>

namespace ek::caselesssql {

using namespace sqltokens;

namespace {

// Absent and UnknownTable both give Unknown here; resolve tells them apart before calling this
// where the difference matters.
TextKind fromColumnKind(ColumnKind kind)
{
    switch (kind) {
    case ColumnKind::Caseless:
        return TextKind::Caseless;
    case ColumnKind::Exact:
        return TextKind::Exact;
    case ColumnKind::NotText:
        return TextKind::NotText;
    case ColumnKind::Absent:
    case ColumnKind::UnknownTable:
        break;
    }
    return TextKind::Unknown;
}

bool any(const QVector<TextKind>& kinds, TextKind kind)
{
    return std::find(kinds.cbegin(), kinds.cend(), kind) != kinds.cend();
}

// The first kind in `order` that occurs, else Null.
TextKind firstOf(const QVector<TextKind>& kinds, std::initializer_list<TextKind> order)
{
    for (TextKind k : order)
        if (any(kinds, k))
            return k;
    return TextKind::Null;
}

// `a || b`: always text, case-insensitive when any part is.
TextKind concatenation(QVector<TextKind> kinds)
{
    std::replace(kinds.begin(), kinds.end(), TextKind::NotText, TextKind::Exact); // digits as text
    // Numbers in a concatenation become digits, so they count as Exact text. For example `name ||
    // 0` with name Caseless gives {Caseless, Exact}, and Caseless wins. `NULL || code` gives
    // Exact, and a concatenation of NULLs only gives Null.
    return firstOf(kinds, {TextKind::Caseless, TextKind::Unknown, TextKind::Exact, TextKind::Folded, TextKind::Literal});
}

// COALESCE, CASE: one of the values; text only when none of them is something else.
TextKind choice(const QVector<TextKind>& kinds)
{
    // NotText comes first, so `COALESCE(name, 0)` is NotText. Unknown ranks above Caseless, so one
    // branch of unknown kind makes the whole choice Unknown rather than folding it.
    return firstOf(kinds, {TextKind::NotText, TextKind::Unknown, TextKind::Caseless, TextKind::Exact, TextKind::Folded,
                           TextKind::Literal});
}

bool isText(TextKind kind)
{
    return kind == TextKind::Caseless || kind == TextKind::Exact || kind == TextKind::Folded || kind == TextKind::Literal;
}

bool isOneOf(const QString& upperName, std::initializer_list<const char*> names)
{
    // Compares exactly with the listed upper-case names, so callers pass a name already
    // upper-cased.
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return upperName == QLatin1String(n); });
}

// Words at the top level of a query that end its SELECT list.
bool endsSelectList(const Token& t)
{
    return isAnyWord(t, {"FROM", "WHERE", "GROUP", "HAVING", "ORDER", "UNION", "INTERSECT", "EXCEPT", "LIMIT", "OFFSET", "FETCH", "FOR",
                         "INTO", "WINDOW"})
           || isPunct(t, u';');
}

// A word an implicit alias may follow: the end of a value, not an operator such as AND or IS.
bool mayPrecedeAlias(const Token& t)
{
    switch (t.kind) {
    case Token::Kind::Quoted:
    case Token::Kind::Literal:
    case Token::Kind::Number:
    case Token::Kind::Param:
        return true;
    case Token::Kind::Word:
        // Keywords other than END and NULL are operators or clause words, so in `a = b AND c` the
        // final c is not taken as an alias, while `CASE ... END label` and `NULL label` are.
        return !isKeyword(t) || isWord(t, "END") || isWord(t, "NULL");
    case Token::Kind::Punct:
        return isPunct(t, u')');
    default:
        return false;
    }
}

// Splits an alias from a SELECT-list piece. `t.name AS label` gives nameToken at label and the
// expression t.name. `price total` takes total as an implicit alias, and a star keeps no name. If
// stripping the alias leaves nothing, a default column with first -1 is returned, which callers
// treat as not sortable.
OutputColumn outputColumn(const Tokens& tokens, const Piece& piece)
{
    OutputColumn column{piece.first, piece.last, -1, false, false};
    if (piece.first < 0)
        return column;
    const qsizetype last = piece.last;
    const qsizetype before = previousSignificant(tokens, last);
    const bool hasBefore = before >= piece.first;
    if (isPunct(tokens[last], u'*')) {
        column.star = true;
        return column;
    }
    if (isName(tokens[last]) && hasBefore && isWord(tokens[before], "AS")) {
        column.nameToken = last;
        column.last = previousSignificant(tokens, before);
    } else if (isName(tokens[last]) && hasBefore && mayPrecedeAlias(tokens[before])) {
        column.nameToken = last;
        column.last = before;
    }
    if (column.last < column.first)
        return OutputColumn{};
    column.plainColumn = isName(tokens[column.first]) && dottedNameEnd(tokens, column.first) == column.last;
    // A plain column without an alias is known by its own column name, so `t.code` gets nameToken
    // at code.
    if (column.plainColumn && column.nameToken < 0)
        column.nameToken = column.last;
    return column;
}

} // namespace

// With atConcatenation it cuts at a `||` pair, otherwise at commas; separators inside parentheses
// or CASE ... END do not count. A range with no separator comes back as one piece. Each piece is
// trimmed to its significant tokens by close, and one that trims to nothing becomes Piece{}.
QVector<Piece> splitTopLevel(const Tokens& tokens, qsizetype first, qsizetype last, bool atConcatenation)
{
    QVector<Piece> pieces;
    const auto close = [&](qsizetype from, qsizetype to) {
        while (from <= to && !significant(tokens[from]))
            ++from;
        while (to >= from && !significant(tokens[to]))
            --to;
        pieces << (from <= to ? Piece{from, to} : Piece{});
    };
    int depth = 0;
    int caseDepth = 0;
    qsizetype start = first;
    for (qsizetype i = first; i <= last; ++i) {
        const Token& t = tokens[i];
        if (isPunct(t, u'(')) {
            ++depth;
        } else if (isPunct(t, u')')) {
            --depth;
        } else if (isWord(t, "CASE")) {
            ++caseDepth;
        } else if (isWord(t, "END") && caseDepth > 0) {
            --caseDepth;
        } else if (depth == 0 && caseDepth == 0) {
            // The `i < last` test keeps the pair check inside the range, and the extra `++i` steps
            // over the second bar.
            if (atConcatenation && i < last && isPunctPair(tokens, i, u'|', u'|')) {
                close(start, i - 1);
                start = i + 2;
                ++i;
            } else if (!atConcatenation && isPunct(t, u',')) {
                close(start, i - 1);
                start = i + 1;
            }
        }
    }
    close(start, last);
    return pieces;
}

// Covers the whole statement; an empty token list gives last -1, so no tables are read.
Scope::Scope(const Tokens& tokens, const TextColumns& columns) : Scope(tokens, columns, 0, tokens.size() - 1)
{
}

Scope Scope::within(qsizetype first, qsizetype last) const
{
    return Scope(m_tokens, m_columns, first, last);
}

// After FROM the loop follows commas, so `FROM a x, b` gives {a, x} and {b, ""}. After JOIN or
// UPDATE only one table is read. The alias may follow with or without AS. Anything other than a
// name where a table is expected makes the scope incomplete, which stops unqualified names from
// resolving.
Scope::Scope(const Tokens& tokens, const TextColumns& columns, qsizetype first, qsizetype last)
    : m_tokens(tokens), m_columns(columns)
{
    // Every table after FROM (a list), JOIN or UPDATE, at any depth: a name means the same column
    // in a subquery as in the statement around it unless both read tables that hold it.
    for (qsizetype i = first; i <= last; ++i) {
        const bool list = isWord(tokens[i], "FROM");
        if (!list && !isWord(tokens[i], "JOIN") && !isWord(tokens[i], "UPDATE"))
            continue;
        for (qsizetype at = nextSignificant(tokens, i); at >= 0;) {
            if (!isName(tokens[at])) {
                m_complete = false; // a derived table, or FROM inside a function call
                break;
            }
            const qsizetype end = dottedNameEnd(tokens, at);
            TableRef ref{nameText(tokens[end]), {}};
            qsizetype next = nextSignificant(tokens, end);
            if (next >= 0 && isWord(tokens[next], "AS"))
                next = nextSignificant(tokens, next);
            if (next >= 0 && isName(tokens[next])) {
                ref.alias = nameText(tokens[next]);
                next = nextSignificant(tokens, next);
            }
            m_tables << ref;
            if (!list || next < 0 || !isPunct(tokens[next], u','))
                break;
            at = nextSignificant(tokens, next);
        }
    }
}

// Aliases are searched before table names, so a qualifier that is both an alias and another
// table's name means the aliased table. Both comparisons ignore letter case.
const TableRef* Scope::find(const QString& qualifier) const
{
    for (const TableRef& ref : m_tables)
        if (ref.alias.compare(qualifier, Qt::CaseInsensitive) == 0)
            return &ref;
    for (const TableRef& ref : m_tables)
        if (ref.table.compare(qualifier, Qt::CaseInsensitive) == 0)
            return &ref;
    return nullptr;
}

TextKind Scope::column(const QString& qualifier, const QString& name) const
{
    return resolve(qualifier, name, false);
}

// Only an unresolved qualifier or UnknownTable falls back to isCaseless; Absent still maps to
// Unknown through fromColumnKind.
TextKind Scope::sortColumn(const QString& qualifier, const QString& name) const
{
    if (qualifier.isEmpty())
        return resolve(qualifier, name, true);
    const TableRef* ref = find(qualifier);
    const ColumnKind kind = ref ? m_columns.kindIn(ref->table, name) : ColumnKind::UnknownTable;
    if (kind != ColumnKind::UnknownTable)
        return fromColumnKind(kind);
    return m_columns.isCaseless(name) ? TextKind::Caseless : TextKind::Unknown;
}

// A qualified name is looked up in its table only. An unqualified name needs every table to be
// known and the scope to be complete, and the tables holding it must agree on its kind. For
// example, if tables a and b both hold name as Caseless, column() gives Caseless but sortColumn()
// gives Unknown because oneTableOnly allows one table. A name held by no table is Unknown.
TextKind Scope::resolve(const QString& qualifier, const QString& name, bool oneTableOnly) const
{
    if (!qualifier.isEmpty()) {
        const TableRef* ref = find(qualifier);
        return ref ? fromColumnKind(m_columns.kindIn(ref->table, name)) : TextKind::Unknown;
    }
    if (!m_complete)
        return TextKind::Unknown;
    std::optional<TextKind> found;
    int tables = 0;
    for (const TableRef& ref : m_tables) {
        const ColumnKind kind = m_columns.kindIn(ref.table, name);
        if (kind == ColumnKind::UnknownTable)
            return TextKind::Unknown;
        if (kind == ColumnKind::Absent)
            continue;
        ++tables;
        if (found && *found != fromColumnKind(kind))
            return TextKind::Unknown;
        found = fromColumnKind(kind);
    }
    if (oneTableOnly && tables > 1)
        return TextKind::Unknown;
    return found.value_or(TextKind::Unknown);
}

// The checks run in this order on purpose. A fully parenthesised expression is unwrapped first, so
// `(a || b)` is then split; a scalar subquery is Unknown. The concatenation split comes next, so
// `f(x) || y` is not taken as one function call. Single literals, numbers and NULL follow, then
// names, calls and CASE.
TextKind Scope::expression(qsizetype first, qsizetype last, bool forSorting) const
{
    if (first < 0 || last < first)
        return TextKind::Unknown;
    const Token& head = m_tokens[first];
    if (isPunct(head, u'(') && matchingClose(m_tokens, first) == last) {
        const qsizetype inner = nextSignificant(m_tokens, first);
        const qsizetype innerLast = previousSignificant(m_tokens, last);
        if (inner < 0 || inner > innerLast || isWord(m_tokens[inner], "SELECT"))
            return TextKind::Unknown;
        return expression(inner, innerLast, forSorting);
    }
    const QVector<Piece> parts = splitTopLevel(m_tokens, first, last, true);
    if (parts.size() > 1) {
        QVector<TextKind> kinds;
        for (const Piece& p : parts)
            kinds << expression(p.first, p.last, forSorting);
        return concatenation(kinds);
    }
    if (first == last) {
        switch (head.kind) {
        case Token::Kind::Literal:
            return TextKind::Literal;
        case Token::Kind::Number:
            return TextKind::NotText;
        case Token::Kind::Word:
            if (isWord(head, "NULL"))
                return TextKind::Null;
            break;
        default:
            break;
        }
    }
    if (isName(head) && dottedNameEnd(m_tokens, first) == last) {
        const qsizetype dot = previousSignificant(m_tokens, last);
        // The qualifier is the name just before the last dot, so `s.t.col` gives t and the
        // database part is dropped; a bare name gives an empty qualifier.
        const QString qualifier = dot > first ? nameText(m_tokens[previousSignificant(m_tokens, dot)]) : QString();
        const QString name = nameText(m_tokens[last]);
        return forSorting ? sortColumn(qualifier, name) : column(qualifier, name);
    }
    const qsizetype open = nextSignificant(m_tokens, first);
    if (head.kind == Token::Kind::Word && open >= 0 && isPunct(m_tokens[open], u'(') && matchingClose(m_tokens, open) == last)
        return function(first, open, last, forSorting);
    if (isWord(head, "CASE") && isWord(m_tokens[last], "END"))
        return caseResults(first, last, forSorting);
    return TextKind::Unknown;
}

// A call with no arguments, such as `NOW()`, is Unknown. UPPER and LOWER are Folded whatever they
// receive. The trimming and slicing family keeps the kind of its first argument when that is text
// or Null. COALESCE and IFNULL pick through choice, CONCAT is treated like `||`, and any other
// function is Unknown.
TextKind Scope::function(qsizetype first, qsizetype open, qsizetype close, bool forSorting) const
{
    const QString name = m_tokens[first].text.toString().toUpper();
    const QVector<Piece> args = open + 1 <= close - 1 ? splitTopLevel(m_tokens, open + 1, close - 1, false) : QVector<Piece>{};
    if (args.isEmpty())
        return TextKind::Unknown;
    const auto kindOf = [&](const Piece& p) { return expression(p.first, p.last, forSorting); };
    if (isOneOf(name, {"UPPER", "LOWER"}))
        return TextKind::Folded;
    if (isOneOf(name, {"LTRIM", "RTRIM", "TRIM", "SUBSTR", "SUBSTRING", "LEFT", "RIGHT", "REPLACE", "LPAD", "RPAD", "NULLIF"})) {
        const TextKind kind = kindOf(args.first());
        return isText(kind) || kind == TextKind::Null ? kind : TextKind::Unknown;
    }
    QVector<TextKind> kinds;
    for (const Piece& p : args)
        kinds << kindOf(p);
    if (isOneOf(name, {"COALESCE", "IFNULL"}))
        return choice(kinds);
    if (name == QLatin1String("CONCAT"))
        return concatenation(kinds);
    // The last AS in the argument is taken as the type separator. A cast to a non-text type is
    // NotText. A text cast keeps a text kind and turns NotText into Exact, so `CAST(id AS
    // VARCHAR)` with a numeric id is Exact.
    if (name == QLatin1String("CAST") && args.size() == 1) {
        qsizetype as = -1;
        for (qsizetype i = args.first().first; i <= args.first().last; ++i)
            if (isWord(m_tokens[i], "AS"))
                as = i;
        const qsizetype type = as >= 0 ? nextSignificant(m_tokens, as) : -1;
        if (type < 0)
            return TextKind::Unknown;
        const QString typeName = m_tokens[type].text.toString().toUpper();
        if (!isOneOf(typeName, {"VARCHAR", "CHAR", "TEXT", "CHARACTER", "NVARCHAR", "NCHAR"}))
            return TextKind::NotText;
        const TextKind kind = expression(args.first().first, previousSignificant(m_tokens, as), forSorting);
        return isText(kind) ? kind : (kind == TextKind::NotText ? TextKind::Exact : TextKind::Unknown);
    }
    return TextKind::Unknown;
}

// The kinds of the values after THEN and ELSE of the CASE expression [first, last].
TextKind Scope::caseResults(qsizetype first, qsizetype last, bool forSorting) const
{
    QVector<TextKind> kinds;
    int depth = 0;
    int caseDepth = 0;
    qsizetype valueStart = -1;
    for (qsizetype i = first; i <= last; ++i) {
        const Token& t = m_tokens[i];
        // The test runs before this token updates the counters. So the opening CASE (caseDepth
        // still 0) is not outer, and the closing END (caseDepth still 1) is, which ends the last
        // value. Values of nested CASEs and parenthesised parts are skipped.
        const bool outer = depth == 0 && caseDepth == 1;
        const bool endsValue = outer && (isWord(t, "WHEN") || isWord(t, "ELSE") || isWord(t, "END"));
        if (endsValue && valueStart >= 0) {
            kinds << expression(nextSignificant(m_tokens, valueStart), previousSignificant(m_tokens, i), forSorting);
            valueStart = -1;
        }
        if (outer && (isWord(t, "THEN") || isWord(t, "ELSE")))
            valueStart = i;
        if (isPunct(t, u'('))
            ++depth;
        else if (isPunct(t, u')'))
            --depth;
        else if (isWord(t, "CASE"))
            ++caseDepth;
        else if (isWord(t, "END"))
            --caseDepth;
    }
    return kinds.isEmpty() ? TextKind::Unknown : choice(kinds);
}

// Only a statement whose first significant token is SELECT gets a shape; anything else keeps
// select -1 and no columns. DISTINCT ON (...) is skipped, like ALL, to reach the list. A single
// pass at depth 0 then finds the end of the list, the first set operator, a locking FOR and the
// ORDER BY. Ends not found default to the last token.
SelectShape selectShape(const Tokens& tokens)
{
    SelectShape shape;
    const qsizetype select = nextSignificant(tokens, -1);
    if (select < 0 || !isWord(tokens[select], "SELECT"))
        return shape;
    shape.select = select;
    qsizetype listStart = nextSignificant(tokens, select);
    if (listStart >= 0 && isWord(tokens[listStart], "DISTINCT")) {
        shape.distinct = true;
        listStart = nextSignificant(tokens, listStart);
        if (listStart >= 0 && isWord(tokens[listStart], "ON")) {
            const qsizetype open = nextSignificant(tokens, listStart);
            const qsizetype close = open >= 0 ? matchingClose(tokens, open) : -1;
            listStart = close >= 0 ? nextSignificant(tokens, close) : -1;
        }
    } else if (listStart >= 0 && isWord(tokens[listStart], "ALL")) {
        listStart = nextSignificant(tokens, listStart);
    }
    if (listStart < 0)
        return shape;

    qsizetype listEnd = -1;
    int depth = 0;
    for (qsizetype i = listStart; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (isPunct(t, u'(')) {
            ++depth;
            continue;
        }
        if (isPunct(t, u')')) {
            --depth;
            continue;
        }
        if (depth != 0)
            continue;
        if (listEnd < 0 && endsSelectList(t))
            listEnd = i - 1;
        if (isWord(t, "UNION") || isWord(t, "INTERSECT") || isWord(t, "EXCEPT")) {
            if (!shape.setOperation)
                shape.branchEnd = i - 1;
            shape.setOperation = true;
        }
        // FOR also ends the SELECT list, so listEnd is already set at this token. Thus `SELECT a
        // FOR UPDATE` marks a locking clause, while a FOR inside parentheses never does.
        if (isWord(t, "FOR") && listEnd >= 0)
            shape.lockingClause = true;
        const qsizetype by = isWord(t, "ORDER") ? nextSignificant(tokens, i) : -1;
        // Each later top-level ORDER BY overwrites the earlier one, so after a set operation the
        // one sorting the whole result is kept.
        if (by >= 0 && isWord(tokens[by], "BY"))
            shape.orderBy = i;
    }
    if (listEnd < 0)
        listEnd = tokens.size() - 1;
    if (shape.branchEnd < 0)
        shape.branchEnd = tokens.size() - 1;
    for (const Piece& piece : splitTopLevel(tokens, listStart, listEnd, false))
        shape.columns << outputColumn(tokens, piece);
    return shape;
}

} // namespace ek::caselesssql
