/*
 * Builds the access module: one configuration reader, three named connections (Cfg, EmpMast,
 * UserAccess), a user-access helper chosen by the PermissionCaching setting, and every query and
 * server routine call the module reuses. The module is the QObject parent of each of these
 * objects. Construction reads the UserAccess section once, and the public routes into the
 * constructor differ only in the connection-string overlay and the program-name check. A
 * process-wide pointer records the program's module and is cleared when that module is destroyed.
 * Logout clears the local login state before ending the server session, and after-login handlers
 * run from a snapshot of the registration list.
 */
#include "access/AccessModule.h"

#include "access/AccessSettings.h"
#include "access/UserAccessCachingHelper.h"
#include "access/VersionInfo.h"
#include "db/AuditIdentity.h"
#include "db/Error.h"
#include "db/IniFile.h"
#include "db/ServerRoutines.h"
#include "db/UnexpectedError.h"
#include "db/WardlineIni.h"
#include "db/WdMSQuery.h"
#include "db/WdMSStoredProc.h"
#include "db/WdSqlDatabase.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace ek {

namespace {

// A function-local static, so the pointer is initialised before its first use. It is returned by
// reference so setProgramInstance and the destructor can write it.
AccessModule*& programModule()
{
    static AccessModule* module = nullptr;
    return module;
}

const QString userAccessSection = QStringLiteral("UserAccess");

// Every lookup statement built here is read-only and makes no record locks. The object name
// identifies the statement among the module's children.
WdMSQuery* readOnlyQuery(WdSqlDatabase* connection, const QStringList& sql, const QString& name,
                         QObject* owner)
{
    auto* query = new WdMSQuery(connection, sql, owner);
    query->setObjectName(name);
    query->setReadOnly(true);
    query->setRecordLocksMake(false);
    return query;
}

// The routine's name doubles as the object name; a caller may rename it afterwards, as is done for
// qryHasOffenseAccess.
WdMSStoredProc* routineCall(WdSqlDatabase* connection, const QString& routine, QObject* owner)
{
    auto* call = new WdMSStoredProc(connection, routine, owner);
    call->setObjectName(routine);
    return call;
}

// The size defaults to 0 for parameters declared without a length.
void declare(WdMSStoredProc* call, const QString& name, QMetaType::Type type, ParamDirection direction,
             int size = 0)
{
    call->params().add(name, type, direction, size);
}

} // namespace

AccessModule::AccessModule(QObject* parent) : AccessModule(Creation{}, parent) {}

AccessModule::AccessModule(const Creation& creation, QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("dtmAccess"));
    routines::registerSuiteServerRoutines();

    // The overlay is set on the configuration before the connections are linked to it below.
    m_configInfo = new WdConfigInfo(this);
    m_configInfo->setObjectName(QStringLiteral("WdConfigInfo"));
    m_configInfo->setConnectionStringOverlay(creation.overlay);

    m_dbCfg = new WdSqlDatabase(this);
    m_dbEmpMast = new WdSqlDatabase(this);
    m_dbUserAccess = new WdSqlDatabase(this);
    // With refuseStoredProgramNames, construction throws Error before any connection is named or
    // linked to the configuration when one already carries a program name.
    if (creation.refuseStoredProgramNames)
        for (const WdSqlDatabase* db : {m_dbCfg, m_dbEmpMast, m_dbUserAccess})
            if (!db->programName().isEmpty())
                throw Error(
                    QStringLiteral("One of the dmAccess.TWdSQLDatabase components has the ProgramName "
                                   "field set at Design Time.  Please remove."));
    // Each connection gets the object name "db" plus its name (for example dbEmpMast), the shared
    // configuration, and its program name.
    const std::pair<WdSqlDatabase*, const char*> connections[] = {
        {m_dbCfg, "Cfg"}, {m_dbEmpMast, "EmpMast"}, {m_dbUserAccess, "UserAccess"}};
    for (const auto& [db, programName] : connections) {
        db->setObjectName(QStringLiteral("db") + QLatin1String(programName));
        db->setWdConfigInfo(m_configInfo);
        db->setProgramName(QLatin1String(programName));
    }

    // The defaults apply when a setting is absent: all-agency access on, operating-system login
    // off, permission caching on.
    m_allowAllAgencyAccess =
        m_configInfo->readBool(userAccessSection, QStringLiteral("AllowAllAgencyAccess"), true);
    m_useWindowsAuthentication =
        m_configInfo->readBool(userAccessSection, QStringLiteral("UseWindowsAuthentication"), false);
    m_permissionCaching =
        m_configInfo->readBool(userAccessSection, QStringLiteral("PermissionCaching"), true);

    // The helper is chosen once here. permissionCaching() has no setter, so the choice holds for
    // the module's whole life.
    if (m_permissionCaching)
        m_userAccessHelper = std::make_unique<UserAccessCachingHelper>(*m_dbEmpMast, *m_dbUserAccess);
    else
        m_userAccessHelper = std::make_unique<UserAccessHelper>(*m_dbEmpMast, *m_dbUserAccess);

    // This is the base of every user lookup. openUsers appends its own where clause to this text,
    // so the text must not carry one itself.
    m_usersSql = QStringLiteral("SELECT /* 000042-000000 */ UserName, PerNo  FROM USERS (readuncommitted)");
    createStatements();
}

