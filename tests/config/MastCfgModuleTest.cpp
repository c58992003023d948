/*
 * Tests the configuration module on every engine. Only the first module registers itself
 * program-wide, and each connection reaches its database through ConnectLib without being opened
 * at creation. The primary agency's logo is looked up on every call until it is found, then kept.
 * The logo list follows the current agency row. Rows appended through the module get a fresh
 * 22-character key at once, and the employee list is ordered by the stored call number while a
 * trimmed copy is exposed.
 */
#include "tests/config/MastCfgFixture.h"

#include "db/WdMSQuery.h"

#include <QBuffer>
#include <QImage>

namespace ek::test {
namespace {

using MastCfgModuleTest = MastCfgFixture;

// Encodes a uniformly filled image as JPEG in memory. Tests compare only the decoded size, which
// JPEG keeps.
QByteArray jpegOf(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "JPEG"));
    return bytes;
}

// Writes the logo row straight through the fixture connection, behind the module's back. A typed
// null QByteArray stores NULL in AgencyLogo.
void addLogo(WdSqlDatabase& cfg, const QString& key, const QString& agencyKey, const QVariant& data)
{
    cfg.executeNonQuery(QStringLiteral("INSERT INTO CFGLOGO (UNIQUEKEY, AGENCY, AgencyLogo) VALUES (:Key, :Agency, :Logo)"),
                        {{QStringLiteral("Key"), key}, {QStringLiteral("Agency"), agencyKey}, {QStringLiteral("Logo"), data}});
}

TEST_P(MastCfgModuleTest, OneInstanceForTheProgram)
{
    // Before createModule in this test, no module is registered, because every earlier test's
    // TearDown reset its own module.
    EXPECT_EQ(dtmMastCfg(), nullptr);
    MastCfgModule& first = createModule();
    EXPECT_EQ(dtmMastCfg(), &first);
    {
        // This module is built while the first one exists, and dtmMastCfg keeps pointing at the
        // first.
        MastCfgModule second(std::make_unique<WdConfigInfo>(nullptr, false));
        EXPECT_EQ(dtmMastCfg(), &first);
    }
    // Only destroying the registered module clears the pointer. The second module went out of
    // scope earlier without affecting it.
    module.reset();
    EXPECT_EQ(dtmMastCfg(), nullptr);
}

TEST_P(MastCfgModuleTest, EachConnectionReachesItsDatabaseThroughConnectLib)
{
    createModule();
    // dbCAD and dbCADMain are both expected on the CAD database. Names are compared in lower case
    // on both sides.
    const QList<std::pair<WdSqlDatabase*, QString>> connections{{module->dbCFG(), QStringLiteral("Cfg")},
                                                                {module->dbEmpMast(), QStringLiteral("EmpMast")},
                                                                {module->dbCAD(), QStringLiteral("CAD")},
                                                                {module->dbCADMain(), QStringLiteral("CAD")},
                                                                {module->dbOffense(), QStringLiteral("Offense")}};
    for (const auto& [connection, database] : connections) {
        SCOPED_TRACE(connection->objectName().toStdString());
        // Creating the module must not open any connection. Each one is opened here only to read
        // its database name.
        EXPECT_FALSE(connection->isOpen()) << "nothing is opened at creation";
        connection->open();
        EXPECT_EQ(connection->databaseName().toLower(), database.toLower());
    }
}

TEST_P(MastCfgModuleTest, TheLogoOfThePrimaryAgencyIsLoadedOnceFound)
{
    // PD is the only primary agency. SO exists only to hold a logo that must be ignored.
    addAgency({.abbrev = QStringLiteral("SO")});
    addAgency({.abbrev = QStringLiteral("PD"), .primary = true});
    createModule();
    // The module is not rebuilt between steps, so each later call must look again. A null image
    // means no usable logo was found for PD.
    EXPECT_TRUE(module->getLogoAsJpeg().isNull()) << "no logo row";

    addLogo(*cfg, QStringLiteral("logo-so"), QStringLiteral("agency-SO"), jpegOf({8, 8}, Qt::red));
    EXPECT_TRUE(module->getLogoAsJpeg().isNull()) << "only the primary agency's logo counts";

    // A PD row now exists, but AgencyLogo is NULL, which still gives a null image.
    addLogo(*cfg, QStringLiteral("logo-pd"), QStringLiteral("agency-PD"), QVariant(QMetaType(QMetaType::QByteArray)));
    EXPECT_TRUE(module->getLogoAsJpeg().isNull()) << "a null logo";

    cfg->executeNonQuery(QStringLiteral("UPDATE CFGLOGO SET AgencyLogo = :Logo WHERE UNIQUEKEY = 'logo-pd'"),
                         {{QStringLiteral("Logo"), jpegOf({24, 16}, Qt::blue)}});
    // The 24×16 size tells this logo apart from SO's 8×8 one.
    const QImage logo = module->logoAsJpeg();
    ASSERT_FALSE(logo.isNull());
    EXPECT_EQ(logo.size(), QSize(24, 16));
    EXPECT_FALSE(module->tblCFGLOGO()->isActive()) << "closed again as it was found";

    cfg->executeNonQuery(QStringLiteral("DELETE FROM CFGLOGO"));
    // All logo rows are gone, yet the image found earlier is still returned.
    EXPECT_EQ(module->getLogoAsJpeg().size(), QSize(24, 16)) << "kept once loaded";
}

