#pragma once

#include <QDateTime>
#include <functional>

namespace ek::routines {

// The rules of the suite's server routines, with their defaults in one place. The program may
// change them at start-up; tests change them for a case and restore them afterwards.
struct RoutineSettings
{
    // Password strength.
    int minimumPasswordLength = 8;
    bool passwordNeedsLetter = true;
    bool passwordNeedsDigit = true;
    bool passwordMayEqualUserName = false;

    // Login: a password older than this many days must be changed (0: never).
    int maximumPasswordAgeDays = 90;
    // After this many failed logins in a row a name is locked for lockMinutes (0: never locked).
    int failedLoginLimit = 5;
    int lockMinutes = 15;

    // Juvenile test: the age of majority when the shared settings hold none for a rule.
    int ageOfMajority = 18;

    // The routines' idea of "now"; local time.
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
};

RoutineSettings routineSettings();
void setRoutineSettings(const RoutineSettings& settings);

} // namespace ek::routines