// If the file does not load, or either key is empty, both values are replaced from AccessSettings.
// A user name from the file is therefore never paired with the default password.
std::unique_ptr<AccessModule> AccessModule::withSqlLoginFrom(const QString& iniFileName, QObject* parent)
{
    IniFile file;
    QString user;
    QString password;
    if (file.load(iniFileName)) {
        user = file.readString(QStringLiteral("SQL"), QStringLiteral("Username"));
        password = file.readString(QStringLiteral("SQL"), QStringLiteral("Password"));
    }
    if (user.isEmpty() || password.isEmpty()) {
        const AccessSettings settings = accessSettings();
        user = settings.defaultSqlUserName;
        password = settings.defaultSqlPassword;
    }
    // Example: user APP and password X give "Integrated Security=;User ID=APP;Password=X". This
    // leaves Integrated Security empty and names the SQL login.
    const QString overlay =
        QStringLiteral("Integrated Security=;User ID=") + user + QStringLiteral(";Password=") + password;
    // new is used rather than make_unique because the constructor that takes Creation is private.
    return std::unique_ptr<AccessModule>(new AccessModule(Creation{overlay, false}, parent));
}

std::unique_ptr<AccessModule> AccessModule::withOverlay(const QString& overlay, bool refuseStoredProgramNames,
                                                        QObject* parent)
{
    return std::unique_ptr<AccessModule>(
        new AccessModule(Creation{overlay, refuseStoredProgramNames}, parent));
}

// logout may reach the server. An exception must not leave a destructor, so it goes to the crash
// reporter and destruction continues.
AccessModule::~AccessModule()
{
    try {
        logout();
    } catch (const std::exception& e) {
        reportUnexpectedError(e);
    }
    // Only the registered module resets the pointer. Destroying a temporary module, such as the
    // one showChangePasswordDialog builds, leaves the program's module in place.
    if (programModule() == this)
        programModule() = nullptr;
}

AccessModule* AccessModule::programInstance()
{
    return programModule();
}

void AccessModule::setProgramInstance(AccessModule* module)
{
    programModule() = module;
}

