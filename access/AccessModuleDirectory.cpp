// The user directory: passwords, who a user is, and the agencies.
#include "access/AccessModule.h"
#include "access/UserAccessHelper.h"
#include "db/Error.h"
#include "db/ScopedSecretParam.h"
#include "db/ServerRoutines.h"
#include "db/SqlRoutines.h"
#include "db/WdMSQuery.h"
#include "db/WdMSStoredProc.h"
#include "db/WdSqlDatabase.h"

namespace ek {

namespace {

// Runs a one-row read-only statement on `connection` and answers the first column of its first row,
// trimmed; empty on any failure or without a row. For lookups whose failure the caller must not see.
QString quietLookup(WdSqlDatabase* connection, const QString& sql, const QVariantList& values)
{
    // Only Error is caught; any other exception still reaches the caller.
    try {
        const QVariant value = sqlroutines::lookupValue(*connection, sql, values);
        // A NULL value and a missing row both come back as empty text.
        return value.isNull() ? QString() : value.toString().trimmed();
    } catch (const Error&) {
        return {};
    }
}

} // namespace

// --- passwords

bool AccessModule::checkUserExists(const QString& name)
{
    // openUsers leaves the shared query open. Closing it here leaves it ready for the next lookup.
    const bool found = openUsers(QStringLiteral("USERNAME"), name);
    m_sqlUsersSelectAll->close();
    return found;
}

bool AccessModule::checkUserPassword(const QString& name, const QString& password)
{
    // UserName is set as a plain value. The password goes through a ScopedSecretParam confined to
    // the block that runs the routine, and the result is read only after that block ends.
    Params& p = m_fnCheckPassword->params();
    p.setValue(QStringLiteral("UserName"), name);
    {
        const ScopedSecretParam secret(p, QStringLiteral("Password"), password);
        m_fnCheckPassword->execProc();
    }
    return p.byName(QStringLiteral("RETURN_VALUE")).asBool();
}

bool AccessModule::checkPasswordStrength(const QString& name, const QString& password, QString* message)
{
    Params& p = m_wdspCheckPasswordStrength->params();
    p.setValue(QStringLiteral("UserName"), name);
    // ErrorMessage is emptied first because it is in-out, so text left by an earlier call cannot
    // come back with this one.
    p.setValue(QStringLiteral("ErrorMessage"), QString());
    {
        const ScopedSecretParam secret(p, QStringLiteral("Password"), password);
        m_wdspCheckPasswordStrength->execProc();
    }
    if (p.byName(QStringLiteral("RETURN_VALUE")).asBool())
        return true;
    // message may be null when the caller wants only the verdict.
    if (message)
        *message = p.value(QStringLiteral("ErrorMessage")).toString();
    return false;
}

bool AccessModule::updateUserPassword(const QString& name, const QString& password, QString* message)
{
    // A weak password stops here with the server's reason already in message. Nothing is hashed or
    // stored.
    if (!checkPasswordStrength(name, password, message))
        return false;

    Params& encrypt = m_fnEncryptPassword->params();
    {
        const ScopedSecretParam secret(encrypt, QStringLiteral("Password"), password);
        m_fnEncryptPassword->execProc();
    }
    // The stored form is copied out, then the parameter is emptied so the hash does not stay on
    // the reused call object.
    const QString storedForm = encrypt.value(QStringLiteral("RETURN_VALUE")).toString();
    encrypt.setValue(QStringLiteral("RETURN_VALUE"), QString());
    // Stored by the server routine: on a shared server the workstation may not write the hash itself.
    if (routines::changePassword(*m_dbEmpMast, name, storedForm))
        return true;
    // When routines::changePassword answers false, for example because no row changed, the caller
    // gets this fixed message.
    if (message)
        *message = QStringLiteral("Unable to update password.");
    return false;
}

// --- who a user is

bool AccessModule::openUsers(const QString& column, const QString& value)
{
    // The column is one of this file's own names; the value is bound.
    m_sqlUsersSelectAll->close();
    // Example: column USERNAME gives m_usersSql followed by "where USERNAME = :Value". setSql
    // replaces the whole text each time, so conditions never pile up.
    m_sqlUsersSelectAll->setSql(
        {m_usersSql, QStringLiteral("where ") + column + QStringLiteral(" = :Value")});
    m_sqlUsersSelectAll->paramByName(QStringLiteral("Value")).value = value;
    m_sqlUsersSelectAll->open();
    // True when at least one row matched. The query stays open for the caller to read and then
    // close.
    return !m_sqlUsersSelectAll->isEmpty();
}

QString AccessModule::fromEmployee(const QString& login, const std::function<QString(const WdMSQuery&)>& read)
{
    QString answer;
    if (openUsers(QStringLiteral("USERNAME"), login)) {
        // PerNo is trimmed before it binds the EMPMAST query, so padding in the stored key is not
        // passed on.
        const QString perNo = m_sqlUsersSelectAll->text(QStringLiteral("PerNo")).trimmed();
        sqlroutines::reopenWithParam(*m_sqlEmpMastSelect, QStringLiteral("PerNo"), perNo);
        // read runs only when an employee row exists. A user without one yields empty text.
        if (!m_sqlEmpMastSelect->isEmpty())
            answer = read(*m_sqlEmpMastSelect);
        m_sqlEmpMastSelect->close();
    }
    // The users query is closed whether or not a user was found.
    m_sqlUsersSelectAll->close();
    return answer;
}

QString AccessModule::employeeField(const QString& login, const QString& field)
{
    return fromEmployee(login,
                        [&field](const WdMSQuery& employee) { return employee.text(field).trimmed(); });
}

QString AccessModule::getLoginPerNo(const QString& login)
{
    // The login is trimmed and upper-cased first, so " jdoe " is asked for as "JDOE". The caching
    // or plain helper chosen at construction answers.
    return m_userAccessHelper->loginPerNo(login.trimmed().toUpper());
}

QString AccessModule::getLoginName(const QString& perNo)
{
    QString name;
    if (openUsers(QStringLiteral("PERNO"), perNo))
        name = m_sqlUsersSelectAll->text(QStringLiteral("UserName")).trimmed();
    m_sqlUsersSelectAll->close();
    return name;
}

QString AccessModule::getLoginOffName(const QString& login)
{
    return employeeField(login, QStringLiteral("NAME"));
}

QString AccessModule::getLoginOffRank(const QString& login)
{
    return employeeField(login, QStringLiteral("RANK"));
}

QString AccessModule::getLoginSsn(const QString& login)
{
    return employeeField(login, QStringLiteral("SSN"));
}

QString AccessModule::getUserUnit(const QString& login)
{
    return employeeField(login, QStringLiteral("UNIT"));
}

QString AccessModule::getLoginOffBadge(const QString& login)
{
    return fromEmployee(login, [](const WdMSQuery& employee) {
        return employee.text(QStringLiteral("EMPID")).trimmed() + QLatin1Char('/') +
               employee.text(QStringLiteral("BADGE_NUMBER")).trimmed();
    });
}

QString AccessModule::getUserLongName(const QString& login, bool lastNameFirst)
{
    return fromEmployee(login, [lastNameFirst](const WdMSQuery& employee) {
        const QString first = employee.text(QStringLiteral("FNAME")).trimmed();
        const QString middle = employee.text(QStringLiteral("MNAME")).trimmed();
        const QString last = employee.text(QStringLiteral("LNAME")).trimmed();
        // Example: FNAME ANN, MNAME empty, LNAME COLE gives "ANN COLE", or "COLE, ANN" with
        // lastNameFirst. With MNAME B the result is "ANN B COLE".
        const QString given = middle.isEmpty() ? first : first + QLatin1Char(' ') + middle;
        return lastNameFirst ? last + QStringLiteral(", ") + given : given + QLatin1Char(' ') + last;
    });
}

QString AccessModule::getEmployeeNameByPerNo(const QString& perNo)
{
    // Unlike the agency lookups, a database failure here is not caught. A NULL value or no row
    // gives empty text.
    const QVariant name = sqlroutines::lookupValue(
        *m_dbEmpMast, QStringLiteral("SELECT TOP 1 [Name] FROM EmpMast WITH (NOLOCK) WHERE PerNo = :PerNo"),
        {perNo});
    return name.isNull() ? QString() : name.toString();
}

QString AccessModule::telephone()
{
    // Fetched once per login, because logout resets m_telephoneFetched. The ISNULL wrapper turns a
    // missing user or number into empty text instead of NULL.
    if (!m_telephoneFetched) {
        m_telephone =
            sqlroutines::lookupValue(
                *m_dbEmpMast,
                QStringLiteral("SELECT ISNULL((SELECT Office_No FROM EmpMast JOIN Users ON Users.PerNo = "
                               "EmpMast.PerNo WHERE UserName = :UserName), '')"),
                {m_userName})
                .toString();
        m_telephoneFetched = true;
    }
    return m_telephone;
}

// --- agencies

QString AccessModule::getUserPrimaryAgency(const QString& login)
{
    // A blank login answers empty without touching the database.
    if (login.trimmed().isEmpty())
        return {};
    sqlroutines::reopenWithParam(*m_qryFindEmployeeByUserName, QStringLiteral("UserName"), login);
    // PrimaryAgency is read from the EmpMast.* columns of the join. No matching user gives empty
    // text.
    const QString agency = m_qryFindEmployeeByUserName->isEmpty()
                               ? QString()
                               : m_qryFindEmployeeByUserName->text(QStringLiteral("PrimaryAgency")).trimmed();
    m_qryFindEmployeeByUserName->close();
    return agency;
}

QString AccessModule::getPrimaryAgency()
{
    // Reads through quietLookup, so a database failure answers empty instead of raising.
    return quietLookup(m_dbCfg, QStringLiteral("SELECT ORG_ABBREV FROM CFGAGNCY WHERE [PRIMARY] = 1"), {});
}

QString AccessModule::getAgencyNameFromAbrev(const QString& abbrev)
{
    return quietLookup(m_dbCfg, QStringLiteral("SELECT ORG FROM CFGAGNCY WHERE ORG_ABBREV = :Abbrev"),
                       {abbrev});
}

QString AccessModule::getPrimaryAgencyState(const QString& abbrev)
{
    if (abbrev.trimmed().isEmpty())
        return {};
    // The query is closed in the handler as well, so a failed read does not leave the shared query
    // open for the next call.
    try {
        sqlroutines::reopenWithParam(*m_qryCfgAgncy, QStringLiteral("AGCY_ABBREVIATION"), abbrev);
        const QString state = m_qryCfgAgncy->isEmpty()
                                  ? QString()
                                  : m_qryCfgAgncy->text(QStringLiteral("ORG_STATEA")).trimmed();
        m_qryCfgAgncy->close();
        return state;
    } catch (const Error&) {
        m_qryCfgAgncy->close();
        return {};
    }
}

} // namespace ek
