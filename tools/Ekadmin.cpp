/*
 * Implements the ekadmin command-line tool. runEkadmin takes the first argument as the command and
 * hands the rest to a handler, either one of the local functions here or one from the included
 * command modules. Each handler parses its own options with CommandLine::parse, opens or creates
 * the suite, does the work, and writes its report to out and its progress and warnings to err.
 * Failures travel as exceptions, and only runEkadmin turns them into messages and exit codes.
 * init-demo and init --demo build their demo options through the same demoOptions helper.
 */
#include "tools/Ekadmin.h"

#include "db/Error.h"
#include "db/SchemaUpgrade.h"
#include "db/SuitePrivileges.h"
#include "db/WdSqlDatabase.h"
#include "tools/AuditCommand.h"
#include "tools/BackupCommands.h"
#include "tools/ChainVerification.h"
#include "tools/CommandLine.h"
#include "tools/InventorySeeder.h"
#include "tools/LoginPolicyCommand.h"
#include "tools/Seeder.h"
#include "tools/SuiteConfig.h"
#include "tools/SuiteCreation.h"
#include "tools/UserAdmin.h"
#include "tools/UserCommands.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QTextStream>
#include <optional>

namespace ek::tools {

namespace {

// Progress on one line of the error stream, rewritten in place.
std::function<void(qint64, qint64)> progressPrinter(QTextStream& err, const QString& what)
{
    // err is captured by reference, so the stream must outlive every call of the returned
    // function; the label is captured by value.
    return [&err, what](qint64 done, qint64 total) {
        // The leading carriage return moves back to the start of the line, so each call overwrites
        // the last. The percentage uses integer division: 1234 of 5000 gives 24. A zero total
        // shows 100 rather than dividing by zero.
        err << QStringLiteral("\r%1: %2 / %3 items (%4%)").arg(what).arg(done).arg(total).arg(total ? done * 100 / total : 100);
        // The line is ended only when done reaches total, so later output starts on a fresh line;
        // if the last call stops short of total, the line stays open.
        if (done == total)
            err << '\n';
        // Flushed on every call so the count shows while the work is still running, not only when
        // the stream is flushed at exit.
        err.flush();
    };
}

// Reads the three demo options shared by init-demo and init --demo; today keeps the DemoOptions
// default of the current date.
DemoOptions demoOptions(const CommandLine& line, QTextStream& err)
{
    DemoOptions options;
    options.items = line.number(QStringLiteral("items"), 5000, 0);
    options.seed = line.seed();
    // An absent --password leaves this empty, which DemoOptions documents as a random password for
    // each login.
    options.password = line.values.value(QStringLiteral("password"));
    // Item progress is written to err, so out holds only the final report.
    options.progress = progressPrinter(err, QStringLiteral("items"));
    return options;
}

// The logins are printed with their passwords in the clear, since the report is the only place a
// random password is shown.
void printDemo(const DemoResult& demo, QTextStream& out)
{
    out << QStringLiteral("items: %1, custody entries: %2, offense reports: %3\n")
               .arg(demo.items.items)
               .arg(demo.items.custodyEntries)
               .arg(demo.items.offenses);
    for (const DemoLogin& login : demo.logins)
        out << "demo login: " << login.userName << '/' << login.password << "  (" << login.role << ")\n";
}

// One positional argument is passed as the count to parse, and the code takes it as the target
// directory through positional.first().
int initDemo(const QStringList& args, QTextStream& out, QTextStream& err)
{
    const CommandLine line =
        CommandLine::parse(args, {QStringLiteral("items"), QStringLiteral("seed"), QStringLiteral("password")}, {QStringLiteral("force")}, 1);
    // --force passes true so that createDemoSuite may replace a suite already in the directory.
    const DemoSuiteResult result =
        createDemoSuite(line.positional.first(), line.switches.contains(QStringLiteral("force")), demoOptions(line, err));
    out << "Demo suite created in " << result.folder << '\n' << "configuration file: " << result.iniPath << '\n';
    printDemo(result.demo, out);
    return ExitOk;
}

// Builds PostgresSuiteOptions from the command line, rejecting any engine other than PostgreSQL,
// and reports the database, schemas and roles that createPostgresSuite produced.
int initServer(const QStringList& args, QTextStream& out, QTextStream& err)
{
    const CommandLine line = CommandLine::parse(
        args, {QStringLiteral("engine"), QStringLiteral("conn"), QStringLiteral("ini"), QStringLiteral("items"), QStringLiteral("seed"), QStringLiteral("password"),
               QStringLiteral("owner-role"), QStringLiteral("workstation-role")},
        {QStringLiteral("create-database"), QStringLiteral("force"), QStringLiteral("demo")}, 0);
    const QString engine = line.required(QStringLiteral("engine"));
    // The comparison ignores case, so "PostgreSQL" and "postgresql" are both accepted.
    if (engine.compare(QLatin1String("postgresql"), Qt::CaseInsensitive) != 0)
        throw UsageError(QStringLiteral("init creates a suite on a PostgreSQL server (--engine postgresql); "
                                        "use init-demo for an embedded SQLite suite."));
    PostgresSuiteOptions options;
    options.connectionString = line.required(QStringLiteral("conn"));
    options.iniPath = line.required(QStringLiteral("ini"));
    options.createDatabase = line.switches.contains(QStringLiteral("create-database"));
    options.replaceIni = line.switches.contains(QStringLiteral("force"));
    // Empty when the option is absent; the role names are then left for createPostgresSuite to
    // choose.
    options.ownerRole = line.values.value(QStringLiteral("owner-role"));
    options.workstationRole = line.values.value(QStringLiteral("workstation-role"));
    const bool demo = line.switches.contains(QStringLiteral("demo"));
    // --items, --seed or --password without --demo is a usage error, so demo-only options are
    // never ignored in silence.
    for (const char* demoOption : {"items", "seed", "password"})
        if (!demo && line.values.contains(QString::fromLatin1(demoOption)))
            throw UsageError(QStringLiteral("--%1 goes with --demo.").arg(QLatin1String(demoOption)));
    if (demo)
        options.demo = demoOptions(line, err);
    const PostgresSuiteResult result = createPostgresSuite(options);
    // Warnings are reported but do not change the exit code.
    for (const QString& warning : result.warnings)
        err << "warning: " << warning << '\n';
    out << "Suite created in PostgreSQL database " << result.database << " (schemas " << result.schemas.join(QStringLiteral(", "))
        << ")\nconfiguration file: " << options.iniPath << '\n'
        << "No password was written: give it to the workstations through the client library's password file or environment.\n"
        << "Owner role " << result.roles.owner << " (your login is a member), workstation role " << result.roles.workstation
        << ": give it to each workstation's login with ekadmin grant-workstation LOGIN --ini " << options.iniPath << '\n';
    if (result.demo)
        printDemo(*result.demo, out);
    return ExitOk;
}

// Adds items to an existing suite, then two inventories, and times both steps together.
int seed(const QStringList& args, QTextStream& out, QTextStream& err)
{
    const CommandLine line = CommandLine::parse(
        args, {QStringLiteral("ini"), QStringLiteral("items"), QStringLiteral("batch"), QStringLiteral("seed")}, {}, 0);
    const QString ini = line.required(QStringLiteral("ini"));
    // Checked explicitly because number() is given a default of 0, which would otherwise stand in
    // for a missing --items.
    if (!line.values.contains(QStringLiteral("items")))
        throw UsageError(QStringLiteral("--items is required."));
    SeedOptions options;
    options.items = line.number(QStringLiteral("items"), 0, 1);
    // The name index grows with the room: one new person for every two items, at least one. An
    // offense report covers about two and a half items and names one to three persons, some three
    // persons for every four items; so most persons turn up in a report or two, as owners and
    // suspects come back in a real index, and the name searches run over an index in proportion
    // to the room.
    options.namedPersons = (options.items + 1) / 2;
    options.withOffenseReports = true;
    options.withPersons = true;
    options.withAnalysis = true;
    // Defaults to 10000 and is capped at 1000000 before the cast, so the value always fits in an
    // int.
    options.batchSize = int(std::min<qint64>(line.number(QStringLiteral("batch"), 10000, 1), 1000000));
    options.seed = line.seed();
    options.progress = progressPrinter(err, QStringLiteral("seeding"));

    // Connects through the suite's configuration file to the database named EVIDENCE in it.
    SuiteConnection connection(ini, QStringLiteral("EVIDENCE"));
    // The reference data is loaded once, before seeding, and passed to seedItems.
    const SuiteReferenceData reference = SuiteReferenceData::load(connection.db());
    QElapsedTimer timer;
    // The timer also covers the inventories, so the items-per-second rate includes their time.
    timer.start();
    const SeedResult result = seedItems(connection.db(), reference, options);
    InventorySeedOptions audits;
    // The inventories take the same seed as the items.
    audits.seed = options.seed;
    const InventorySeedResult inventories = seedInventories(connection.db(), audits);
    const double seconds = double(timer.elapsed()) / 1000.0;
    out << QStringLiteral("Added %1 items with %2 custody entries in %3 s (%4 items/s).\n")
               .arg(result.items)
               .arg(result.custodyEntries)
               .arg(seconds, 0, 'f', 1)
               .arg(seconds > 0 ? qint64(double(result.items) / seconds) : result.items)
        << QStringLiteral("Added %1 name-index persons with %2 addresses, %3 offense reports with %4 persons and %5 property "
                          "entries, %6 item persons and %7 analysis tasks.\n")
               .arg(result.namedPersons)
               .arg(result.namedPersonAddresses)
               .arg(result.offenses)
               .arg(result.offensePersons)
               .arg(result.offenseProperty)
               .arg(result.persons)
               .arg(result.analysisTasks)
        << QStringLiteral("Added %1 inventories with %2 item rows.\n").arg(inventories.inventories).arg(inventories.itemRows);
    return ExitOk;
}

// Runs the schema steps, then fills the catalogue of grantable sections and reapplies the
// workstation grants in one transaction of their own.
int upgrade(const QStringList& args, QTextStream& out)
{
    const CommandLine line = CommandLine::parse(args, {QStringLiteral("ini")}, {}, 0);
    SuiteConnection connection(line.required(QStringLiteral("ini")), QStringLiteral("Cfg"));
    WdSqlDatabase& db = connection.db();
    const schema::UpgradeReport report =
        schema::upgradeSuite(db, [&out](const schema::UpgradeStep& step, const QStringList& databases) {
            out << QStringLiteral("Schema version %1: %2. Made in %3.\n")
                       .arg(step.version)
                       .arg(step.description, databases.join(QStringLiteral(", ")));
            out.flush();
        });
    // The catalogue entries and grants are committed together only after every schema step has
    // run.
    Transaction transaction(db);
    const int entries = writeAccessCatalogue(db);
    // Tables and functions the steps made go to the owner role, and the workstation role gets its
    // rights on them; a suite from before the roles gets them with grant-workstation.
    const std::optional<privileges::SuiteRoles> roles = privileges::findSuiteRoles(db);
    // When no suite roles are found, grants are skipped; such a suite gets its roles through
    // grant-workstation.
    if (roles)
        privileges::applyWorkstationGrants(db, *roles);
    transaction.commit();
    if (entries > 0)
        out << QStringLiteral("Catalogue of grantable sections: %1 entries added.\n").arg(entries);
    // "Nothing to do" requires both no applied steps and no new catalogue entries; otherwise only
    // the current version is printed.
    if (report.applied.isEmpty() && entries == 0)
        out << QStringLiteral("Nothing to do: the suite is at schema version %1, this program's, and its catalogue "
                              "of grantable sections is complete.\n")
                   .arg(schema::currentVersion());
    else
        out << QStringLiteral("The suite is at schema version %1.\n").arg(schema::currentVersion());
    return ExitOk;
}

// Every item's chain of custody checked in one ordered pass; each broken item with its first broken
// link on `out`, progress on `err`.
int verify(const QStringList& args, QTextStream& out, QTextStream& err)
{
    // Opens the suite and writes the verification report; its exit code comes from
    // printChainVerification.
    const CommandLine line = CommandLine::parse(args, {QStringLiteral("ini")}, {}, 0);
    SuiteConnection connection(line.required(QStringLiteral("ini")), QStringLiteral("Cfg"));
    const ChainVerification verification = verifyChains(connection.db(), chainProgressPrinter(err));
    // Ends the progress line so the report starts on a fresh line.
    err << '\n';
    return printChainVerification(verification, out);
}

// Makes LOGIN a member of the suite's workstation role. The roles and their grants are created
// first when the suite predates them.
int grantWorkstation(const QStringList& args, QTextStream& out)
{
    const CommandLine line = CommandLine::parse(args, {QStringLiteral("ini")}, {}, 1);
    SuiteConnection connection(line.required(QStringLiteral("ini")), QStringLiteral("Cfg"));
    WdSqlDatabase& db = connection.db();
    // Suites on any engine other than PostgreSQL have no server roles, so the command fails with
    // an Error.
    if (db.engine() != Engine::PostgreSQL)
        throw Error(QStringLiteral("The suite is kept in files on this machine: it has no server roles to give."));
    // A suite made before the roles gets them now, with the rights they give.
    const privileges::SuiteRoles roles =
        privileges::findSuiteRoles(db).value_or(privileges::defaultSuiteRoles(db.scalar(QStringLiteral("SELECT current_database()")).toString()));
    // Creating the roles, granting their rights and adding the login are committed together, so
    // the login is never added to a role that lacks its rights.
    Transaction transaction(db);
    privileges::createSuiteRoles(db, roles);
    privileges::applyWorkstationGrants(db, roles);
    privileges::grantWorkstation(db, roles, line.positional.first());
    transaction.commit();
    out << QStringLiteral("The login %1 now has the workstation role %2 of the suite.\n").arg(line.positional.first(), roles.workstation);
    return ExitOk;
}

} // namespace

// The tool's own commands come first, followed by the usage text of each command module and then
// help.
QString ekadminUsage()
{
    return QStringLiteral(
        "Usage:\n"
        "  ekadmin init-demo DIR [--force] [--items N] [--seed S] [--password P]\n"
        "      Creates a complete demo suite on SQLite in DIR: configuration file, databases, sample data\n"
        "      (N items, default 5000) and demo logins, printed at the end (random passwords unless\n"
        "      --password is given). --force replaces a suite that DIR holds already.\n"
        "  ekadmin init --engine postgresql --conn CONNECTION --ini FILE [--create-database] [--force]\n"
        "               [--owner-role ROLE] [--workstation-role ROLE] [--demo [--items N] [--seed S] [--password P]]\n"
        "      Creates the suite's schemas and tables in a PostgreSQL database and writes the configuration\n"
        "      file FILE (--force replaces it). CONNECTION: \"Provider=PostgreSQL;Data Source=HOST;Port=5432;\n"
        "      Initial Catalog=DB;User ID=USER[;Password=PASSWORD]\". --create-database creates DB first.\n"
        "      The password is not written anywhere: workstations take it from the client library's\n"
        "      password file (~/.pgpass) or environment. --demo adds the demo data as init-demo does.\n"
        "      Creates (where missing) the suite's owner role, which owns everything and has the login of\n"
        "      CONNECTION as a member, and its workstation role, which reads and writes rows only; by default\n"
        "      DB_owner and DB_workstation. The login needs CREATEROLE unless both exist.\n"
        "  ekadmin grant-workstation LOGIN --ini FILE\n"
        "      Gives the existing server login LOGIN the workstation role of the suite of FILE (creating the\n"
        "      roles of a suite made before them). Workstations connect with such logins.\n"
        "  ekadmin seed --ini FILE --items N [--batch B] [--seed S]\n"
        "      Adds N items with custody chains to the suite of FILE, with their offense reports, persons and\n"
        "      analysis tasks, and first N/2 (at least one) persons with addresses to the name index,\n"
        "      numbered after those in it. B items or persons per transaction (default 10000).\n"
        "  ekadmin upgrade --ini FILE\n"
        "      Brings the databases of the suite of FILE to this program's schema version, each step in a\n"
        "      transaction of its own, and enters the program's sections in the catalogue of grantable\n"
        "      sections where they are missing. Running it again does nothing. Run it while the program\n"
        "      is closed on every workstation. On a server, the workstation role's rights are applied again.\n"
        "  ekadmin verify --ini FILE\n"
        "      Checks the custody chain of every item of the suite of FILE and lists each item whose custody\n"
        "      entries or custody and archive flags were changed outside the program, with the first broken\n"
        "      link. Exit code 3 when any is found.\n")
        + loginPolicyCommandUsage() + userCommandsUsage() + backupCommandsUsage() + auditCommandUsage() + QStringLiteral("  ekadmin help\n");
}

// The only place exceptions are caught: every handler throws, and this function maps the exception
// type to an exit code.
int runEkadmin(const QStringList& arguments, QTextStream& in, QTextStream& out, QTextStream& err)
{
    // value(0) gives an empty string when no argument was given, which leads to "No command
    // given." below.
    const QString command = arguments.value(0);
    const QStringList rest = arguments.mid(1);
    try {
        if (command == QLatin1String("help") || command == QLatin1String("--help") || command == QLatin1String("-h")) {
            out << ekadminUsage();
            return ExitOk;
        }
        if (command == QLatin1String("init-demo"))
            return initDemo(rest, out, err);
        if (command == QLatin1String("init"))
            return initServer(rest, out, err);
        if (command == QLatin1String("seed"))
            return seed(rest, out, err);
        if (command == QLatin1String("upgrade"))
            return upgrade(rest, out);
        if (command == QLatin1String("verify"))
            return verify(rest, out, err);
        if (command == QLatin1String("grant-workstation"))
            return grantWorkstation(rest, out);
        if (command == QLatin1String("login-policy"))
            return runLoginPolicy(rest, out);
        if (command == QLatin1String("user"))
            return runUserCommand(rest, in, out);
        if (command == QLatin1String("audit"))
            return runAudit(rest, out);
        if (command == QLatin1String("backup"))
            return runBackup(rest, out, err);
        if (command == QLatin1String("restore"))
            return runRestore(rest, out, err);
        // Any command not matched above ends here, as does an empty one, and is reported with the
        // usage text.
        throw UsageError(command.isEmpty() ? QStringLiteral("No command given.") : QStringLiteral("Unknown command '%1'.").arg(command));
    } catch (const UsageError& e) {
        // Usage errors print the full usage after the message and return ExitUsage, not
        // ExitFailed.
        err << "ekadmin: " << e.message() << "\n\n" << ekadminUsage();
        return ExitUsage;
    } catch (const DbError& e) {
        // The leading newline ends any progress line a handler left open on err.
        err << "\nekadmin: " << e.message() << '\n';
        if (!e.sql().isEmpty())
            err << "statement: " << (e.sql().size() > 300 ? e.sql().left(300) + QStringLiteral("...") : e.sql()) << '\n';
        return ExitFailed;
    } catch (const Error& e) {
        err << "\nekadmin: " << e.message() << '\n';
        return ExitFailed;
    }
}

} // namespace ek::tools
