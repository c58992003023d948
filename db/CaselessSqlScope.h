#pragma once

#include "db/CaselessSql.h"
#include "db/SqlTokens.h"

#include <QVector>

// What the case-ignoring rewrite knows of one statement: the tables it reads under which names,
// what its own SELECT returns, and whether an expression yields case-insensitive text.
namespace ek::caselesssql {

using sqltokens::Tokens;

// What an expression yields, as far as letter case goes.
enum class TextKind
{
    Caseless, // text compared and sorted without regard to letter case
    Exact,    // text that keeps its letter case (keys, codes)
    Folded,   // text already upper- or lower-cased
    Literal,  // text written in the statement
    Null,
    NotText,
    Unknown
};

struct TableRef
{
    QString table; // without database
    QString alias; // empty when the statement names the table by itself
};

class Scope
{
  public:
    Scope(const Tokens& tokens, const TextColumns& columns);
    // The tables read by the tokens [first, last] only: one branch of a set operation.
    Scope within(qsizetype first, qsizetype last) const;

    // A column named by the statement. Unknown unless every table that may hold it is known; an
    // unqualified name held by several of them must mean the same kind in each (a name in a
    // subquery refers to that subquery's table).
    TextKind column(const QString& qualifier, const QString& name) const;
    // The same for a sort term, where an unqualified name must belong to one table only (a sort may
    // name an output column that a star brought in) and a qualified name of a table that is not
    // known is judged by its name alone, as sorting by it cannot change which rows are affected.
    TextKind sortColumn(const QString& qualifier, const QString& name) const;
    // The expression made of the tokens [first, last] (both significant).
    TextKind expression(qsizetype first, qsizetype last, bool forSorting) const;

  private:
    Scope(const Tokens& tokens, const TextColumns& columns, qsizetype first, qsizetype last);
    const TableRef* find(const QString& qualifier) const;
    TextKind resolve(const QString& qualifier, const QString& name, bool oneTableOnly) const;
    TextKind function(qsizetype first, qsizetype open, qsizetype close, bool forSorting) const;
    TextKind caseResults(qsizetype first, qsizetype last, bool forSorting) const;

    const Tokens& m_tokens;
    const TextColumns& m_columns;
    QVector<TableRef> m_tables;
    bool m_complete = true; // false when it reads a derived table or names one this cannot read
};

// One column of the statement's own SELECT list.
struct OutputColumn
{
    qsizetype first = -1; // its expression, significant tokens
    qsizetype last = -1;
    qsizetype nameToken = -1; // the alias, or a plain column's name; -1 when it has none
    bool star = false;    // "*" or "T.*"
    bool plainColumn = false;
};

// The statement's own SELECT (the first of a set operation) and its own ORDER BY, at the top level.
struct SelectShape
{
    qsizetype select = -1; // the SELECT token; -1 when the statement is no query
    bool distinct = false;
    bool setOperation = false;
    bool lockingClause = false; // FOR UPDATE and the like
    qsizetype branchEnd = -1;   // the last token of its first SELECT, before a set operation
    QVector<OutputColumn> columns;
    qsizetype orderBy = -1; // the ORDER token of its ORDER BY
};

SelectShape selectShape(const Tokens& tokens);

// The pieces of [first, last] between top-level separators, each as its first and last
// significant token (-1 for an empty piece). Parentheses and CASE ... END nest.
struct Piece
{
    qsizetype first = -1;
    qsizetype last = -1;
};
QVector<Piece> splitTopLevel(const Tokens& tokens, qsizetype first, qsizetype last, bool atConcatenation);

} // namespace ek::caselesssql
