/*
 * Converts values to the form both engines store, and opens row readers on the engine's own client
 * handle, taken from the Qt driver's handle. Each entry point tries SQLite first and then
 * PostgreSQL, and passes the work to that engine's reader or statement cache.
 */
#include "db/RowReader.h"

#include "db/EngineRowReaders.h"
#include "db/Error.h"

#include <QDateTime>
#include <QSqlDriver>

namespace ek {

QVariant toStoredForm(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        // A null flag stays null, typed as an integer; true and false become 1 and 0.
        return value.isNull() ? QVariant(QMetaType(QMetaType::Int)) : QVariant(value.toBool() ? 1 : 0);
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (value.isNull() || !dt.isValid())
            return QVariant(QMetaType(QMetaType::QString));
        // The value is converted to local time first, so a UTC value is stored as the local clock
        // reads it.
        return dt.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    }
    default:
        return value;
    }
}

sqlite3* sqliteHandle(const QSqlDatabase& connection)
{
    const QVariant handle = connection.driver() ? connection.driver()->handle() : QVariant();
    // The type name of the handle variant decides the engine; any other driver, or no driver,
    // yields null.
    return handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0 ? *static_cast<sqlite3* const*>(handle.constData())
                                                                             : nullptr;
}

namespace {

pg_conn* postgresHandle(const QSqlDatabase& connection)
{
    const QVariant handle = connection.driver() ? connection.driver()->handle() : QVariant();
    return handle.isValid() && (qstrcmp(handle.typeName(), "pg_conn*") == 0 || qstrcmp(handle.typeName(), "PGconn*") == 0)
               ? *static_cast<pg_conn* const*>(handle.constData())
               : nullptr;
}

} // namespace

std::shared_ptr<PreparedStatementCache> RowReader::newStatementCache(const QSqlDatabase& connection)
{
    if (sqlite3* db = sqliteHandle(connection))
        return detail::newSqliteStatementCache(db);
    if (pg_conn* db = postgresHandle(connection))
        return detail::newPostgresStatementCache(db);
    // A connection whose handle is neither SQLite's nor PostgreSQL's gets no cache.
    return nullptr;
}

std::unique_ptr<RowReader> RowReader::open(const QSqlDatabase& connection, const QString& engineSql,
                                           const QVariantList& values, const QString& suiteSql,
                                           const std::shared_ptr<PreparedStatementCache>& statements)
{
    if (sqlite3* db = sqliteHandle(connection))
        return detail::openSqliteRows(db, engineSql, values, suiteSql, statements);
    if (pg_conn* db = postgresHandle(connection))
        return detail::openPostgresRows(db, engineSql, values, suiteSql, statements);
    // Reached whenever neither handle can be read, which includes a connection of another engine.
    throw DbError(QStringLiteral("The connection is not open."), suiteSql);
}

} // namespace ek
