/*
 * Builds a per-engine setup for the configuration module. SetUp creates four databases, gives the
 * configuration and employee ones their tables, and registers each program id with its connection
 * string in ConnectLib. createModule writes an ini file in the temporary folder that points at the
 * configuration database and carries a fixed server key, loads it into a config object, and hands
 * that object to a new module held in `module`. TearDown drops the module. The add and fill
 * helpers write rows directly through the fixture's own connections, so tests can change data
 * under a module that already exists.
 */
#include "tests/config/MastCfgFixture.h"

#include "db/Schema.h"

#include <QFile>

namespace ek::test {

namespace {

// An empty string becomes a typed null QString variant, so the bound column is stored as SQL NULL
// rather than ''. Any other text is bound unchanged.
QVariant textOrNull(const QString& text)
{
    return text.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(text);
}

} // namespace

void MastCfgFixture::SetUp()
{
    // Subclass SetUps check IsSkipped after calling this and before they touch dbs, cfg or
    // empMast.
    EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
    // createModule writes the ini file into this folder, so the folder must exist.
    ASSERT_TRUE(dir.isValid());
    // CAD and Offense are created here but get no tables. They are only registered in ConnectLib
    // below so that the module's connections can reach them.
    dbs = std::make_unique<TestDatabases>(GetParam(), QStringList{QStringLiteral("Cfg"), QStringLiteral("EmpMast"),
                                                                  QStringLiteral("CAD"), QStringLiteral("Offense")});
    cfg = dbs->connect(QStringLiteral("Cfg"));
    schema::createTables(*cfg);
    empMast = dbs->connect(QStringLiteral("EmpMast"));
    schema::createTables(*empMast);
    // Maps each program id to the database whose connection string is stored for it, with
    // UseInitial 0. The module test expects both dbCAD and dbCADMain to land on CAD.
    const QList<std::pair<QString, QString>> programs{{QStringLiteral("CFG"), QStringLiteral("Cfg")},
                                                      {QStringLiteral("EMPMAST"), QStringLiteral("EmpMast")},
                                                      {QStringLiteral("CAD"), QStringLiteral("CAD")},
                                                      {QStringLiteral("OFFENSE"), QStringLiteral("Offense")}};
    for (const auto& [program, database] : programs)
        cfg->executeNonQuery(
            QStringLiteral("INSERT INTO ConnectLib (ProgramID, ConnString, UseInitial) VALUES (:Id, :Conn, 0)"),
            {{QStringLiteral("Id"), program}, {QStringLiteral("Conn"), dbs->connectionString(database)}});
}

void MastCfgFixture::TearDown()
{
    // Drops the module explicitly, before any member is destroyed. The module test also relies on
    // a reset to clear the program-wide instance.
    module.reset();
}

MastCfgModule& MastCfgFixture::createModule(const QString& iniExtra)
{
    // The file name is fixed and opened with Truncate, so a second createModule in the same test
    // replaces the file rather than adding to it.
    const QString iniPath = dir.filePath(QStringLiteral("WardLINE.ini"));
    QFile file(iniPath);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // With an empty iniExtra the file holds [DataProvider] ConnStr=<Cfg connection string> and
    // [Server] ServerKey=<serverKeyOfIni>. iniExtra follows the ServerKey line's newline, so it
    // should begin with a section header of its own.
    file.write(QStringLiteral("[DataProvider]\nConnStr=%1\n[Server]\nServerKey=%2\n%3")
                   .arg(dbs->connectionString(QStringLiteral("Cfg")), QLatin1String(serverKeyOfIni), iniExtra)
                   .toUtf8());
    file.close();
    // The override flag is set before the path, and loaded() is called only once both are in
    // place.
    auto config = std::make_unique<WdConfigInfo>(nullptr, false);
    config->setOverrideIniFileName(true);
    config->setWardlineIni(iniPath);
    config->loaded();
    // Replaces any module from an earlier call. The returned reference stays valid until the next
    // createModule or TearDown.
    module = std::make_unique<MastCfgModule>(std::move(config));
    return *module;
}

void MastCfgFixture::addAgency(const AgencyRow& row)
{
    // Example: {abbrev "SO"} gives key "agency-SO", PRIMARY 0, and NULL name, server key,
    // population and ORI. Logo rows in the tests refer to agencies through this "agency-" key. An
    // invalid population is bound as a typed null int.
    cfg->executeNonQuery(
        QStringLiteral("INSERT INTO CFGAGNCY (UNIQUEKEY, [PRIMARY], ORG_ABBREV, ORG, ServerKey, Pop_Served, ORI) "
                       "VALUES (:Key, :Primary, :Abbrev, :Name, :ServerKey, :Population, :Ori)"),
        {{QStringLiteral("Key"), QStringLiteral("agency-") + row.abbrev},
         {QStringLiteral("Primary"), row.primary ? 1 : 0},
         {QStringLiteral("Abbrev"), row.abbrev},
         {QStringLiteral("Name"), textOrNull(row.name)},
         {QStringLiteral("ServerKey"), textOrNull(row.serverKey)},
         {QStringLiteral("Population"), row.population.isValid() ? row.population : QVariant(QMetaType(QMetaType::Int))},
         {QStringLiteral("Ori"), textOrNull(row.ori)}});
}

void MastCfgFixture::fillAgencyAddress(const QString& abbrev)
{
    // Updates every row with that abbreviation. For "PD", ORG_STATEA takes left(2) and ORG_MSTATE
    // takes right(2), both giving "PD", and the other columns get "County-PD" and so on. An
    // abbreviation shorter than two characters is used whole.
    cfg->executeNonQuery(
        QStringLiteral("UPDATE CFGAGNCY SET ORG_COUNTY = :County, ORG_STATE = :State, ORG_STATEA = :StateA, "
                       "ORG_HEAD = :Head, ORG_TITLE = :Title, ORG_ADD = :Street, ORG_CITY = :City, ORG_ZIP = :Zip, "
                       "ORG_MADD = :MStreet, ORG_MCITY = :MCity, ORG_MSTATE = :MState, ORG_MZIP = :MZip, "
                       "ORG_PHONE = :Phone WHERE ORG_ABBREV = :Abbrev"),
        {{QStringLiteral("County"), QStringLiteral("County-") + abbrev},
         {QStringLiteral("State"), QStringLiteral("State-") + abbrev},
         {QStringLiteral("StateA"), abbrev.left(2)},
         {QStringLiteral("Head"), QStringLiteral("Head-") + abbrev},
         {QStringLiteral("Title"), QStringLiteral("Title-") + abbrev},
         {QStringLiteral("Street"), QStringLiteral("Street-") + abbrev},
         {QStringLiteral("City"), QStringLiteral("City-") + abbrev},
         {QStringLiteral("Zip"), QStringLiteral("Zip-") + abbrev},
         {QStringLiteral("MStreet"), QStringLiteral("MStreet-") + abbrev},
         {QStringLiteral("MCity"), QStringLiteral("MCity-") + abbrev},
         {QStringLiteral("MState"), abbrev.right(2)},
         {QStringLiteral("MZip"), QStringLiteral("MZip-") + abbrev},
         {QStringLiteral("Phone"), QStringLiteral("Phone-") + abbrev},
         {QStringLiteral("Abbrev"), abbrev}});
}

void MastCfgFixture::addEmployee(const QString& perNo, const QString& name, const QString& callNo, const QString& division)
{
    // The key is "emp-<perNo>". Name and call number are bound as given, so a leading blank in
    // callNo is stored. An empty division becomes NULL.
    empMast->executeNonQuery(
        QStringLiteral("INSERT INTO EMPMAST (UNIQUEKEY, PERNO, NAME, CALLNO, DIVISION) "
                       "VALUES (:Key, :PerNo, :Name, :CallNo, :Division)"),
        {{QStringLiteral("Key"), QStringLiteral("emp-") + perNo},
         {QStringLiteral("PerNo"), perNo},
         {QStringLiteral("Name"), name},
         {QStringLiteral("CallNo"), callNo},
         {QStringLiteral("Division"), textOrNull(division)}});
}

} // namespace ek::test
