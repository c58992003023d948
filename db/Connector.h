#pragma once

#include "db/SqlDialect.h"

#include <QSqlDatabase>
#include <QString>

namespace ek {

// What a suite connection string names, in our keys: Provider (SQLite or PostgreSQL), Data Source
// (SQLite file, or PostgreSQL host), Port, Initial Catalog, Schema, User ID, Password.
struct ConnectionSettings
{
    Engine engine = Engine::SQLite;
    QString dataSource;
    int port = 5432;
    QString catalog;
    QString schema;
    QString userId;
    QString password;
    // Milliseconds a statement waits for a lock held by another connection; -1 waits without limit.
    int lockTimeoutMs = -1;

    // Raises DbError naming what is wrong (never the password) for an empty string, an unknown
    // provider or a missing required key.
    static ConnectionSettings parse(const QString& connectionString, const QString& programName = {});

    // The suite database the connection opens: the SQLite file's base name or the PostgreSQL schema.
    QString suiteDatabase() const;
    // Where it points, for messages: never contains the password.
    QString describe() const;
};

// Opens the engine connection for a connection string under a unique Qt connection name, ready for
// the suite: SQLite with its sibling database files attached, WAL, foreign keys and an unlimited
// busy wait; PostgreSQL with the search path on the connection's own schema. Raises DbError.
QSqlDatabase openPhysicalConnection(const ConnectionSettings& settings, const QString& qtConnectionName,
                                    const QString& programName = {});

// Removes a Qt connection created by openPhysicalConnection (closing it first).
void closePhysicalConnection(const QString& qtConnectionName);

// A fresh, unique Qt connection name.
QString newQtConnectionName(const QString& hint);

// The sibling database files that a SQLite connection attaches: the suite's other databases
// ("<Name>.db") found in the same folder.
QStringList sqliteSiblingFiles(const QString& mainFile);

} // namespace ek
