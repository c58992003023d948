/*
 * Turns the backup and restore command lines into BackupOptions and RestoreOptions, runs
 * backupSuite or restoreSuite with progress printed on the error stream, and reports the result on
 * the output stream. Both commands use byteProgressPrinter, whose in-place line stays open until
 * the caller ends it, which is why each run writes a newline to err after the long call. A restore
 * then prints the custody chain check it ran, and the command's exit code comes from that report.
 * backupCommandsUsage holds the help text for both commands.
 */
#include "tools/BackupCommands.h"

#include "tools/ChainVerification.h"
#include "tools/CommandLine.h"
#include "tools/Ekadmin.h"
#include "tools/SuiteBackup.h"

#include <QElapsedTimer>
#include <QTextStream>
#include <utility>

namespace ek::tools {

namespace {

QString megabytes(qint64 bytes)
{
    // Binary megabytes with one decimal: 1572864 bytes gives "1.5".
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1);
}

// Progress on one line of the error stream, rewritten in place when a step moves on by a percent
// (or, with no known total, by 16 MB).
ByteProgress byteProgressPrinter(QTextStream& err)
{
    // Held through a shared_ptr because the returned std::function may be copied, and every copy
    // must then rewrite the same line state.
    struct Shown
    {
        QString what;
        // -1 never equals a computed step, so the first report of a run is printed.
        qint64 step = -1;
    };
    auto shown = std::make_shared<Shown>();
    // err is captured by reference, so the stream must outlive the returned function.
    return [&err, shown](const QString& what, qint64 done, qint64 total) {
        // Percent when the total is known, otherwise units of 16 MB (2^24 bytes): 50 MB done of
        // 200 MB gives step 25; 40 MB done with no total gives step 2.
        const qint64 step = total > 0 ? done * 100 / total : done >> 24;
        // Reports that do not move the step are dropped, so a step writes to the terminal about a
        // hundred times at most when its total is known.
        if (what == shown->what && step == shown->step)
            return;
        // A new step ends the previous step's line first, so that step's last figure stays
        // visible.
        if (what != shown->what && !shown->what.isEmpty())
            err << '\n';
        shown->what = what;
        shown->step = step;
        if (total > 0)
            err << QStringLiteral("\r%1: %2 / %3 MB (%4%)").arg(what, megabytes(done), megabytes(total)).arg(step);
        else
            err << QStringLiteral("\r%1: %2 MB").arg(what, megabytes(done));
        // Flushed at once, since the line has no newline to push it out.
        err.flush();
    };
}

QString versionsText(const ArchiveHeader& header)
{
    // QMap iterates in key order, so the text comes out sorted: versions {A: 3, B: 7} give "A 3, B
    // 7".
    QStringList versions;
    for (auto it = header.schemaVersions.cbegin(); it != header.schemaVersions.cend(); ++it)
        versions << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
    return versions.join(QStringLiteral(", "));
}

} // namespace

int runBackup(const QStringList& args, QTextStream& out, QTextStream& err)
{
    // No positional arguments; --force is a switch, and --ini and --to take values.
    const CommandLine line = CommandLine::parse(args, {QStringLiteral("ini"), QStringLiteral("to")}, {QStringLiteral("force")}, 0);
    BackupOptions options;
    options.iniPath = line.required(QStringLiteral("ini"));
    options.archivePath = line.required(QStringLiteral("to"));
    options.replace = line.switches.contains(QStringLiteral("force"));
    options.progress = byteProgressPrinter(err);
    // The timer spans only the backupSuite call, not the parsing.
    QElapsedTimer timer;
    timer.start();
    const BackupResult result = backupSuite(options);
    // Ends the progress line left open by the printer before any warning is written.
    err << '\n';
    for (const QString& warning : result.warnings)
        err << "warning: " << warning << '\n';
    // The byte count and the part count come from what backupSuite returned.
    out << QStringLiteral("Backup written to %1: %2 MB in %3 s, %4 part(s), schema versions %5.\n")
               .arg(options.archivePath, megabytes(result.bytes))
               .arg(double(timer.elapsed()) / 1000.0, 0, 'f', 1)
               .arg(result.header.members.size())
               .arg(versionsText(result.header));
    return ExitOk;
}

