#pragma once

#include <QString>
#include <functional>

// The suite's statements expect a server that compares and sorts text without regard to letter
// case and sorts NULLs first in ascending order. SQLite does both by itself (searchable columns are
// NOCASE, its LIKE ignores ASCII case, NULLs sort first). PostgreSQL, whose databases collate as C so
// that prefix searches can use indexes, does neither; this rewrites a statement for it:
//
// - `a LIKE b` / `a NOT LIKE b` become `UPPER(a) LIKE UPPER(b)` when b is a literal or a parameter.
//   Under the C collation UPPER folds ASCII letters only, as SQLite's LIKE does. The schema gives the
//   searched columns indexes on UPPER(column), so a prefix pattern stays one index range.
// - An ORDER BY term that names a case-insensitive text column sorts by UPPER(column), which the
//   same indexes serve. An unqualified name is folded only when exactly one of the statement's
//   tables has such a column (UPPER() takes away the output-column meaning a bare name has). Terms
//   are left as they are in statements with DISTINCT or a set operation (there ORDER BY may only
//   name output columns) and when an output column carries the term's unqualified name.
// - Ascending ORDER BY terms get NULLS FIRST and descending ones NULLS LAST, unless they say already.
//   PostgreSQL's indexes are built the same way, so an index still serves the order both ways.
//
// Shapes it does not recognise are left as they stand: they keep PostgreSQL's own comparison.
namespace ek::caselesssql {

// What the rewrite needs to know of the tables.
struct TextColumns
{
    // The name (without table alias) is case-insensitive text wherever it occurs.
    std::function<bool(const QString& column)> isCaseless;
    // How many of these tables have a column of that name; -1 when a table is not known.
    std::function<int(const QStringList& tables, const QString& column)> tablesWith;
};

QString rewrite(const QString& sql, const TextColumns& columns);

} // namespace ek::caselesssql
