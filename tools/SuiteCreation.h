#pragma once

#include "db/SuitePrivileges.h"
#include "tools/DemoSuite.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace ek::tools {

struct DemoSuiteResult
{
    DemoResult demo;
    QString folder;  // absolute
    QString iniPath; // <folder>/WardLINE.Cfg/WardLINE.ini
};

// Creates a complete demo suite on SQLite in `folder`: the configuration file, one database file per
// suite database under data/, every table, ConnectLib and the demo data. The suite is built in a
// sibling folder and moved into place at the end, so a failure leaves nothing behind. An existing
// folder that is not empty is replaced only with `force`, and only when it holds a suite.
DemoSuiteResult createDemoSuite(const QString& folder, bool force, const DemoOptions& options);

struct PostgresSuiteOptions
{
    QString connectionString; // Provider=PostgreSQL;Data Source=HOST;Port=P;Initial Catalog=DB;User ID=U[;Password=P]
    QString iniPath;
    bool createDatabase = false;
    bool replaceIni = false;
    std::optional<DemoOptions> demo; // fill the new suite with demo data too
    // The suite's group roles (db/SuitePrivileges.h); empty: "<database>_owner", "<database>_workstation".
    QString ownerRole;
    QString workstationRole;
};

struct PostgresSuiteResult
{
    QString database;
    QStringList schemas;
    QStringList warnings;
    std::optional<DemoResult> demo;
    privileges::SuiteRoles roles;
};

// Creates one schema per suite database with all tables and ConnectLib (and the demo data when
// asked for) in a PostgreSQL database, in one transaction, and writes the configuration file. With createDatabase the database is created
// first (C collation, JIT off) and dropped again when a later step fails. The suite's owner role
// and workstation role are created where missing, in the same transaction: the owner role owns
// everything, the connecting login becomes its member, and the workstation role gets its rights. No
// password is written into the configuration file or ConnectLib: workstations supply it from the
// client library's password file or environment.
PostgresSuiteResult createPostgresSuite(const PostgresSuiteOptions& options);

} // namespace ek::tools
