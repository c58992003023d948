/*
 * Builds a fresh set of test databases for one engine and fills them with agencies, employees,
 * users and access grants for the access tests. The constructor first creates every database's
 * tables and the connection library in one transaction. It then writes an ini file in a temporary
 * folder, points the ini lookup at that file, opens the connection that the helpers use, and fills
 * the data. The destructor puts back the ini file that was in use before and sets password hashing
 * to the interactive limits. The helpers write rows with bound values, and count reads a single
 * value back.
 */
#include "tests/access/AccessSuite.h"

#include "access/AccessModule.h"
#include "db/PasswordHash.h"
#include "db/Schema.h"
#include "db/ServerRoutines.h"
#include "db/UniqueKey.h"
#include "db/WardlineIni.h"
#include "tools/SuiteConfig.h"

#include <QFile>

namespace ek::test {

namespace {

// The first four databases are always created; Evidence and CAD are added only with withEvidence.
// It is called twice, for the database set and for table creation, so both get the same list.
QStringList databasesFor(const AccessSuiteOptions& options)
{
    QStringList names{QStringLiteral("Cfg"), QStringLiteral("EmpMast"), QStringLiteral("UserAccess"), QStringLiteral("Offense")};
    if (options.withEvidence)
        names << QStringLiteral("Evidence") << QStringLiteral("CAD");
    return names;
}

} // namespace

AccessSuite::AccessSuite(Engine engine, AccessSuiteOptions options)
    : m_dbs(engine, databasesFor(options)), m_dir(std::make_unique<QTemporaryDir>()),
      m_iniPath(m_dir->filePath(QStringLiteral("WardLINE.ini"))),
      m_previousIniFile(WardlineIni::explicitIniFile())
{
    // The hash limits are lowered before fill and addUser hash any passwords, and stay lowered
    // until the suite is destroyed.
    setPasswordHashLimits(PasswordHashLimits::minimum());
    {
        // The Cfg connection only lives in this block; tables for every database are created
        // through it in one transaction, committed at the end.
        std::unique_ptr<WdSqlDatabase> cfg = m_dbs.connect(QStringLiteral("Cfg"));
        Transaction transaction(*cfg);
        for (const QString& name : databasesFor(options))
            schema::createTablesOf(*cfg, name);
        tools::SuiteIniSettings settings;
        settings.connectionString = m_dbs.connectionString(QStringLiteral("Cfg"));
        // The connection library gets a connection string per database name from the database set.
        tools::writeConnectLib(
            *cfg, [this](const QString& database) { return m_dbs.connectionString(database); }, settings);
        transaction.commit();
    }
    // The ini is written before the lookup is pointed at it, so nothing reads a missing file.
    setOptions(options);
    WardlineIni::setExplicitIniFile(m_iniPath);
    // The queries in fill name their databases explicitly, such as Cfg.. and UserAccess.., so they
    // can run through this one connection.
    m_admin = m_dbs.connect(QStringLiteral("EmpMast"));
    fill();
}

AccessSuite::~AccessSuite()
{
    // The connection is released before the old ini file is restored.
    m_admin.reset();
    WardlineIni::setExplicitIniFile(m_previousIniFile);
    setPasswordHashLimits(PasswordHashLimits::interactive());
}

// Rewrites the whole ini each time, so tests can call it after construction to change options.
// Each flag is written as 1 or 0. A failed open stops the function through ASSERT_TRUE without
// writing.
void AccessSuite::setOptions(const AccessSuiteOptions& options)
{
    QFile file(m_iniPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QStringLiteral("[DataProvider]\nConnStr=%1\n\n[UserAccess]\nAllowAllAgencyAccess=%2\n"
                              "UseWindowsAuthentication=%3\nPermissionCaching=%4\n")
                   .arg(m_dbs.connectionString(QStringLiteral("Cfg")))
                   .arg(options.allowAllAgencyAccess ? 1 : 0)
                   .arg(options.useWindowsAuthentication ? 1 : 0)
                   .arg(options.permissionCaching ? 1 : 0)
                   .toUtf8());
}

void AccessSuite::fill()
{
    Transaction transaction(db());
    // Each agency gets a new unique key. Exactly one of the two agencies is written as primary.
    const auto agency = [this](const char* abbrev, const char* name, const char* state, bool primary) {
        db().exec(
            QStringLiteral("INSERT INTO Cfg..CFGAGNCY (UNIQUEKEY, [PRIMARY], ORG_ABBREV, ORG, ORG_STATEA) "
                           "VALUES (:Key, :Primary, :Abbrev, :Name, :State)"),
            {{QStringLiteral("Key"), newUniqueKey()},
             {QStringLiteral("Primary"), primary ? 1 : 0},
             {QStringLiteral("Abbrev"), QString::fromLatin1(abbrev)},
             {QStringLiteral("Name"), QString::fromLatin1(name)},
             {QStringLiteral("State"), QString::fromLatin1(state)}});
    };
    agency("HCSO", "HARLOW COUNTY SHERIFF'S OFFICE", "NY", true);
    agency("HPD", "HARLOW POLICE DEPARTMENT", "PA", false);

    addEmployee(QStringLiteral("1001"), QStringLiteral("MARGARET"), QStringLiteral("ANN"),
                QStringLiteral("OSBORNE"), QStringLiteral("HCSO"));
    addEmployee(QStringLiteral("1002"), QStringLiteral("THOMAS"), QString(), QStringLiteral("CHANDLER"),
                QStringLiteral("HCSO"));
    addEmployee(QStringLiteral("1003"), QStringLiteral("FRANK"), QStringLiteral("NOAH"),
                QStringLiteral("JANSEN"), QStringLiteral("HCSO"));
    addEmployee(QStringLiteral("2001"), QStringLiteral("VICTOR"), QStringLiteral("LEE"),
                QStringLiteral("KEATING"), QStringLiteral("HPD"));
    addEmployee(QStringLiteral("1005"), QStringLiteral("GRACE"), QString(), QStringLiteral("BARRETT"),
                QStringLiteral("HCSO"));
    // This employee has no agency, so PrimaryAgency is NULL; the NOAGENCY user maps to him.
    addEmployee(QStringLiteral("1006"), QStringLiteral("LUCAS"), QString(), QStringLiteral("OKAFOR"),
                QString());
    // The extra employee columns are set only for PerNo 1001.
    db().exec(QStringLiteral(
        "UPDATE EMPMAST SET RANK = 'LIEUTENANT', UNIT = 'PROPERTY AND EVIDENCE', EMPID = 'E1001', "
        "BADGE_NUMBER = '4411', SSN = '900-11-1001', Office_No = '(555) 010-1001' WHERE PERNO = '1001'"));

    // NOEMP's PerNo 7777 has no employee row, yet it still receives a grant below.
    for (const auto& [user, perNo] : {std::pair{"ADMIN", "1001"},
                                      {"CLERK", "1002"},
                                      {"EVIDTECH", "1003"},
                                      {"OFFICER", "2001"},
                                      {"VISITOR", "1005"},
                                      {"NOEMP", "7777"},
                                      {"NOAGENCY", "1006"}})
        addUser(QString::fromLatin1(user), QString::fromLatin1(perNo));

    const QString run = QStringLiteral("RUN");
    const QString inventory = QStringLiteral("ACCESS_INV");
    const QString evidence = QStringLiteral("EVIDENCE");
    // Only PerNo 1001 gets the ALL_APPS VIEWJUV grant, which is what the juvenile-right checks
    // rely on.
    grant(QStringLiteral("1001"), evidence, run, QStringLiteral("FA"));
    grant(QStringLiteral("1001"), evidence, inventory, QStringLiteral("FA"));
    grant(QStringLiteral("1001"), evidence, QStringLiteral("APPROVE_INV"), QStringLiteral("FA"));
    grant(QStringLiteral("1001"), QStringLiteral("ALL_APPS"), QStringLiteral("VIEWJUV"),
          QStringLiteral("FA"));
    grant(QStringLiteral("1002"), evidence, run, QStringLiteral("FA"));
    grant(QStringLiteral("1002"), evidence, inventory, QStringLiteral("FA"));
    grant(QStringLiteral("1003"), evidence, run, QStringLiteral("FA"));
    grant(QStringLiteral("2001"), evidence, run, QStringLiteral("LA"));
    grant(QStringLiteral("2001"), evidence, inventory, QStringLiteral("LA"));
    grant(QStringLiteral("7777"), evidence, run, QStringLiteral("LA"));
    grant(QStringLiteral("1006"), evidence, run, QStringLiteral("FA"));
    transaction.commit();
}

void AccessSuite::addEmployee(const QString& perNo, const QString& first, const QString& middle,
                              const QString& last, const QString& agency)
{
    // NAME holds the last name, first name and middle initial: last L, first F, middle MARK gives
    // "L, F M". With no middle name it is just "L, F".
    const QString name = middle.isEmpty() ? QStringLiteral("%1, %2").arg(last, first)
                                          : QStringLiteral("%1, %2 %3").arg(last, first, middle.left(1));
    db().exec(
        QStringLiteral(
            "INSERT INTO EmpMast..EMPMAST (UNIQUEKEY, PERNO, FNAME, MNAME, LNAME, NAME, PrimaryAgency) "
            "VALUES (:Key, :PerNo, :First, :Middle, :Last, :Name, :Agency)"),
        {{QStringLiteral("Key"), newUniqueKey()},
         {QStringLiteral("PerNo"), perNo},
         {QStringLiteral("First"), first},
         {QStringLiteral("Middle"), middle.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : middle},
         {QStringLiteral("Last"), last},
         {QStringLiteral("Name"), name},
         {QStringLiteral("Agency"), agency.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : agency}});
}

void AccessSuite::addUser(const QString& userName, const QString& perNo, const QString& password)
{
    // New users start active, with no forced change and no failed logins. PwdLastChanged is taken
    // from the routine settings' clock.
    db().exec(QStringLiteral(
                  "INSERT INTO EmpMast..USERS (UserName, PerNo, EncryptedPassword, PwdLastChanged, "
                  "PwdChangeNow, FailedLogins, Active) VALUES (:UserName, :PerNo, :Hash, :Now, 0, 0, 1)"),
              {{QStringLiteral("UserName"), userName},
               {QStringLiteral("PerNo"), perNo},
               {QStringLiteral("Hash"), routines::encryptPassword(password)},
               {QStringLiteral("Now"), routines::routineSettings().clock()}});
}

void AccessSuite::grant(const QString& perNo, const QString& module, const QString& section,
                        const QString& level, const QString& suite)
{
    // Each grant row gets its own unique key. The suite value comes from the caller or from the
    // declaration's default.
    db().exec(
        QStringLiteral("INSERT INTO UserAccess..ACCESSv4 (PerNo, Suite, Module, Section, Level, UNIQUEKEY) "
                       "VALUES (:PerNo, :Suite, :Module, :Section, :Level, :Key)"),
        {{QStringLiteral("PerNo"), perNo},
         {QStringLiteral("Suite"), suite},
         {QStringLiteral("Module"), module},
         {QStringLiteral("Section"), section},
         {QStringLiteral("Level"), level},
         {QStringLiteral("Key"), newUniqueKey()}});
}

// Stores the current OS account name on the user's row with the allow flag. The ini switch written
// by setOptions is a separate condition.
void AccessSuite::mapOsAccount(const QString& userName, bool allowed)
{
    db().exec(QStringLiteral(
                  "UPDATE EmpMast..USERS SET WindowsUserName = :Account, UseWindowsAuthentication = :Allowed "
                  "WHERE UserName = :UserName"),
              {{QStringLiteral("Account"), AccessModule::getWindowsUserName()},
               {QStringLiteral("Allowed"), allowed ? 1 : 0},
               {QStringLiteral("UserName"), userName}});
}

// Converts the first value of the result to qint64. The tests also use it to read a single flag
// column.
qint64 AccessSuite::count(const QString& sql, const QVariantMap& values)
{
    return db().scalar(sql, values).toLongLong();
}

} // namespace ek::test
