#pragma once

#include "db/RoutineSettings.h"

#include <QDate>
#include <QString>
#include <QVariant>

namespace ek {
class WdSqlDatabase;
}

// The suite's server routines as functions over portable SQL. Each one that writes does so in one
// transaction on the connection it is given, and stays correct when several workstations call it at
// the same time. Database failures raise DbError; refusals are results, as the suite defines them.
// Cross-database names are written "Db..Table", so a routine works on any connection of the suite.
namespace ek::routines {

// wdsp_Login: checks name and password, writes the login history and, for a primary login, opens a
// session. Refused logins of one name count up to the lock of RoutineSettings::failedLoginLimit, or on
// a server to that of the suite's login policy (db/SuitePrivileges.h), by the server's clock.
struct LoginResult
{
    bool accepted = false;
    bool passwordExpired = false; // only for an accepted login
    QString errorMessage;         // only for a refused one
    QString loginSessionKey;      // 22 characters for an accepted primary login
};
LoginResult login(WdSqlDatabase& db, const QString& userName, const QString& password, bool primaryLogin,
                  const QString& moduleName, const QString& moduleVersion);

// wdsp_Logout: ends the session of the key; an unknown or ended session is left as it is.
void logout(WdSqlDatabase& db, const QString& loginSessionKey);

// wdsp_WriteLoginHistory: one history row; for a successful primary login also a new session,
// whose key is returned (empty otherwise).
QString writeLoginHistory(WdSqlDatabase& db, const QString& userName, bool success, bool primaryLogin,
                          const QString& moduleName, const QString& moduleVersion);

// wdsp_CheckPasswordStrength: the rules of RoutineSettings; the first rule broken is described.
bool checkPasswordStrength(const QString& userName, const QString& password, QString* errorMessage);

// fnwd_CheckPassword: false for an unknown or inactive user and for a user without a password. On a
// shared server a wrong password counts towards the lock as a failed login does.
bool checkPassword(WdSqlDatabase& db, const QString& userName, const QString& password);

// Stores a user's new password in its stored form (encryptPassword()), stamps the change and clears
// the change-now flag; false when no row changed. On a shared server the server's own function stores it, and only for a
// user whose password this program has checked within the hour (a login or checkPassword()), once.
bool changePassword(WdSqlDatabase& db, const QString& userName, const QString& storedForm);

// fnwd_EncryptPassword: the stored form of a password, an argon2id hash.
QString encryptPassword(const QString& password);

// fnwd_PersonHasOffenseAccess: an offense is restricted when Offense..OffenseAccess lists anyone for
// it; then only the persons listed may see it. Unrestricted and unknown offenses are open to all.
bool personHasOffenseAccess(WdSqlDatabase& db, const QString& offenseNo, const QString& perNo);

// wdsp_GetNextNumber: agency + two-digit year + type + six-digit sequence, counted per type, agency
// and year. `returnValue` 0 with the number in `nextNumber`; otherwise an error text there.
struct NextNumberResult
{
    int returnValue = 0;
    QString nextNumber;
};
enum NextNumberError
{
    InvalidNumberType = 1,
    InvalidAgency = 2,
    SequenceExhausted = 3
};
NextNumberResult getNextNumber(WdSqlDatabase& db, const QString& numberType, const QString& agency,
                               const QString& serverKey);

// spwd_AddNewEvidenceRecord: a new EVP_PRP row with the next property number of the agency, its own
// UNIQUEKEY, ENTERBY and ENTERD. `returnValue` 0 with the number in `newEvpNo`.
struct NewEvidenceRecordResult
{
    int returnValue = 0;
    QString newEvpNo;
};
enum NewEvidenceRecordError
{
    NoUserName = 4
}; // besides InvalidAgency and SequenceExhausted
NewEvidenceRecordResult addNewEvidenceRecord(WdSqlDatabase& db, const QString& userName,
                                             const QString& agency, const QString& serverKey);

// spwd_ImportOffenseProperty: copies an offense property entry into an item (description, article,
// numbers, values, the three person keys) and links the entry to the item; other entries linked to
// the item are unlinked. 0 on success.
enum ImportOffensePropertyError
{
    OffensePropertyNotFound = 1,
    ItemNotFound = 2,
    ImportedIntoAnotherItem = 3
};
int importOffenseProperty(WdSqlDatabase& db, const QString& evpNo, const QString& offPrpUniqueKey);

// fnwd_GetNextExhibitNo: allocates the next exhibit number within an offense, above every numeric
// exhibit number its items already carry; -1 for a blank offense number.
int getNextExhibitNo(WdSqlDatabase& db, const QString& offenseNo);

// fnwd_GetUniqueID: the key of the given GUID, or of a fresh one when it is no GUID.
QString getUniqueId(const QString& guid);

// fnwd_MakeFullName: "LAST TITLE, FIRST MIDDLE" from the trimmed parts, empty parts left out.
QString makeFullName(const QString& first, const QString& middle, const QString& last, const QString& title);

// fnwd_IsJuvenile2: true when the person was younger than the age of majority on either reference
// date (so at the earlier one). Null reference dates are ignored; with none, today counts. An
// unknown birth date is not juvenile. The age of majority of a rule ("General", "S", "V") is the
// shared setting JuvenileAges/<rule> in Cfg..SHAREDINI, else RoutineSettings::ageOfMajority.
bool isJuvenile2(WdSqlDatabase& db, const QVariant& birthDate, const QVariant& referenceDate1,
                 const QVariant& referenceDate2, const QString& ruleName);
bool isJuvenile(const QDate& birthDate, const QDate& referenceDate1, const QDate& referenceDate2,
                int ageOfMajority);

// Registers every routine above under its suite name for WdMSStoredProc. Procedures read and write
// their named parameters (RETURN_VALUE included); functions take their arguments in order and leave
// the result in RETURN_VALUE. Safe to call more than once.
void registerSuiteServerRoutines();

} // namespace ek::routines
