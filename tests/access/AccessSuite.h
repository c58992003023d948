#pragma once

#include "tests/support/TestDatabases.h"

#include <QString>
#include <memory>

namespace ek::test {

struct AccessSuiteOptions
{
    bool allowAllAgencyAccess = true;
    bool useWindowsAuthentication = false;
    bool permissionCaching = true;
    // The evidence and dispatch databases too, empty, for the evidence module's connections.
    bool withEvidence = false;
};

// The password every login of the suite starts with.
inline const QString& suitePassword()
{
    static const QString password = QStringLiteral("PASSW0RD1");
    return password;
}

// A suite's user directory on one engine, reached the way the program reaches it: a configuration
// file (named for every configuration component created meanwhile) whose base string opens the
// configuration database, and ConnectLib rows for the others. It holds two agencies (HCSO, the
// primary one, and HPD) and these logins, all with suitePassword():
//
//   ADMIN     1001 HCSO  RUN FA, ACCESS_INV FA, APPROVE_INV FA, ALL_APPS/VIEWJUV FA
//   CLERK     1002 HCSO  RUN FA, ACCESS_INV FA
//   EVIDTECH  1003 HCSO  RUN FA
//   OFFICER   2001 HPD   RUN LA, ACCESS_INV LA
//   VISITOR   1005 HCSO  nothing
//   NOEMP     7777 (no employee row)        RUN LA
//   NOAGENCY  1006 (employee without agency) RUN FA
//
// Password hashing runs at its cheapest while the suite lives.
class AccessSuite
{
  public:
    explicit AccessSuite(Engine engine, AccessSuiteOptions options = {});
    ~AccessSuite();
    AccessSuite(const AccessSuite&) = delete;
    AccessSuite& operator=(const AccessSuite&) = delete;

    Engine engine() const { return m_dbs.engine(); }
    QString iniPath() const { return m_iniPath; }
    // Rewrites the configuration file's [UserAccess] switches.
    void setOptions(const AccessSuiteOptions& options);

    // A connection of the test's own (to EmpMast; other databases by "Db..Table" names).
    WdSqlDatabase& db() { return *m_admin; }

    void addUser(const QString& userName, const QString& perNo, const QString& password = suitePassword());
    void addEmployee(const QString& perNo, const QString& first, const QString& middle, const QString& last,
                     const QString& agency);
    void grant(const QString& perNo, const QString& module, const QString& section, const QString& level,
               const QString& suite = QStringLiteral("DOSSIER"));
    // Lets the operating-system account that runs the tests log in as `userName` without a password
    // (`allowed`), or names it on the row without allowing it.
    void mapOsAccount(const QString& userName, bool allowed);
    qint64 count(const QString& sql, const QVariantMap& values = {});

  private:
    void fill();

    TestDatabases m_dbs;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_iniPath;
    QString m_previousIniFile;
    std::unique_ptr<WdSqlDatabase> m_admin;
};

} // namespace ek::test
