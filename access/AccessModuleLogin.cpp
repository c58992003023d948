// Logging in and out: the password-less path, the login dialog with the server's login routine, and
// what follows every login.
#include "access/AccessDialogs.h"
#include "access/AccessModule.h"
#include "access/CustomErrorInfo.h"
#include "db/AuditIdentity.h"
#include "db/Params.h"
#include "db/Prompter.h"
#include "db/Schema.h"
#include "db/ScopedSecretParam.h"
#include "db/UnexpectedError.h"
#include "db/WdMSQuery.h"
#include "db/WdMSStoredProc.h"
#include "db/WdSqlDatabase.h"

#include <pwd.h>
#include <unistd.h>

namespace ek {

namespace {

constexpr int windowsUserNameLength = 30;
constexpr int moduleTextLength = 128;
// The size the login routine declares for a user name.
constexpr int loginNameParameterSize = 15;

const QString expiredPasswordMessage = QStringLiteral("Your password has expired and must be changed.");

} // namespace

QString AccessModule::getWindowsUserName()
{
    // The account of the real user id, as the system's user database names it: the environment
    // belongs to whoever started the program and proves nothing.
    const passwd* account = getpwuid(getuid());
    if (!account || !account->pw_name)
        return {};
    return QString::fromLocal8Bit(account->pw_name).left(windowsUserNameLength);
}

QString AccessModule::login(const QString& caption, bool primaryLogin)
{
    try {
        const QString account = getWindowsUserName();
        if (primaryLogin)
            logout();
        QString name;
        if (primaryLogin && m_useWindowsAuthentication && !account.isEmpty())
            name = passwordlessLogin(account);
        if (name.isEmpty())
            name = dialogLogin(caption, primaryLogin);
        if (!name.isEmpty())
            afterLogin(name);
        return name;
    } catch (const std::exception& e) {
        reportUnexpectedError(e);
        return {};
    }
}

QString AccessModule::passwordlessLogin(const QString& account)
{
    m_qryFindUserByWindowsUserName->close();
    m_qryFindUserByWindowsUserName->paramByName(QStringLiteral("WindowsUserName")).value = account;
    m_qryFindUserByWindowsUserName->open();
    const bool allowed = !m_qryFindUserByWindowsUserName->isEmpty() &&
                         m_qryFindUserByWindowsUserName->boolean(QStringLiteral("UseWindowsAuthentication"));
    const QString name =
        allowed ? m_qryFindUserByWindowsUserName->text(QStringLiteral("UserName")).trimmed() : QString();
    m_qryFindUserByWindowsUserName->close();
    if (name.isEmpty())
        return {};
    // Not a primary login: no session is held, and the history says so.
    setUserName(name, false);
    return name;
}

void AccessModule::addWorkWhileWaiting(QObject* receiver, std::function<void()> step)
{
    m_workWhileWaiting.emplace_back(receiver, std::move(step));
}

void AccessModule::addConnectionForAfterLogin(WdSqlDatabase* connection)
{
    addWorkWhileWaiting(connection, [connection] { connection->ensureOpen(); });
}

// Each connection costs round trips to its server, and a user takes seconds to type a name and a
// password: the login's own connections first, then the work that follows the login.
WorkWhileWaiting AccessModule::workWhileWaiting() const
{
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> work;
    for (WdSqlDatabase* connection : {m_dbEmpMast, m_dbUserAccess, m_dbCfg})
        work.emplace_back(connection, [connection] { connection->ensureOpen(); });
    work.insert(work.end(), m_workWhileWaiting.cbegin(), m_workWhileWaiting.cend());
    WorkWhileWaiting steps;
    for (auto& [receiver, step] : work)
        steps.emplace_back([receiver, step] {
            try {
                if (receiver)
                    step();
            } catch (const std::exception&) {
            }
        });
    return steps;
}

QString AccessModule::dialogLogin(const QString& caption, bool primaryLogin)
{
    const int maxLength = userNameMaxLength();
    for (;;) {
        const std::optional<LoginEntry> entry = showLoginDialog(caption, true, workWhileWaiting());
        if (!entry)
            return {};
        const QString name = entry->userName.left(maxLength).trimmed();

        Params& p = m_wdspLogin->params();
        p.setValue(QStringLiteral("UserName"), name);
        p.setValue(QStringLiteral("PasswordExpired"), false);
        p.setValue(QStringLiteral("ErrorMessage"), QString());
        p.setValue(QStringLiteral("PrimaryLogin"), primaryLogin);
        p.setValue(QStringLiteral("ModuleName"), moduleName().left(moduleTextLength));
        p.setValue(QStringLiteral("ModuleVersion"), moduleVersion().left(moduleTextLength));
        p.setValue(QStringLiteral("LoginSessionKey"), QString());
        {
            const ScopedSecretParam secret(p, QStringLiteral("Password"), entry->password);
            m_wdspLogin->execProc();
        }

        if (p.value(QStringLiteral("RETURN_VALUE")).toInt() == 0) {
            prompter().timedMessage(QStringLiteral("Invalid Login Attempt"),
                                    p.value(QStringLiteral("ErrorMessage")).toString(), 5);
            continue;
        }

        const QString sessionKey = p.value(QStringLiteral("LoginSessionKey")).toString();
        bool changeCompleted = true;
        if (p.byName(QStringLiteral("PasswordExpired")).asBool())
            changeCompleted = showChangePasswordDialog(name, false, expiredPasswordMessage);
        else if (entry->requestChangePassword)
            changeCompleted = showChangePasswordDialog(name, false, QString());
        if (!changeCompleted) {
            // The server accepted the login and opened a session; an abandoned login must not leave it open.
            endServerSession(sessionKey);
            return {};
        }
        if (primaryLogin) {
            m_userName = name;
            m_password = entry->password;
            m_loginSessionKey = sessionKey;
        }
        return name;
    }
}

void AccessModule::setUserName(const QString& name, bool primaryLogin)
{
    if (primaryLogin)
        logout();
    if (name.isEmpty())
        return;
    Params& p = m_wdspWriteLoginHistory->params();
    p.setValue(QStringLiteral("UserName"), name);
    p.setValue(QStringLiteral("Success"), true);
    p.setValue(QStringLiteral("PrimaryLogin"), primaryLogin);
    p.setValue(QStringLiteral("ModuleName"), moduleName().left(moduleTextLength));
    p.setValue(QStringLiteral("ModuleVersion"), moduleVersion().left(moduleTextLength));
    p.setValue(QStringLiteral("LoginSessionKey"), QString());
    m_wdspWriteLoginHistory->execProc();
    if (primaryLogin)
        m_loginSessionKey = p.value(QStringLiteral("LoginSessionKey")).toString();

    m_userName = name;
    m_password.clear();
    recomputeJuvenileRight();
    runAfterLoginEvents();
}

void AccessModule::afterLogin(const QString& name)
{
    m_agencyAbbrev = getUserPrimaryAgency(name).trimmed();
    if (m_agencyAbbrev.isEmpty())
        m_agencyAbbrev = getPrimaryAgency();
    m_agencyName = getAgencyNameFromAbrev(m_agencyAbbrev);
    getCustomFieldValuePairs();
    recomputeJuvenileRight();
    runAfterLoginEvents();
}

void AccessModule::recomputeJuvenileRight()
{
    m_canViewJuvenileInfo = getAccessLevel(m_userName, QStringLiteral("Dossier"), QStringLiteral("VIEWJUV"),
                                           QStringLiteral("ALL_APPS")) == QLatin1String("FA");
}

void AccessModule::getCustomFieldValuePairs()
{
    CustomErrorInfo& info = customErrorInfo();
    info.clear();
    const QString perNo = getLoginPerNo(m_userName);
    // Every change from now on is recorded in the audit trail under this user, on every connection.
    setAuditIdentity({m_userName, perNo, {}});
    info.setPerNo(perNo);
    info.setUserName(m_userName);
    info.setFullName(getUserLongName(m_userName, false));
    info.setAgencyName(m_agencyName);
    info.setAgencyAbbrev(m_agencyAbbrev);
    info.setState(getPrimaryAgencyState(m_agencyAbbrev));
}

int AccessModule::userNameMaxLength() const
{
    // The schema description is what every installation's tables are created from.
    if (const TableDef* users = schema::findTable(QStringLiteral("EmpMast"), QStringLiteral("USERS")))
        for (const ColumnDef& column : users->columns)
            if (column.name.compare(QLatin1String("UserName"), Qt::CaseInsensitive) == 0)
                return column.width;
    return loginNameParameterSize;
}

} // namespace ek