TEST_P(MastCfgModuleTest, LogoListFollowsTheAgencyTable)
{
    addAgency({.abbrev = QStringLiteral("SO")});
    addAgency({.abbrev = QStringLiteral("PD"), .primary = true});
    createModule();
    addLogo(*cfg, QStringLiteral("logo-pd"), QStringLiteral("agency-PD"), jpegOf({4, 4}, Qt::blue));
    addLogo(*cfg, QStringLiteral("logo-so1"), QStringLiteral("agency-SO"), jpegOf({4, 4}, Qt::red));
    addLogo(*cfg, QStringLiteral("logo-so2"), QStringLiteral("agency-SO"), jpegOf({4, 4}, Qt::green));

    WdMSQuery& agencies = *module->tblCFGAGNCY();
    WdMSQuery& logos = *module->qryCFGLOGOList();
    agencies.open();
    logos.open();
    // Ordered by the primary flag, then the abbreviation: SO (not primary) first.
    agencies.first();
    // SO has two logos and PD one. The list's count, 2 on the first agency row and 1 after next(),
    // shows that it follows the current agency row without being reopened.
    EXPECT_EQ(agencies.text(QStringLiteral("ORG_ABBREV")), QStringLiteral("SO"));
    EXPECT_EQ(logos.recordCount(), 2);
    agencies.next();
    EXPECT_EQ(agencies.text(QStringLiteral("ORG_ABBREV")), QStringLiteral("PD"));
    // ASSERT rather than EXPECT, because the key is read from the row that must exist.
    ASSERT_EQ(logos.recordCount(), 1);
    EXPECT_EQ(logos.text(QStringLiteral("UNIQUEKEY")), QStringLiteral("logo-pd"));
}

TEST_P(MastCfgModuleTest, RowsInsertedThroughTheModuleGetAUniqueKey)
{
    createModule();
    WdMSQuery& agencies = *module->tblCFGAGNCY();
    agencies.open();
    agencies.append();
    const QString key = agencies.text(QStringLiteral("UNIQUEKEY"));
    // The key is filled in by append() itself, before any post. It is 22 characters long.
    EXPECT_EQ(key.size(), 22);
    agencies.setValue(QStringLiteral("ORG_ABBREV"), QStringLiteral("NEW"));
    agencies.setValue(QStringLiteral("PRIMARY"), 0);
    agencies.post();
    // Posting keeps the key that was shown at append time.
    EXPECT_EQ(cfg->scalar(QStringLiteral("SELECT UNIQUEKEY FROM CFGAGNCY WHERE ORG_ABBREV = 'NEW'")).toString(), key);
    agencies.append();
    // A second append gets a different key. cancel() discards that row, so nothing more is
    // written.
    EXPECT_NE(agencies.text(QStringLiteral("UNIQUEKEY")), key);
    agencies.cancel();
}

TEST_P(MastCfgModuleTest, EmployeeListIsOrderedByCallNumber)
{
    // The leading blank sorts " C3" before "A1" in the stored column. The expected order 300, 100,
    // 200 therefore shows sorting by CALLNO as stored, whereas sorting trimmed values would give
    // 100, 200, 300.
    addEmployee(QStringLiteral("300"), QStringLiteral("BROWN, AL"), QStringLiteral(" C3"));
    addEmployee(QStringLiteral("100"), QStringLiteral("SMITH, JOHN"), QStringLiteral("A1"));
    addEmployee(QStringLiteral("200"), QStringLiteral("JONES, MARY"), QStringLiteral("B2"));
    createModule();
    WdMSQuery& employees = *module->qryEmpMast();
    employees.open();
    QStringList perNos;
    QStringList callNos;
    for (employees.first(); !employees.eof(); employees.next()) {
        perNos << employees.text(QStringLiteral("PERNO"));
        callNos << employees.text(QStringLiteral("CALLNOTRIM"));
    }
    EXPECT_EQ(perNos, (QStringList{QStringLiteral("300"), QStringLiteral("100"), QStringLiteral("200")}));
    // CALLNOTRIM gives the call numbers without the leading blank.
    EXPECT_EQ(callNos, (QStringList{QStringLiteral("C3"), QStringLiteral("A1"), QStringLiteral("B2")}));
}

// Runs every test once per engine in allEngines, each named through engineParamName.
INSTANTIATE_TEST_SUITE_P(Engines, MastCfgModuleTest, ::testing::ValuesIn(allEngines()), engineParamName);

} // namespace
} // namespace ek::test
