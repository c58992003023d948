#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

namespace ek {
class WdSqlDatabase;
}

// The user directory as an administrator keeps it: logins, their passwords and their access levels.
// Every function works through one connection of the suite (cross-database names), in one
// transaction, with bound values only; failures raise ek::Error.
namespace ek::tools {

// The longest password the login dialog takes.
constexpr int loginPasswordLength = 15;

// A password as the login dialog can type it: the dialog turns every letter into upper case, so the
// stored form is upper case too. Empty with the reason in `refusal` when it is too long or too weak.
QString typeablePassword(const QString& userName, const QString& password, QString* refusal);

struct NewUser
{
    QString userName;
    QString perNo;
    QString password;
    // An employee row is added for a personnel number that has none, from these names.
    QString firstName;
    QString lastName;
    QString agency;
    // An operating-system account that logs in without a password (empty: none).
    QString osAccount;
    bool changePasswordAtLogin = false;
};

// Adds a login; the name and personnel number are stored upper-cased. Refused when the name is taken,
// the personnel number has no employee and no names are given, or the agency is unknown. Returns the
// stored password (upper case).
QString addUser(WdSqlDatabase& db, const NewUser& user);

// A new password; clears a lock after failed logins. Returns the stored password (upper case).
QString setUserPassword(WdSqlDatabase& db, const QString& userName, const QString& password,
                        bool changePasswordAtLogin);

// The suite that levels are granted in unless another is named.
inline const QString defaultSuite = QStringLiteral("DOSSIER");

// The levels an administrator may grant: FA (full), LA (limited), XX (none).
const QStringList& grantableLevels();

// Enters the sections this program asks rights for (and their levels) in the suite's catalogue of
// grantable sections, UserAccess..UAMODULES, where they are missing; how many entries it added.
int writeAccessCatalogue(WdSqlDatabase& db);

// Gives the login's person `level` (one of grantableLevels()) in one suite, module and section,
// replacing the level the person had there. Refused for any other level and for a section that the
// suite's catalogue does not hold.
void grantLevel(WdSqlDatabase& db, const QString& userName, const QString& suite, const QString& module,
                const QString& section, const QString& level);

struct UserListing
{
    QString userName;
    QString perNo;
    QString employeeName;
    QString osAccount; // only when it may log in without a password
    bool hasPassword = false;
    bool active = true;
    bool changePasswordAtLogin = false;
    QStringList levels; // "SUITE/MODULE/SECTION=LEVEL"
};

// Every login in name order, with its levels.
QVector<UserListing> listUsers(WdSqlDatabase& db);

} // namespace ek::tools
