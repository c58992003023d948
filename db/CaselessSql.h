#pragma once

#include <QString>
#include <functional>

// The suite's statements expect a server that compares and sorts text without regard to letter
// case and sorts NULLs first in ascending order. Which columns hold such text the schema says:
// searchable text does, keys and codes matched against keys do not.
//
// SQLite does most of it by itself: those columns are NOCASE, its LIKE ignores ASCII case and NULLs
// sort first. What it lacks is a collation for computed text, so a sort term that is a text
// expression over such columns (or an output column computed so) is given COLLATE NOCASE.
//
// PostgreSQL, whose databases collate as C so that prefix searches can use indexes, does none of
// it; the statement is rewritten for it:
//
// - `a LIKE b` / `a NOT LIKE b` become `UPPER(a) LIKE UPPER(b)` when b is a literal or a parameter.
//   Under the C collation UPPER folds ASCII letters only, as SQLite's NOCASE and LIKE do.
// - `col = v`, `col <> v` and `col [NOT] IN (v, ...)` compare UPPER(col) with UPPER(v) when the
//   column holds case-insensitive text in the tables the statement reads and each v is a literal
//   or a parameter. Keys stay exact. A literal without letters is left as it is, so that the
//   comparison keeps using a plain index. The schema gives the columns compared so indexes on
//   UPPER(column), and uniqueness on the upper-cased value where a name must be unique.
// - An ORDER BY term of case-insensitive text sorts by its UPPER(): a column, a text expression,
//   an output column by name or position (its expression is sorted). Where ORDER BY may name only
//   output columns (DISTINCT, a set operation), the statement is read as a derived table and sorted
//   outside it.
// - Ascending ORDER BY terms get NULLS FIRST and descending ones NULLS LAST, unless they say already.
//   PostgreSQL's indexes are built the same way, so an index still serves the order both ways.
//
// Shapes it does not recognise, and columns of tables it does not know, are left as they stand:
// they keep the engine's own comparison.
namespace ek::caselesssql {

// What a column of a table holds, as far as comparing text goes.
enum class ColumnKind { Caseless, Exact, NotText, Absent, UnknownTable };

struct TextColumns
{
    // The column of that name in the table of that name (without database, any letter case).
    std::function<ColumnKind(const QString& table, const QString& column)> kindIn;
    // The name holds case-insensitive text in every table that has it, for sort terms whose table
    // the statement does not make known.
    std::function<bool(const QString& column)> isCaseless;
};

QString rewriteForPostgres(const QString& sql, const TextColumns& columns);
QString rewriteForSqlite(const QString& sql, const TextColumns& columns);

} // namespace ek::caselesssql
