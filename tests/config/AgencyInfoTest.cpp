/*
 * Tests MastCfgModule's agency lookup against a CFGAGNCY table holding two agencies, once for each
 * database engine. getAgencyInfo matches a column key regardless of case. It answers from the
 * user's primary agency when one is provided, and otherwise from the agency flagged primary; an
 * unknown key or an agency without a row gives XXXX. The lookup sees table changes at the next
 * call and gives XXXX without prompting when the table or connection is gone. On a mobile terminal
 * with overridden settings it prefers the agency from the ini file.
 */
#include "tests/config/MastCfgFixture.h"

#include "tests/support/ScriptedPrompter.h"

namespace ek::test {
namespace {

struct KeyCase
{
    const char* key;
    const char* expected;
};

// Two agencies: PD is flagged primary, SO is not. Every column of PD is filled from its abbreviation.
const KeyCase primaryAgencyKeys[] = {
    {"NAME", "Police Department"},
    {"name", "Police Department"},
    {"ABBREV", "PD"},
    {"ORGCOUNTY", "County-PD"},
    {"ORGSTATE", "State-PD"},
    {"ORG_STATEA", "PD"},
    {"BOSS", "Head-PD"},
    {"Boss_Title", "Title-PD"},
    {"STREET", "Street-PD"},
    {"CITY", "City-PD"},
    {"STATE", "PD"},
    {"ZIP", "Zip-PD"},
    {"MSTREET", "MStreet-PD"},
    {"MCITY", "MCity-PD"},
    {"MSTATE", "PD"},
    {"MZIP", "MZip-PD"},
    {"PHONE", "Phone-PD"},
    {"ORI", "ORI000PD"},
    {"UNIQUEKEY", "agency-PD"},
    {"POPULATION", "123456"},
    {"FAX", "XXXX"},
    {"", "XXXX"},
};

class AgencyInfoTest : public MastCfgFixture
{
protected:
    void SetUp() override
    {
        MastCfgFixture::SetUp();
        // A skipped engine has no database, so no rows are added.
        if (IsSkipped())
            return;
        addAgency({.abbrev = QStringLiteral("SO"), .name = QStringLiteral("Sheriff's Office"), .population = 900});
        // PD is added after SO, so PD answering shows that the primary flag, not the first row,
        // decides.
        addAgency({.abbrev = QStringLiteral("PD"), .primary = true, .name = QStringLiteral("Police Department"),
                   .population = 123456, .ori = QStringLiteral("ORI000PD")});
        fillAgencyAddress(QStringLiteral("PD"));
    }
    void setUserAgency(const QString& abbrev)
    {
        // The provider is asked at each lookup, so changing it between calls takes effect on the
        // next one.
        module->setUserPrimaryAgencyProvider([abbrev] { return abbrev; });
    }
};

TEST_P(AgencyInfoTest, EveryKeyOfThePrimaryAgency)
{
    MastCfgModule& cfgModule = createModule();
    for (const KeyCase& c : primaryAgencyKeys) {
        SCOPED_TRACE(c.key);
        // Keys match regardless of case; FAX and the empty key are not columns, so they give XXXX.
        EXPECT_EQ(cfgModule.getAgencyInfo(QString::fromUtf8(c.key)), QString::fromUtf8(c.expected));
    }
    EXPECT_EQ(cfgModule.getAgencyName(), QStringLiteral("Police Department"));
    EXPECT_EQ(cfgModule.agencyName(), QStringLiteral("Police Department"));
}

TEST_P(AgencyInfoTest, TheUsersPrimaryAgencyComesFirst)
{
    createModule();
    // The padded abbreviation still finds SO, so surrounding blanks are removed before the lookup.
    setUserAgency(QStringLiteral(" SO "));
    EXPECT_EQ(module->getAgencyInfo(QStringLiteral("ABBREV")), QStringLiteral("SO"));
    EXPECT_EQ(module->getAgencyInfo(QStringLiteral("NAME")), QStringLiteral("Sheriff's Office"));
    EXPECT_EQ(module->getAgencyInfo(QStringLiteral("POPULATION")), QStringLiteral("900"));
    // An empty provider result falls back to the agency flagged primary.
    setUserAgency(QString());
    EXPECT_EQ(module->getAgencyInfo(QStringLiteral("ABBREV")), QStringLiteral("PD"));
}

TEST_P(AgencyInfoTest, AnEmptyColumnIsEmptyText)
{
    createModule();
    setUserAgency(QStringLiteral("SO"));
    // SO has no ORI or city, and an unfilled column comes back as empty text rather than XXXX.
    EXPECT_EQ(module->getAgencyInfo(QStringLiteral("ORI")), QString());
    EXPECT_EQ(module->getAgencyInfo(QStringLiteral("CITY")), QString());
}

struct UnknownAgencyCase
{
    const char* label;
    const char* userAgency;
};
// The abbreviation is a bound value: text that would change a statement only names no agency.
const UnknownAgencyCase unknownAgencies[] = {
    {"NoSuchAgency", "ZZ"},
    {"QuoteInjection", "PD' OR '1'='1"},
    {"CommentInjection", "PD'--"},
    {"Statement", "'; DELETE FROM CFGAGNCY; --"},
};

TEST_P(AgencyInfoTest, AnAgencyWithoutRowGivesXXXXForEveryKey)
{
    createModule();
    for (const UnknownAgencyCase& c : unknownAgencies) {
        SCOPED_TRACE(c.label);
        setUserAgency(QString::fromUtf8(c.userAgency));
        for (const KeyCase& k : primaryAgencyKeys)
            EXPECT_EQ(module->getAgencyInfo(QString::fromUtf8(k.key)), QStringLiteral("XXXX")) << k.key;
    }
    // Still two rows, so none of the abbreviations altered the table.
    EXPECT_EQ(cfg->scalar(QStringLiteral("SELECT COUNT(*) FROM CFGAGNCY")).toInt(), 2);
}

TEST_P(AgencyInfoTest, ChangesShowOnTheNextLookup)
{
    createModule();
    EXPECT_EQ(module->getAgencyInfo(QStringLiteral("NAME")), QStringLiteral("Police Department"));
    cfg->executeNonQuery(QStringLiteral("UPDATE CFGAGNCY SET ORG = 'City Police' WHERE ORG_ABBREV = 'PD'"));
    EXPECT_EQ(module->getAgencyInfo(QStringLiteral("NAME")), QStringLiteral("City Police"));
    cfg->executeNonQuery(QStringLiteral("UPDATE CFGAGNCY SET [PRIMARY] = 0"));
    // With no agency flagged primary and no user agency, the lookup gives XXXX.
    EXPECT_EQ(module->getAgencyInfo(QStringLiteral("NAME")), QStringLiteral("XXXX"));
}

TEST_P(AgencyInfoTest, AnUnreadableDatabaseGivesXXXXWithoutAMessage)
{
    // The prompter expects no messages, so the failing lookups must not prompt.
    ScriptedPrompter noPrompts;
    createModule();
    cfg->executeNonQuery(QStringLiteral("DROP TABLE CFGAGNCY"));
    EXPECT_EQ(module->getAgencyInfo(QStringLiteral("NAME")), QStringLiteral("XXXX"));
    cfg->executeNonQuery(QStringLiteral("DELETE FROM ConnectLib"));
    // A module whose configuration info has no connection also answers XXXX.
    MastCfgModule unconnected(std::make_unique<WdConfigInfo>(nullptr, false));
    EXPECT_EQ(unconnected.getAgencyInfo(QStringLiteral("NAME")), QStringLiteral("XXXX"));
}

TEST_P(AgencyInfoTest, AMobileTerminalTakesTheAgencyOfItsIniFile)
{
    createModule(QStringLiteral("[USER_DATA]\nAgency=SO\n"));
    setUserAgency(QStringLiteral("PD"));
    // Without the mobile settings the user's agency wins over the ini file's.
    EXPECT_EQ(module->getAgencyInfo(QStringLiteral("ABBREV")), QStringLiteral("PD")) << "not a mobile terminal";

    module->configInfo()->setOverrideSettings(true);
    module->configInfo()->setIsMobile(true);
    // Once both flags are set, the ini file's agency replaces the user's, even while the user
    // names PD.
    EXPECT_EQ(module->getAgencyInfo(QStringLiteral("ABBREV")), QStringLiteral("SO"));
    setUserAgency(QString());
    EXPECT_EQ(module->getAgencyInfo(QStringLiteral("NAME")), QStringLiteral("Sheriff's Office"));
}

TEST_P(AgencyInfoTest, AMobileTerminalWithoutIniAgencyTakesTheUsers)
{
    createModule(QStringLiteral("[USER_DATA]\nAgency=\n"));
    module->configInfo()->setOverrideSettings(true);
    module->configInfo()->setIsMobile(true);
    // An empty Agency entry falls back to the usual order: the primary agency, then the user's
    // once one is provided.
    EXPECT_EQ(module->getAgencyInfo(QStringLiteral("ABBREV")), QStringLiteral("PD"));
    setUserAgency(QStringLiteral("SO"));
    EXPECT_EQ(module->getAgencyInfo(QStringLiteral("ABBREV")), QStringLiteral("SO"));
}

INSTANTIATE_TEST_SUITE_P(Engines, AgencyInfoTest, ::testing::ValuesIn(allEngines()), engineParamName);

} // namespace
} // namespace ek::test
