#pragma once

#include "access/AccessDialogs.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace ek {

class UserAccessHelper;
class WdConfigInfo;
class WdMSQuery;
class WdMSStoredProc;
class WdSqlDatabase;

// The program's single gate to the suite's user directory (dtmAccess): it logs the user in, silently
// through the operating-system account or through the login dialog and the server's login routine;
// it keeps the login session on the server; it checks and changes passwords; it answers who a user
// is and which access levels a person has; and it tells the modules that registered when a login
// has happened. It lives for the whole run.
//
// Lookups raise DbError on database failures, except the agency lookups, which answer empty, and
// login(), which hands any failure to the crash reporter and answers empty.
class AccessModule : public QObject
{
    Q_OBJECT
  public:
    using AfterLoginHandler = std::function<void(AccessModule& sender)>;

    // The start-up's module: its connections take their strings from the suite's configuration.
    // Raises IniFileException when there is no configuration file.
    explicit AccessModule(QObject* parent = nullptr);
    // For host programs: every connection logs in with the SQL login that [SQL] Username and Password
    // of `iniFileName` name, or with the one of AccessSettings when either is empty or the file
    // cannot be read.
    static std::unique_ptr<AccessModule> withSqlLoginFrom(const QString& iniFileName,
                                                          QObject* parent = nullptr);
    // For host programs: `overlay` laid over every connection string. With `refuseStoredProgramNames`
    // creation fails when a connection already carries a program name before the module names it.
    static std::unique_ptr<AccessModule> withOverlay(const QString& overlay, bool refuseStoredProgramNames,
                                                     QObject* parent = nullptr);
    // Logs out; a failure goes to the crash reporter and destruction goes on.
    ~AccessModule() override;

    // The program's module, set by start-up; null while the program has none.
    static AccessModule* programInstance();
    static void setProgramInstance(AccessModule* module);

    // --- state
    // The current user's login name; empty when nobody is logged in.
    QString userName() const { return m_userName; }
    // The password typed at the last dialog login; empty after a password-less login.
    QString password() const { return m_password; }
    // The current user's office telephone, read once per login.
    QString telephone();
    bool allowAllAgencyAccess() const { return m_allowAllAgencyAccess; }
    void setAllowAllAgencyAccess(bool value) { m_allowAllAgencyAccess = value; }
    bool useWindowsAuthentication() const { return m_useWindowsAuthentication; }
    void setUseWindowsAuthentication(bool value) { m_useWindowsAuthentication = value; }
    bool permissionCaching() const { return m_permissionCaching; }
    // The user may see juvenile information; recomputed after every login, false after logout.
    bool canViewJuvenileInfo() const { return m_canViewJuvenileInfo; }
    // The agency abbreviation of the user, set at login (xsAgencyAbbrev).
    QString agencyAbbrev() const { return m_agencyAbbrev; }
    QString libPath() const;

    WdConfigInfo* configuration() const { return m_configInfo; }
    WdSqlDatabase* dbUserAccess() const { return m_dbUserAccess; }
    WdSqlDatabase* dbEmpMast() const { return m_dbEmpMast; }
    WdSqlDatabase* dbCfg() const { return m_dbCfg; }

    // --- login
    // Logs a user in and returns the login name, or empty when the login was cancelled or failed.
    // A primary login ends the previous one and holds a session on the server.
    QString login(const QString& caption, bool primaryLogin);
    // A password-less login of `name`, written to the login history.
    void setUserName(const QString& name, bool primaryLogin);
    // Ends the session on the server and forgets the user.
    void logout();
    // `handler` runs after every login, in the order of registration, while `receiver` lives (a null
    // receiver never goes away).
    void addAfterLoginEvent(QObject* receiver, AfterLoginHandler handler);
    // Work that the program does after a login anyway, done while the login dialog waits for the
    // user (after the module's own connections have opened), in the order of registration, while
    // `receiver` lives. A step that fails is left for its first use, which reports the failure.
    void addWorkWhileWaiting(QObject* receiver, std::function<void()> step);
    // A connection that the work after a login uses, opened while the login dialog waits.
    void addConnectionForAfterLogin(WdSqlDatabase* connection);

    // --- passwords
    bool checkUserExists(const QString& name);
    bool checkUserPassword(const QString& name, const QString& password);
    // False with the server's reason in `message` when the password is too weak.
    bool checkPasswordStrength(const QString& name, const QString& password, QString* message);
    // Stores a new password (hashed on the server's side), stamps the change and clears the
    // change-now flag; false with the reason in `message` when the password is refused or no row changed.
    bool updateUserPassword(const QString& name, const QString& password, QString* message);

