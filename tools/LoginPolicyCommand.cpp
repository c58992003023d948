/*
 * Implements the ekadmin login-policy command. It parses and bounds the options before connecting
 * to the suite named by --ini. With no values given, it reports the policy; with values given, it
 * reads the stored policy in one transaction, overrides only the fields given, writes it back and
 * prints the result. A suite whose engine is not PostgreSQL, asked only to show the policy, gets a
 * message built from the program's routine settings instead.
 */
#include "tools/LoginPolicyCommand.h"

#include "db/RoutineSettings.h"
#include "db/SuitePrivileges.h"
#include "db/WdSqlDatabase.h"
#include "tools/CommandLine.h"
#include "tools/Ekadmin.h"
#include "tools/SuiteConfig.h"

#include <QTextStream>
#include <optional>

namespace ek::tools {

namespace {

const QString failedLoginsOption = QStringLiteral("failed-logins");
const QString lockMinutesOption = QStringLiteral("lock-minutes");
const QString timeZoneOption = QStringLiteral("time-zone");

// Returns nullopt when the option is absent. Otherwise the trimmed text must be a whole number
// from 0 to most, or a UsageError quotes the untrimmed text with zeroMeans explaining 0. For
// example, " 15 " gives 15, while "-1", "abc" or most + 1 raise the error.
std::optional<int> boundedNumber(const CommandLine& line, const QString& name, int most, const QString& zeroMeans)
{
    if (!line.values.contains(name))
        return std::nullopt;
    const QString text = line.values.value(name).trimmed();
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n < 0 || n > most)
        throw UsageError(QStringLiteral("--%1 needs a whole number from 0 (%2) to %3, not '%4'.")
                             .arg(name, zeroMeans)
                             .arg(most)
                             .arg(line.values.value(name)));
    return n;
}

void printPolicy(const privileges::LoginPolicy& policy, QTextStream& out)
{
    // A limit of 0 is printed with a note, since it turns locking off.
    out << QStringLiteral("failed logins before a lock: %1%2\n")
               .arg(policy.failedLoginLimit)
               .arg(policy.failedLoginLimit == 0 ? QStringLiteral(" (names are never locked)") : QString())
        << QStringLiteral("lock minutes: %1\n").arg(policy.lockMinutes)
        << QStringLiteral("time zone: %1\n").arg(policy.timeZone);
}

} // namespace

int runLoginPolicy(const QStringList& arguments, QTextStream& out)
{
    // Besides ini, only the three policy options are accepted as valued options.
    const CommandLine line =
        CommandLine::parse(arguments, {QStringLiteral("ini"), failedLoginsOption, lockMinutesOption, timeZoneOption}, {}, 0);
    const std::optional<int> failedLogins =
        boundedNumber(line, failedLoginsOption, privileges::mostFailedLogins, QStringLiteral("never locked"));
    const std::optional<int> lockMinutes =
        boundedNumber(line, lockMinutesOption, privileges::longestLockMinutes, QStringLiteral("no lock"));
    const std::optional<QString> timeZone =
        line.values.contains(timeZoneOption) ? std::optional<QString>(line.values.value(timeZoneOption).trimmed()) : std::nullopt;
    // An empty zone is rejected here, before any connection is opened.
    if (timeZone && timeZone->isEmpty())
        throw UsageError(QStringLiteral("--time-zone needs the name of a time zone, e.g. Europe/Berlin."));
    // Any value given switches the command from showing the policy to setting it.
    const bool changes = failedLogins || lockMinutes || timeZone;

    SuiteConnection connection(line.required(QStringLiteral("ini")), QStringLiteral("Cfg"));
    WdSqlDatabase& db = connection.db();
    // Only the show-only case is answered here. A non-PostgreSQL suite given values goes on to the
    // setting path below.
    if (db.engine() != Engine::PostgreSQL && !changes) {
        // On SQLite the workstation itself holds the suite's files: the program's rules are the only ones.
        const routines::RoutineSettings settings = routines::routineSettings();
        // The limit and minutes printed come from the program's routine settings, not from the
        // suite.
        out << QStringLiteral("The suite is kept in files on this machine: its workstations lock a name after %1 failed "
                              "logins for %2 minutes, by the program's own settings and the workstation's clock. A login "
                              "policy is kept only by a suite on a PostgreSQL server.\n")
                   .arg(settings.failedLoginLimit)
                   .arg(settings.lockMinutes);
        return ExitOk;
    }
    if (!changes) {
        printPolicy(privileges::loginPolicy(db), out);
        return ExitOk;
    }
    // The read and the write share one transaction, so the fields not given keep the values stored
    // at that moment.
    Transaction transaction(db);
    privileges::LoginPolicy policy = privileges::loginPolicy(db);
    policy.failedLoginLimit = failedLogins.value_or(policy.failedLoginLimit);
    policy.lockMinutes = lockMinutes.value_or(policy.lockMinutes);
    policy.timeZone = timeZone.value_or(policy.timeZone);
    privileges::setLoginPolicy(db, policy);
    transaction.commit();
    out << QStringLiteral("The login policy of the suite is set.\n");
    // Prints the policy as it was written, not as read back.
    printPolicy(policy, out);
    return ExitOk;
}

// The usage text fills in the upper limits from the privileges module, so it matches the bounds
// checked by boundedNumber.
QString loginPolicyCommandUsage()
{
    return QStringLiteral("  ekadmin login-policy --ini FILE [--failed-logins N] [--lock-minutes M] [--time-zone ZONE]\n"
                          "      Shows how the server suite of FILE locks a name after failed logins, or sets it: after N failed\n"
                          "      logins in a row (0: never; at most %1) the name is locked for M minutes (at most %2),\n"
                          "      by the server's clock read in ZONE, the zone the suite's date-times are written in. Only the\n"
                          "      suite's owner reads and sets it; workstations cannot change it. A suite on SQLite locks by the\n"
                          "      program's own settings and has no policy to set.\n")
        .arg(privileges::mostFailedLogins)
        .arg(privileges::longestLockMinutes);
}

} // namespace ek::tools
