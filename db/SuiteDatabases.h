#pragma once

#include <QString>
#include <QStringList>

namespace ek {

// The suite's databases by name. On SQLite each is one file "<Name>.db" in the suite's data folder;
// on PostgreSQL each is a schema of one database, named in lower case.
inline const QStringList& suiteDatabaseNames()
{
    static const QStringList names{QStringLiteral("Evidence"), QStringLiteral("Offense"), QStringLiteral("CAD"),
                                   QStringLiteral("Cfg"),      QStringLiteral("EmpMast"), QStringLiteral("UserAccess"),
                                   QStringLiteral("MNI"),      QStringLiteral("Arrest"),  QStringLiteral("MBI")};
    return names;
}

// The database that the configuration file's base connection string opens; it holds ConnectLib.
inline QString configurationDatabaseName()
{
    return QStringLiteral("Cfg");
}

} // namespace ek