    // --- the user directory (texts are empty when nothing is found)
    // The account that runs the program, read from the system's user database, first 30 characters.
    static QString getWindowsUserName();
    QString getLoginPerNo(const QString& login);
    QString getLoginName(const QString& perNo);
    QString getLoginOffName(const QString& login);
    QString getLoginOffRank(const QString& login);
    QString getLoginRank(const QString& login) { return getLoginOffRank(login); }
    // EMPID + "/" + BADGE_NUMBER.
    QString getLoginOffBadge(const QString& login);
    QString getLoginSsn(const QString& login);
    QString getUserUnit(const QString& login);
    // "FIRST MIDDLE LAST", or "LAST, FIRST MIDDLE" with `lastNameFirst`; no blank for a missing middle name.
    QString getUserLongName(const QString& login, bool lastNameFirst);
    QString getEmployeeNameByPerNo(const QString& perNo);
    QString getUserPrimaryAgency(const QString& login);
    // The abbreviation of the suite's primary agency.
    QString getPrimaryAgency();
    QString getAgencyNameFromAbrev(const QString& abbrev);
    QString getPrimaryAgencyState(const QString& abbrev);
    // Refreshes the crash reports' user and agency fields from the current login.
    void getCustomFieldValuePairs();

    // --- access levels: "XX" (none, also when nothing is stored), "LA" (may use), "FA" (may change)
    QString getAccessLevel(const QString& login, const QString& suite, const QString& section,
                           const QString& module);
    QString getAccessLevelByPerNo(const QString& perNo, const QString& suite, const QString& section,
                                  const QString& module);
    // With AllowAllAgencyAccess off, full rights on a record of another agency are reduced to "LA".
    QString getAccessLevelByAgency(const QString& login, const QString& suite, const QString& agency,
                                   const QString& section, const QString& module);
    QString getAccessLevelByReportNumber(const QString& login, const QString& suite,
                                         const QString& reportNumber, const QString& section,
                                         const QString& module);
    bool hasOffenseAccess(const QString& offenseNo, const QString& perNo);
    // Enters a level of a section in the catalogue of grantable sections, unless it is there already.
    void addAccessLevel(const QString& suite, const QString& module, const QString& levelDescription,
                        const QString& sectionDescription, const QString& moduleDescription,
                        const QString& level, const QString& section);
    // Removes a level from the catalogue and takes it from everyone who holds it, all or nothing.
    void deleteAccessLevel(const QString& suite, const QString& module, const QString& level,
                           const QString& section);
    // Gives a person `level` in a section: changes the person's row or adds one.
    void addUserAccess(const QString& suite, const QString& module, const QString& perNo,
                       const QString& level, const QString& section);

    // What the login sends as the module's name and version.
    static QString moduleName();
    static QString moduleVersion();

  private:
    struct Creation
    {
        QString overlay;
        bool refuseStoredProgramNames = false;
    };
    AccessModule(const Creation& creation, QObject* parent);

    void createStatements();
    // Login steps (AccessModuleLogin.cpp)
    QString passwordlessLogin(const QString& account);
    QString dialogLogin(const QString& caption, bool primaryLogin);
    WorkWhileWaiting workWhileWaiting() const;
    void afterLogin(const QString& name);
    void runAfterLoginEvents();
    void recomputeJuvenileRight();
    void endServerSession(const QString& sessionKey);
    int userNameMaxLength() const;
    // User rows (AccessModuleDirectory.cpp): opens sqlUsers_SelectAll on one condition; true with a row.
    bool openUsers(const QString& column, const QString& value);
    // What `read` takes from the employee row of a login; empty without a user or employee row.
    QString fromEmployee(const QString& login, const std::function<QString(const WdMSQuery& employee)>& read);
    QString employeeField(const QString& login, const QString& field);

    struct AfterLoginEvent
    {
        QPointer<QObject> receiver;
        bool hasReceiver = false;
        AfterLoginHandler handler;
    };

    WdConfigInfo* m_configInfo = nullptr;
    WdSqlDatabase* m_dbUserAccess = nullptr;
    WdSqlDatabase* m_dbEmpMast = nullptr;
    WdSqlDatabase* m_dbCfg = nullptr;

    WdMSQuery* m_sqlUsersSelectAll = nullptr;
    WdMSQuery* m_sqlEmpMastSelect = nullptr;
    WdMSQuery* m_qryFindEmployeeByUserName = nullptr;
    WdMSQuery* m_qryFindUserByWindowsUserName = nullptr;
    WdMSQuery* m_qryCfgAgncy = nullptr;
    WdMSStoredProc* m_wdspLogin = nullptr;
    WdMSStoredProc* m_wdspLogout = nullptr;
    WdMSStoredProc* m_wdspWriteLoginHistory = nullptr;
    WdMSStoredProc* m_wdspCheckPasswordStrength = nullptr;
    WdMSStoredProc* m_fnCheckPassword = nullptr;
    WdMSStoredProc* m_fnEncryptPassword = nullptr;
    WdMSStoredProc* m_qryHasOffenseAccess = nullptr;
    WdMSQuery* m_qryModules = nullptr;
    WdMSQuery* m_qryAccessV4 = nullptr;

    QString m_userName;
    QString m_password;
    QString m_loginSessionKey;
    QString m_telephone;
    bool m_telephoneFetched = false;
    bool m_allowAllAgencyAccess = true;
    bool m_useWindowsAuthentication = false;
    bool m_permissionCaching = true;
    bool m_canViewJuvenileInfo = false;
    QString m_agencyAbbrev;
    QString m_agencyName;
    QString m_usersSql;
    std::vector<AfterLoginEvent> m_afterLoginEvents;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> m_workWhileWaiting;
    std::unique_ptr<UserAccessHelper> m_userAccessHelper;
};

} // namespace ek
