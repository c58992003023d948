#pragma once

#include <QString>

namespace ek {

// Settings of the access module that a host program may change before it creates one.
struct AccessSettings
{
    // The SQL login a host's access module uses when its configuration file names none
    // ([SQL] Username and Password): a deployment value, replaceable without a new build.
    QString defaultSqlUserName = QStringLiteral("norvaleapp");
    QString defaultSqlPassword = QStringLiteral("Nv#48app");
};

AccessSettings accessSettings();
void setAccessSettings(const AccessSettings& settings);

} // namespace ek
