#pragma once

#include "db/CaselessSqlScope.h"

namespace ek::caselesssql {

enum class SortEngine { PostgreSQL, SQLite };

// Makes the ORDER BY clauses of a statement sort text without regard to letter case on the engine,
// and, on PostgreSQL, NULLs first in ascending order (db/CaselessSql.h).
void adjustOrderBy(Tokens& tokens, const Scope& scope, SortEngine engine);

} // namespace ek::caselesssql
