/*
 * Carries out the ekadmin user commands: runUserCommand picks add, passwd, grant or list by the
 * first argument, and each parses its own options, opens a suite connection from the --ini file,
 * calls the matching UserAdmin function and reports on `out`. add and passwd get their password
 * from choosePassword before that call. Afterwards printPassword compares it with the upper-case
 * form the call returns. Usage errors and refusals are thrown to the caller, not caught here.
 */
#include "tools/UserCommands.h"

#include "tools/CommandLine.h"
#include "tools/DemoSuite.h"
#include "tools/Ekadmin.h"
#include "tools/SuiteConfig.h"
#include "tools/UserAdmin.h"

#include <QTextStream>

namespace ek::tools {

namespace {

// Option and switch names used by more than one command, so the parse lists and the lookups spell
// them alike.
const QString ini = QStringLiteral("ini");
const QString passwordStdin = QStringLiteral("password-stdin");
const QString changeAtLogin = QStringLiteral("change-at-login");

// The password of a new login or a password change: one line of `in` with --password-stdin, else a
// random one that is printed once. Never taken from the command line, where other users of the
// machine and the shell's history would see it.
struct PasswordChoice
{
    QString password;
    bool generated = false;
};

// With the switch, only the first line is read and the rest stays in the stream; an empty line, or
// end of input where readLine gives an empty string, is refused before anything is stored.
PasswordChoice choosePassword(const CommandLine& line, QTextStream& in)
{
    if (!line.switches.contains(passwordStdin))
        return {randomDemoPassword(), true};
    const QString typed = in.readLine();
    if (typed.isEmpty())
        throw Error(QStringLiteral("No password was given on the standard input."));
    return {typed, false};
}

// A generated password is shown in its stored form, since that is what the user must type. A typed
// one is never echoed: only a note appears when upper-casing changed it, e.g. typed secret12,
// stored SECRET12; typed SECRET12 prints nothing.
void printPassword(QTextStream& out, const QString& userName, const QString& stored,
                   const PasswordChoice& choice)
{
    if (choice.generated)
        out << "password of " << userName << ": " << stored << "  (shown once; give it to the user)\n";
    else if (stored != choice.password)
        out << "The password is stored in upper case, as the login dialog types it.\n";
}

// The names, agency and OS account are optional and stay empty when not given; only the name,
// --perno and --ini are required here.
int addCommand(const QStringList& args, QTextStream& in, QTextStream& out)
{
    const CommandLine line =
        CommandLine::parse(args,
                           {ini, QStringLiteral("perno"), QStringLiteral("first"), QStringLiteral("last"),
                            QStringLiteral("agency"), QStringLiteral("os-account")},
                           {passwordStdin, changeAtLogin}, 1);
    NewUser user;
    user.userName = line.positional.first();
    user.perNo = line.required(QStringLiteral("perno"));
    user.firstName = line.values.value(QStringLiteral("first"));
    user.lastName = line.values.value(QStringLiteral("last"));
    user.agency = line.values.value(QStringLiteral("agency"));
    user.osAccount = line.values.value(QStringLiteral("os-account"));
    user.changePasswordAtLogin = line.switches.contains(changeAtLogin);
    // The connection is set up before the password is read or generated.
    SuiteConnection connection(line.required(ini), QStringLiteral("EmpMast"));
    const PasswordChoice choice = choosePassword(line, in);
    user.password = choice.password;
    const QString stored = addUser(connection.db(), user);
    // The name is echoed trimmed and upper-cased, like the stored name, not as it was typed.
    out << "Login " << user.userName.trimmed().toUpper() << " added.\n";
    printPassword(out, user.userName.trimmed().toUpper(), stored, choice);
    // The OS account only takes effect where the configuration file enables it, so the note names
    // the setting.
    if (!user.osAccount.isEmpty())
        out << "The account " << user.osAccount.trimmed()
            << " logs in without a password where the configuration file sets "
               "[UserAccess] UseWindowsAuthentication=1.\n";
    return ExitOk;
}

int passwdCommand(const QStringList& args, QTextStream& in, QTextStream& out)
{
    const CommandLine line = CommandLine::parse(args, {ini}, {passwordStdin, changeAtLogin}, 1);
    SuiteConnection connection(line.required(ini), QStringLiteral("EmpMast"));
    // The name is normalised before setUserPassword, so the lookup and the messages both use the
    // upper-case form.
    const QString userName = line.positional.first().trimmed().toUpper();
    const PasswordChoice choice = choosePassword(line, in);
    const QString stored =
        setUserPassword(connection.db(), userName, choice.password, line.switches.contains(changeAtLogin));
    out << "Password of " << userName << " changed.\n";
    printPassword(out, userName, stored, choice);
    return ExitOk;
}

int grantCommand(const QStringList& args, QTextStream& out)
{
    const CommandLine line = CommandLine::parse(args,
                                                {ini, QStringLiteral("suite"), QStringLiteral("module"),
                                                 QStringLiteral("section"), QStringLiteral("level")},
                                                {}, 1);
    // --suite is optional; without it the level is granted in DOSSIER.
    const QString suite = line.values.value(QStringLiteral("suite"), defaultSuite);
    const QString level = line.required(QStringLiteral("level")).trimmed().toUpper();
    // The level is checked before any connection is made, so a mistyped level is a usage error
    // that touches no database; lower case passes, e.g. la becomes LA.
    if (!grantableLevels().contains(level))
        throw UsageError(
            QStringLiteral("--level takes a two-letter level: FA (full), LA (limited) or XX (none)."));
    SuiteConnection connection(line.required(ini), QStringLiteral("EmpMast"));
    const QString userName = line.positional.first().trimmed().toUpper();
    grantLevel(connection.db(), userName, suite, line.required(QStringLiteral("module")),
               line.required(QStringLiteral("section")), level);
    // Echoes the request as normalised here, read again from the options: --module evidence
    // --section run --level la prints NAME: DOSSIER/EVIDENCE/RUN=LA.
    out << userName << ": " << suite.trimmed().toUpper() << '/'
        << line.values.value(QStringLiteral("module")).trimmed().toUpper() << '/'
        << line.values.value(QStringLiteral("section")).trimmed().toUpper() << '=' << level << '\n';
    return ExitOk;
}

int listCommand(const QStringList& args, QTextStream& out)
{
    const CommandLine line = CommandLine::parse(args, {ini}, {}, 0);
    SuiteConnection connection(line.required(ini), QStringLiteral("EmpMast"));
    // Negative field widths left-align and pad, so LOGIN fills 15 columns. Longer values are not
    // cut, except the employee name at 28, and push the later columns to the right.
    out << QStringLiteral("%1 %2 %3 %4 %5\n")
               .arg(QStringLiteral("LOGIN"), -15)
               .arg(QStringLiteral("PERNO"), -8)
               .arg(QStringLiteral("EMPLOYEE"), -28)
               .arg(QStringLiteral("SIGNS IN WITH"), -24)
               .arg(QStringLiteral("LEVELS"));
    for (const UserListing& user : listUsers(connection.db())) {
        // Each way of signing in is listed: a password, marked when it must be changed, and an OS
        // account. A login with neither shows a dash.
        QStringList signIn;
        if (user.hasPassword)
            signIn << (user.changePasswordAtLogin ? QStringLiteral("password (to change)")
                                                  : QStringLiteral("password"));
        if (!user.osAccount.isEmpty())
            signIn << QStringLiteral("account ") + user.osAccount;
        // A disabled login shows only disabled, whatever ways of signing in it has.
        if (!user.active)
            signIn = QStringList{QStringLiteral("disabled")};
        // trimmed drops the padding left at the end of a line when a login has no levels.
        out << QStringLiteral("%1 %2 %3 %4 %5\n")
                   .arg(user.userName, -15)
                   .arg(user.perNo, -8)
                   .arg(user.employeeName.isEmpty() ? QStringLiteral("(no employee)")
                                                    : user.employeeName.left(28),
                        -28)
                   .arg(signIn.isEmpty() ? QStringLiteral("-") : signIn.join(QStringLiteral(", ")), -24)
                   .arg(user.levels.join(QLatin1Char(' ')))
                   .trimmed()
            << '\n';
    }
    return ExitOk;
}

} // namespace

// The help text for the user commands; it is only returned, and whoever prints the tool's usage
// places it.
QString userCommandsUsage()
{
    return QStringLiteral(
        "  ekadmin user add NAME --ini FILE --perno P [--first F --last L] [--agency A] [--os-account "
        "ACCOUNT]\n"
        "                   [--password-stdin] [--change-at-login]\n"
        "      Adds the login NAME for the employee with personnel number P (adding the employee when\n"
        "      --last is given and there is none). The password is read as one line from the standard\n"
        "      input with --password-stdin, else a random one is printed once. Passwords are stored in\n"
        "      upper case (the login dialog types nothing else), 8 to 15 characters with a letter and a\n"
        "      digit. --os-account lets that operating-system account log in without a password.\n"
        "  ekadmin user passwd NAME --ini FILE [--password-stdin] [--change-at-login]\n"
        "      Sets a new password (and unlocks the login). --change-at-login asks for a new one at the\n"
        "      next login.\n"
        "  ekadmin user grant NAME --ini FILE --module M --section S --level L [--suite SUITE]\n"
        "      Gives the login's person level L (FA full, LA limited, XX none) in a section of a module of\n"
        "      a suite (default DOSSIER). The evidence module asks for EVIDENCE/RUN, EVIDENCE/ACCESS_INV,\n"
        "      EVIDENCE/APPROVE_INV and ALL_APPS/VIEWJUV.\n"
        "  ekadmin user list --ini FILE\n"
        "      Lists every login with its employee, how it signs in and its levels.\n");
}

int runUserCommand(const QStringList& arguments, QTextStream& in, QTextStream& out)
{
    // value(0) gives an empty string for an empty list, which gets the needs-a-command message.
    // The remaining arguments go to the chosen command unchanged.
    const QString command = arguments.value(0);
    const QStringList rest = arguments.mid(1);
    if (command == QLatin1String("add"))
        return addCommand(rest, in, out);
    if (command == QLatin1String("passwd"))
        return passwdCommand(rest, in, out);
    if (command == QLatin1String("grant"))
        return grantCommand(rest, out);
    if (command == QLatin1String("list"))
        return listCommand(rest, out);
    throw UsageError(command.isEmpty() ? QStringLiteral("user needs a command: add, passwd, grant or list.")
                                       : QStringLiteral("Unknown user command '%1'.").arg(command));
}

} // namespace ek::tools
