/*
 * Tests the module's next-number, server-key and division services against three agencies. PD is
 * primary and has a key, SO has a key, and FD has neither a key nor the primary flag. The module
 * is created only after these rows exist. A ScriptedPrompter with no expectation is in scope where
 * the test expects no message, and one with an expectError call checks the exact text that is
 * shown.
 */
#include "tests/config/MastCfgFixture.h"

#include "db/Error.h"
#include "tests/support/ScriptedPrompter.h"

#include <QDate>
#include <QGuiApplication>

namespace ek::test {
namespace {

class MastCfgServicesTest : public MastCfgFixture
{
protected:
    void SetUp() override
    {
        MastCfgFixture::SetUp();
        // The base SetUp may have skipped for an unavailable engine. Returning here avoids writing
        // through connections that were never made.
        if (IsSkipped())
            return;
        addAgency({.abbrev = QStringLiteral("PD"), .primary = true, .name = QStringLiteral("Police"),
                   .serverKey = QStringLiteral("PDkey000000000000000AB")});
        addAgency({.abbrev = QStringLiteral("SO"), .name = QStringLiteral("Sheriff"),
                   .serverKey = QStringLiteral("SOkey000000000000000CD")});
        addAgency({.abbrev = QStringLiteral("FD"), .name = QStringLiteral("Fire")});
        createModule();
    }
    // Two digits, zero-padded, so a year ending in 07 gives "07" and not "7".
    static QString yearDigits() { return QStringLiteral("%1").arg(QDate::currentDate().year() % 100, 2, 10, QLatin1Char('0')); }
};

TEST_P(MastCfgServicesTest, NextNumbersCountUpPerTypeAndAgency)
{
    ScriptedPrompter noPrompts;
    const QString yy = yearDigits();
    // Numbers are agency, year digits, type and a six-digit counter. Counters are separate per
    // type and agency: SO's EVP goes 1 then 2, SO's OFF starts at 1, and the call without an
    // agency uses PD and starts at 1.
    EXPECT_EQ(module->getNextNumber(QStringLiteral("EVP"), QStringLiteral("SO")), QStringLiteral("SO") + yy + QStringLiteral("EVP000001"));
    EXPECT_EQ(module->getNextNumber(QStringLiteral("EVP"), QStringLiteral("SO")), QStringLiteral("SO") + yy + QStringLiteral("EVP000002"));
    EXPECT_EQ(module->getNextNumber(QStringLiteral("OFF"), QStringLiteral("SO")), QStringLiteral("SO") + yy + QStringLiteral("OFF000001"));
    // Without an agency the number is the workstation's agency's.
    EXPECT_EQ(module->getNextNumber(QStringLiteral("EVP")), QStringLiteral("PD") + yy + QStringLiteral("EVP000001"));
}

TEST_P(MastCfgServicesTest, ARefusalIsShownWithItsCodeAndGivesTheFailureValue)
{
    // The display name appears in the message, so it must be set before the call.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Exhibit Keeper"));
    // The server key in the message is the ini file's key, not SO's key from CFGAGNCY. Code and
    // Description are the ones wdsp_GetNextNumber reports for the bad type.
    const QString expected = QStringLiteral(
        "Could not obtain next number for Exhibit Keeper.  \r\n"
        "Please contact your administrator with the following information:  \r\n"
        "Error returned by wdsp_GetNextNumber.  \r\n"
        "Code: 1\r\n"
        "Description: Invalid number type 'X1': three letters expected.\r\n"
        "Number Type: X1\r\n"
        "Agency: SO\r\n"
        "Server Key: SrvKey0123456789abcdef");
    ScriptedPrompter script;
    script.expectError(expected);
    // scriptDone confirms that the one expected error was actually shown.
    EXPECT_EQ(module->getNextNumber(QStringLiteral("X1"), QStringLiteral("SO")), QStringLiteral("ERRORERRORERROR"));
    EXPECT_TRUE(script.scriptDone());
}

TEST_P(MastCfgServicesTest, AFailureGivesTheFailureValueWithoutAMessage)
{
    ScriptedPrompter noPrompts;
    // Dropping the table makes the call fail. The test expects only the failure value, with no
    // prompt.
    cfg->executeNonQuery(QStringLiteral("DROP TABLE NextNumbers"));
    EXPECT_EQ(module->getNextNumber(QStringLiteral("EVP"), QStringLiteral("SO")), MastCfgModule::nextNumberFailure);
}

TEST_P(MastCfgServicesTest, NoNumberWithoutAKnownAgency)
{
    ScriptedPrompter noPrompts;
    // "ZZ" has no CFGAGNCY row. No number is produced, and the COUNT check shows that no counter
    // row was created for it.
    module->setUserPrimaryAgencyProvider([] { return QStringLiteral("ZZ"); });
    EXPECT_EQ(module->getNextNumber(QStringLiteral("EVP")), MastCfgModule::nextNumberFailure);
    EXPECT_EQ(cfg->scalar(QStringLiteral("SELECT COUNT(*) FROM NextNumbers")).toInt(), 0);
}

TEST_P(MastCfgServicesTest, ServerKeysOfAgencies)
{
    EXPECT_EQ(module->getServerKey(QStringLiteral("SO")), QStringLiteral("SOkey000000000000000CD"));
    // Without an argument, the primary agency's key is returned.
    EXPECT_EQ(module->getServerKey(), QStringLiteral("PDkey000000000000000AB"));
    // FD's ServerKey is NULL, which comes back as an empty QString rather than an error.
    EXPECT_EQ(module->getServerKey(QStringLiteral("FD")), QString()) << "an agency without a key";
}

TEST_P(MastCfgServicesTest, AnUnknownAgencyHasNoServerKey)
{
    // Texts with quotes are echoed verbatim in the error. The CFGAGNCY count staying at three
    // shows that none of them ran as SQL.
    const char* const unknown[] = {"ZZ", "SO' OR '1'='1", "x'; DROP TABLE CfgAgncy; --"};
    for (const char* abbrev : unknown) {
        SCOPED_TRACE(abbrev);
        try {
            module->getServerKey(QString::fromUtf8(abbrev));
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Agency '%1' does not exist in table CfgAgncy.").arg(QString::fromUtf8(abbrev)));
        }
    }
    EXPECT_EQ(cfg->scalar(QStringLiteral("SELECT COUNT(*) FROM CFGAGNCY")).toInt(), 3);
}

TEST_P(MastCfgServicesTest, NoPrimaryAgencyGivesAnEmptyServerKey)
{
    // With no primary agency, the result is an empty key, unlike an unknown agency, which raises
    // an error.
    cfg->executeNonQuery(QStringLiteral("UPDATE CFGAGNCY SET [PRIMARY] = 0"));
    EXPECT_EQ(module->getServerKey(), QString());
}

TEST_P(MastCfgServicesTest, EmployeeDivisions)
{
    // Divisions are looked up by key in CFGDivisions. Employee 200 has a NULL division, 300 names
    // a missing key, 999 does not exist, and the last argument is a quoted text; all of these give
    // an empty string.
    cfg->executeNonQuery(QStringLiteral("INSERT INTO CFGDivisions (UNIQUEKEY, DIVISION) VALUES ('div-1', 'Patrol')"));
    addEmployee(QStringLiteral("100"), QStringLiteral("SMITH, JOHN"), QStringLiteral("A1"), QStringLiteral("div-1"));
    addEmployee(QStringLiteral("200"), QStringLiteral("JONES, MARY"), QStringLiteral("A2"));
    addEmployee(QStringLiteral("300"), QStringLiteral("BROWN, AL"), QStringLiteral("A3"), QStringLiteral("div-gone"));
    EXPECT_EQ(module->getEmployeeDivision(QStringLiteral("100")), QStringLiteral("Patrol"));
    EXPECT_EQ(module->getEmployeeDivision(QStringLiteral("200")), QString());
    EXPECT_EQ(module->getEmployeeDivision(QStringLiteral("300")), QString());
    EXPECT_EQ(module->getEmployeeDivision(QStringLiteral("999")), QString());
    EXPECT_EQ(module->getEmployeeDivision(QStringLiteral("100' OR '1'='1")), QString());
}

INSTANTIATE_TEST_SUITE_P(Engines, MastCfgServicesTest, ::testing::ValuesIn(allEngines()), engineParamName);

} // namespace
} // namespace ek::test