// Runs once from the constructor. Every statement is a child of the module and is destroyed with
// it.
void AccessModule::createStatements()
{
    // The users query starts from the bare m_usersSql. openUsers replaces its SQL with a filtered
    // copy before each open.
    m_sqlUsersSelectAll =
        readOnlyQuery(m_dbEmpMast, {m_usersSql}, QStringLiteral("sqlUsers_SelectAll"), this);
    m_sqlEmpMastSelect = readOnlyQuery(
        m_dbEmpMast,
        {QStringLiteral("SELECT"),
         QStringLiteral("  PERNO, SSN, FNAME, MNAME, LNAME, UNIT, RANK, NAME, EMPID,BADGE_NUMBER"),
         QStringLiteral("FROM"), QStringLiteral("  EMPMAST"), QStringLiteral("WHERE"),
         QStringLiteral("  PERNO = :PerNo")},
        QStringLiteral("sqlEmpMast_Select"), this);
    m_qryFindEmployeeByUserName =
        readOnlyQuery(m_dbEmpMast,
                      {QStringLiteral("SELECT"), QStringLiteral("  Users.UserName,"),
                       QStringLiteral("  EmpMast.*"), QStringLiteral("FROM"), QStringLiteral("  Users"),
                       QStringLiteral("  LEFT JOIN EmpMast ON (Users.PerNo = EmpMast.PerNo)"),
                       QStringLiteral("WHERE"), QStringLiteral("  UserName = :UserName")},
                      QStringLiteral("qryFindEmployeeByUserName"), this);
    m_qryFindUserByWindowsUserName = readOnlyQuery(
        m_dbEmpMast,
        // Never the password hash, which a workstation's server login may not read.
        {QStringLiteral("SELECT"), QStringLiteral("  UserName, UseWindowsAuthentication"), QStringLiteral("FROM"),
         QStringLiteral("  Users"), QStringLiteral("WHERE"), QStringLiteral("  WindowsUserName = :WindowsUserName")},
        QStringLiteral("qryFindUserByWindowsUserName"), this);
    m_qryCfgAgncy = readOnlyQuery(m_dbCfg,
                                  {QStringLiteral("SELECT ORG_STATEA"), QStringLiteral("FROM CFGAGNCY"),
                                   QStringLiteral("WHERE ORG_ABBREV = :AGCY_ABBREVIATION")},
                                  QStringLiteral("qryCfgAgncy"), this);

    using T = QMetaType::Type;
    const ParamDirection in = ParamDirection::Input;
    const ParamDirection inOut = ParamDirection::InputOutput;
    const ParamDirection result = ParamDirection::Result;

    // Parameters are declared with the return value first. The sizes bound the strings: 15
    // characters for user names and passwords, 300 for error text, 128 for module name and
    // version, and 22 for the session key.
    m_wdspLogin = routineCall(m_dbEmpMast, QStringLiteral("wdsp_Login"), this);
    declare(m_wdspLogin, QStringLiteral("RETURN_VALUE"), T::Int, result);
    declare(m_wdspLogin, QStringLiteral("UserName"), T::QString, in, 15);
    declare(m_wdspLogin, QStringLiteral("Password"), T::QString, in, 15);
    // Declared in-out, so the values the routine leaves in PasswordExpired, ErrorMessage and
    // LoginSessionKey can be read back after the call.
    declare(m_wdspLogin, QStringLiteral("PasswordExpired"), T::Bool, inOut);
    declare(m_wdspLogin, QStringLiteral("ErrorMessage"), T::QString, inOut, 300);
    declare(m_wdspLogin, QStringLiteral("PrimaryLogin"), T::Bool, in);
    declare(m_wdspLogin, QStringLiteral("ModuleName"), T::QString, in, 128);
    declare(m_wdspLogin, QStringLiteral("ModuleVersion"), T::QString, in, 128);
    declare(m_wdspLogin, QStringLiteral("LoginSessionKey"), T::QString, inOut, 22);

    m_wdspLogout = routineCall(m_dbEmpMast, QStringLiteral("wdsp_Logout"), this);
    declare(m_wdspLogout, QStringLiteral("RETURN_VALUE"), T::Int, result);
    declare(m_wdspLogout, QStringLiteral("LoginSessionKey"), T::QString, in, 22);

    m_wdspWriteLoginHistory = routineCall(m_dbEmpMast, QStringLiteral("wdsp_WriteLoginHistory"), this);
    declare(m_wdspWriteLoginHistory, QStringLiteral("RETURN_VALUE"), T::Int, result);
    declare(m_wdspWriteLoginHistory, QStringLiteral("UserName"), T::QString, in, 15);
    declare(m_wdspWriteLoginHistory, QStringLiteral("Success"), T::Bool, in);
    declare(m_wdspWriteLoginHistory, QStringLiteral("PrimaryLogin"), T::Bool, in);
    declare(m_wdspWriteLoginHistory, QStringLiteral("ModuleName"), T::QString, in, 128);
    declare(m_wdspWriteLoginHistory, QStringLiteral("ModuleVersion"), T::QString, in, 128);
    declare(m_wdspWriteLoginHistory, QStringLiteral("LoginSessionKey"), T::QString, inOut, 22);

    m_wdspCheckPasswordStrength =
        routineCall(m_dbEmpMast, QStringLiteral("wdsp_CheckPasswordStrength"), this);
    declare(m_wdspCheckPasswordStrength, QStringLiteral("RETURN_VALUE"), T::Bool, result);
    declare(m_wdspCheckPasswordStrength, QStringLiteral("UserName"), T::QString, in, 15);
    declare(m_wdspCheckPasswordStrength, QStringLiteral("Password"), T::QString, in, 15);
    declare(m_wdspCheckPasswordStrength, QStringLiteral("ErrorMessage"), T::QString, inOut, 300);

    // The string parameters of the two fnwd_ functions are declared without a size.
    m_fnCheckPassword = routineCall(m_dbEmpMast, QStringLiteral("fnwd_CheckPassword"), this);
    declare(m_fnCheckPassword, QStringLiteral("RETURN_VALUE"), T::Bool, result);
    declare(m_fnCheckPassword, QStringLiteral("UserName"), T::QString, in);
    declare(m_fnCheckPassword, QStringLiteral("Password"), T::QString, in);

    m_fnEncryptPassword = routineCall(m_dbEmpMast, QStringLiteral("fnwd_EncryptPassword"), this);
    declare(m_fnEncryptPassword, QStringLiteral("RETURN_VALUE"), T::QString, result);
    declare(m_fnEncryptPassword, QStringLiteral("Password"), T::QString, in);

    // Although it is a routine call, its object name is set to qryHasOffenseAccess, overwriting
    // the routine's name set by routineCall.
    m_qryHasOffenseAccess = routineCall(m_dbUserAccess, QStringLiteral("fnwd_PersonHasOffenseAccess"), this);
    m_qryHasOffenseAccess->setObjectName(QStringLiteral("qryHasOffenseAccess"));
    declare(m_qryHasOffenseAccess, QStringLiteral("RETURN_VALUE"), T::Bool, result);
    declare(m_qryHasOffenseAccess, QStringLiteral("OffenseNo"), T::QString, in);
    declare(m_qryHasOffenseAccess, QStringLiteral("PerNo"), T::QString, in);

    // Not built with readOnlyQuery, so these two queries stay writable. Both are keyed on
    // UNIQUEKEY so their rows can be identified for changes.
    m_qryModules = new WdMSQuery(
        m_dbUserAccess,
        {QStringLiteral("SELECT SUITE, MODULE, SECTION, LEVEL, MODULEDESC, SECTIONDESC, LEVELDESC, "
                        "AVAILABLE, UNIQUEKEY"),
         QStringLiteral("FROM UAMODULES"),
         QStringLiteral(
             "WHERE SUITE = :Suite AND MODULE = :Module AND SECTION = :Section AND LEVEL = :Level")},
        this);
    m_qryModules->setObjectName(QStringLiteral("qryModules"));
    m_qryModules->setKeyFields(QStringLiteral("UNIQUEKEY"));
    m_qryAccessV4 =
        new WdMSQuery(m_dbUserAccess,
                      {QStringLiteral("SELECT SUITE, MODULE, SECTION, LEVEL, PERNO, UNIQUEKEY"),
                       QStringLiteral("FROM ACCESSv4"),
                       QStringLiteral("WHERE SUITE = :Suite AND MODULE = :Module AND SECTION = :Section "
                                      "AND PERNO = :PerNo")},
                      this);
    m_qryAccessV4->setObjectName(QStringLiteral("qryAccessV4_SelectAll"));
    m_qryAccessV4->setKeyFields(QStringLiteral("UNIQUEKEY"));
}

