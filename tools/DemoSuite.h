#pragma once

#include "tools/Seeder.h"

#include <QDate>
#include <QString>
#include <QVector>
#include <cstdint>
#include <functional>

namespace ek {
class WdSqlDatabase;
}

namespace ek::tools {

struct DemoOptions
{
    qint64 items = 5000;
    std::uint64_t seed = 1;
    QDate today = QDate::currentDate();
    // The password of every demo login, stored (and reported) in upper case as the login dialog types
    // it; empty gives each login a random one.
    QString password;
    std::function<void(qint64 done, qint64 total)> progress;
};

struct DemoLogin
{
    QString userName;
    QString password;
    QString role;
};

struct DemoResult
{
    QVector<DemoLogin> logins;
    SeedResult items;
    QString serverKey; // of the primary agency, for the configuration file
};

// Fills a suite whose tables exist, through a connection to its Evidence database: agencies (one
// primary), employees and users with rights, configuration lists, storage locations, custody
// events, persons of the name index, offense reports, items with custody chains, persons and
// analysis tasks, and two inventories.
DemoResult fillDemoSuite(WdSqlDatabase& evidence, const DemoOptions& options);

// A password that the suite's strength rules accept and the login dialog can type (upper case), from
// the system's random source.
QString randomDemoPassword();

} // namespace ek::tools