int runRestore(const QStringList& args, QTextStream& out, QTextStream& err)
{
    const CommandLine line = CommandLine::parse(args,
                                                {QStringLiteral("from"), QStringLiteral("to"), QStringLiteral("conn"), QStringLiteral("ini"),
                                                 QStringLiteral("owner-role"), QStringLiteral("workstation-role")},
                                                {QStringLiteral("create-database")}, 0);
    RestoreOptions options;
    options.archivePath = line.required(QStringLiteral("from"));
    options.folder = line.values.value(QStringLiteral("to"));
    options.connectionString = line.values.value(QStringLiteral("conn"));
    options.iniPath = line.values.value(QStringLiteral("ini"));
    options.createDatabase = line.switches.contains(QStringLiteral("create-database"));
    options.ownerRole = line.values.value(QStringLiteral("owner-role"));
    options.workstationRole = line.values.value(QStringLiteral("workstation-role"));
    // Exactly one target must be given: the two emptiness tests compare equal both when neither
    // option is set and when both are.
    if (options.folder.isEmpty() == options.connectionString.isEmpty())
        throw UsageError(QStringLiteral("restore needs either --to DIR (SQLite) or --conn CONNECTION --ini FILE (PostgreSQL)."));
    // The role options are tested by presence, not by value, so even an empty "--owner-role="
    // given together with --to is refused.
    if (!options.folder.isEmpty()
        && (!options.iniPath.isEmpty() || options.createDatabase || line.values.contains(QStringLiteral("owner-role"))
            || line.values.contains(QStringLiteral("workstation-role"))))
        throw UsageError(QStringLiteral("--ini, --create-database, --owner-role and --workstation-role go with --conn."));
    // The server form needs the new configuration file to write.
    if (!options.connectionString.isEmpty() && options.iniPath.isEmpty())
        throw UsageError(QStringLiteral("--ini is required with --conn."));
    options.progress = byteProgressPrinter(err);
    // The check of the chains starts on a line of its own, below the last step of the restore.
    options.chainProgress = [&err, printer = chainProgressPrinter(err), first = true](qint64 items) mutable {
        // std::exchange yields true only on the first call, so the newline separating the chain
        // count from the restore's progress line is written once.
        if (std::exchange(first, false))
            err << '\n';
        printer(items);
    };
    const RestoreResult result = restoreSuite(options);
    // Closes whichever progress line was open last.
    err << '\n';
    // The backup's creation time is shown in local time in ISO form.
    out << QStringLiteral("Suite restored into %1 from the backup of %2 (schema versions %3).\nconfiguration file: %4\n")
               .arg(result.location, result.header.created.toLocalTime().toString(Qt::ISODate), versionsText(result.header), result.iniPath);
    // The roles paragraph is printed only when the result carries roles.
    if (result.roles)
        out << QStringLiteral("Owner role %1 (your login is a member), workstation role %2: give it to each workstation's login with "
                              "ekadmin grant-workstation LOGIN --ini %3\n")
                   .arg(result.roles->owner, result.roles->workstation, result.iniPath);
    // The chain report prints the verdict and also gives the command's exit code, ExitOk or
    // ExitChainsBroken.
    const int exitCode = printChainVerification(result.chains, out);
    // A broken chain does not fail the restore: the suite stays in place and the non-zero code is
    // returned after this explanation.
    if (exitCode != ExitOk)
        out << QStringLiteral("The suite was restored as it was backed up, with the broken custody chains listed: they were broken "
                              "before the backup was made. Exit code %1.\n")
                   .arg(exitCode);
    return exitCode;
}

QString backupCommandsUsage()
{
    return QStringLiteral(
        "  ekadmin backup --ini FILE --to ARCHIVE [--force]\n"
        "      Copies the suite of FILE into the one file ARCHIVE while workstations keep working: each\n"
        "      database as it was at one moment (SQLite: every database file; PostgreSQL: all the suite's\n"
        "      schemas through pg_dump). An existing ARCHIVE is replaced only with --force; on failure\n"
        "      nothing is left under its name.\n"
        "  ekadmin restore --from ARCHIVE --to DIR\n"
        "  ekadmin restore --from ARCHIVE --conn CONNECTION --ini FILE [--create-database]\n"
        "                  [--owner-role ROLE] [--workstation-role ROLE]\n"
        "      Checks all of ARCHIVE, then restores it into a new suite: an embedded one in the new or empty\n"
        "      folder DIR, or a server one in the PostgreSQL database of CONNECTION (created first with\n"
        "      --create-database; it must not hold the suite's schemas) with the new configuration file\n"
        "      FILE. The restored suite points at its new place; on failure nothing is left. A server suite\n"
        "      gets roles of its own as init makes them (by default DB_owner and DB_workstation), which own\n"
        "      and may use everything in it; give the workstation role with grant-workstation. Then the\n"
        "      custody chains are checked as verify checks them: a chain broken in the backup is restored\n"
        "      as it was and listed, with exit code 3.\n");
}

} // namespace ek::tools