QString AccessModule::libPath() const
{
    return m_configInfo->libPath();
}

// hasReceiver records whether a receiver was given. A receiver that has since been destroyed,
// whose QPointer has gone null, can then be told apart from one that was never supplied.
void AccessModule::addAfterLoginEvent(QObject* receiver, AfterLoginHandler handler)
{
    m_afterLoginEvents.push_back(AfterLoginEvent{receiver, receiver != nullptr, std::move(handler)});
}

void AccessModule::runAfterLoginEvents()
{
    // A handler may register further handlers; they run from the next login on.
    const std::vector<AfterLoginEvent> events = m_afterLoginEvents;
    for (const AfterLoginEvent& event : events) {
        // Skips empty handlers and handlers whose receiver was destroyed. Their entries stay in
        // the list.
        if (!event.handler || (event.hasReceiver && !event.receiver))
            continue;
        event.handler(*this);
    }
}

// The key is copied before the fields are cleared. The session can still be ended with it, and the
// local state is already empty even if endServerSession throws.
void AccessModule::logout()
{
    const QString sessionKey = m_loginSessionKey;
    m_loginSessionKey.clear();
    m_userName.clear();
    m_password.clear();
    m_telephone.clear();
    m_telephoneFetched = false;
    m_canViewJuvenileInfo = false;
    clearAuditIdentity();
    endServerSession(sessionKey);
}

void AccessModule::endServerSession(const QString& sessionKey)
{
    // With no session key held, for example on a second logout, the server is not called.
    if (sessionKey.isEmpty())
        return;
    m_wdspLogout->paramByName(QStringLiteral("LoginSessionKey")).value = sessionKey;
    m_wdspLogout->execProc();
}

// Only the executable's file name, without its directory.
QString AccessModule::moduleName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

// Read through VersionInfo from the running executable's file.
QString AccessModule::moduleVersion()
{
    return VersionInfo(QCoreApplication::applicationFilePath()).fileVersion();
}

} // namespace ek
