#pragma once

// The engine-specific readers behind RowReader::open; only RowReader.cpp creates them.
#include "db/RowReader.h"

struct pg_conn;
struct sqlite3;

namespace ek::detail {

// With a cache made by newSqliteStatementCache for the same handle, the statement is taken from it
// and given back; a cache of another handle is passed by.
std::unique_ptr<RowReader> openSqliteRows(sqlite3* db, const QString& engineSql, const QVariantList& values,
                                          const QString& suiteSql,
                                          const std::shared_ptr<PreparedStatementCache>& statements = {});
std::shared_ptr<PreparedStatementCache> newSqliteStatementCache(sqlite3* db);
// With a cache made by newPostgresStatementCache for the same connection, the statement runs
// prepared under a name of its own.
std::unique_ptr<RowReader> openPostgresRows(pg_conn* db, const QString& engineSql, const QVariantList& values,
                                            const QString& suiteSql,
                                            const std::shared_ptr<PreparedStatementCache>& statements = {});
std::shared_ptr<PreparedStatementCache> newPostgresStatementCache(pg_conn* db);

// The length of a text without its trailing blanks.
inline qsizetype withoutTrailingBlanks(const char* text, qsizetype size)
{
    while (size > 0 && text[size - 1] == ' ')
        --size;
    return size;
}

} // namespace ek::detail
