/*
 * Tests the module's shared settings in SHAREDINI, one row per group and id. Writes read back
 * exactly, and a second write updates the same row and keeps its 22-character key. Missing
 * settings give the caller's default. Integers and booleans are parsed from the stored text, with
 * a default fallback or an error. A failed write is reported through a prompt and not thrown,
 * while reads let database errors through. The helpers bypass the module and use the fixture's
 * configuration connection directly.
 */
#include "tests/config/MastCfgFixture.h"

#include "db/Error.h"
#include "tests/support/ScriptedPrompter.h"

namespace ek::test {
namespace {

class SharedIniTest : public MastCfgFixture
{
protected:
    void SetUp() override
    {
        MastCfgFixture::SetUp();
        if (!IsSkipped())
            createModule();
    }
    // Counts rows for the exact group and id, both bound as parameters, so quotes in them need no
    // escaping.
    int rowCount(const QString& group, const QString& id)
    {
        return cfg->scalar(QStringLiteral("SELECT COUNT(*) FROM SHAREDINI WHERE VariableGroup = :G AND VariableId = :I"),
                           {{QStringLiteral("G"), group}, {QStringLiteral("I"), id}})
            .toInt();
    }
    // Writes a raw text row for parsing tests. The key is "k-" + group + id, for example
    // "k-GrpInt0", so each call in a test uses its own id to keep the keys distinct.
    void store(const QString& group, const QString& id, const QString& value)
    {
        cfg->executeNonQuery(QStringLiteral("INSERT INTO SHAREDINI (VariableGroup, VariableId, VariableValue, UniqueKey) "
                                            "VALUES (:G, :I, :V, :K)"),
                             {{QStringLiteral("G"), group},
                              {QStringLiteral("I"), id},
                              {QStringLiteral("V"), value},
                              {QStringLiteral("K"), QStringLiteral("k-") + group + id}});
    }
};

// One round-trip case. Its texts are UTF-8 C strings, converted with QString::fromUtf8, and the
// label names the case in the trace.
struct RoundTripCase
{
    const char* label;
    const char* group;
    const char* id;
    const char* value;
};

// Values, groups and ids are bound: quotes, comment marks and statements are stored as text.
const RoundTripCase roundTrips[] = {
    {"Plain", "Evidence", "LabelPrinter", "Zebra 1"},
    {"Quotes", "O'Brien's", "it's", "a 'quoted' value"},
    {"Statement", "x'; DROP TABLE SHAREDINI; --", "id", "'); DELETE FROM CFGAGNCY; --"},
    {"Colon", "Grp", ":VariableId", ":VariableValue"},
    {"Blanks", "Grp", "Blanks", "  surrounded by blanks  "},
    {"Unicode", "Gr\xc3\xbcppe", "Schl\xc3\xbc" "ssel", "\xe2\x9c\x93 \xc3\xa9t\xc3\xa9"},
    {"Empty", "Grp", "Empty", ""},
};

TEST_P(SharedIniTest, WritesAndReadsBackExactly)
{
    ScriptedPrompter noPrompts;
    for (const RoundTripCase& c : roundTrips) {
        SCOPED_TRACE(c.label);
        const QString group = QString::fromUtf8(c.group);
        const QString id = QString::fromUtf8(c.id);
        const QString value = QString::fromUtf8(c.value);
        // No two cases share a group and id pair; "Grp" recurs, but always with another id. This
        // is why each case starts out absent.
        EXPECT_FALSE(module->sharedIniCheckIfExist(group, id));
        module->sharedIniWriteString(group, id, value);
        EXPECT_TRUE(module->sharedIniCheckIfExist(group, id));
        // The "default" fallback differs from every stored value, including the empty one. An
        // empty result therefore proves that the row was found and read.
        EXPECT_EQ(module->sharedIniReadString(group, id, QStringLiteral("default")), value);
        EXPECT_EQ(rowCount(group, id), 1);
    }
    // One row per case in total, so no write touched another case's row.
    EXPECT_EQ(cfg->scalar(QStringLiteral("SELECT COUNT(*) FROM SHAREDINI")).toInt(), int(std::size(roundTrips)));
}

TEST_P(SharedIniTest, WritingAgainUpdatesTheOneRow)
{
    ScriptedPrompter noPrompts;
    module->sharedIniWriteString(QStringLiteral("Grp"), QStringLiteral("Id"), QStringLiteral("first"));
    // Exactly one row exists here, so the scalar reads that row's key.
    const QString key = cfg->scalar(QStringLiteral("SELECT UniqueKey FROM SHAREDINI")).toString();
    EXPECT_EQ(key.size(), 22);
    module->sharedIniWriteString(QStringLiteral("Grp"), QStringLiteral("Id"), QStringLiteral("second"));
    module->sharedIniWriteString(QStringLiteral("Grp"), QStringLiteral("Other"), QStringLiteral("third"));
    EXPECT_EQ(module->sharedIniReadString(QStringLiteral("Grp"), QStringLiteral("Id"), {}), QStringLiteral("second"));
    EXPECT_EQ(module->sharedIniReadString(QStringLiteral("Grp"), QStringLiteral("Other"), {}), QStringLiteral("third"));
    EXPECT_EQ(rowCount(QStringLiteral("Grp"), QStringLiteral("Id")), 1);
    // The key is unchanged after the second write: the row was updated in place, not deleted and
    // inserted again.
    EXPECT_EQ(cfg->scalar(QStringLiteral("SELECT UniqueKey FROM SHAREDINI WHERE VariableId = 'Id'")).toString(), key);
}

TEST_P(SharedIniTest, MissingSettingsGiveTheDefaults)
{
    EXPECT_EQ(module->sharedIniReadString(QStringLiteral("JuvenileAges"), QStringLiteral("S"), QStringLiteral("18")),
              QStringLiteral("18"));
    EXPECT_EQ(module->sharedIniReadInteger(QStringLiteral("JuvenileAges"), QStringLiteral("S"), 18), 18);
    EXPECT_TRUE(module->sharedIniReadBool(QStringLiteral("Grp"), QStringLiteral("Flag"), true));
    EXPECT_FALSE(module->sharedIniReadBool(QStringLiteral("Grp"), QStringLiteral("Flag"), false));
    // The reads above did not create a row.
    EXPECT_FALSE(module->sharedIniCheckIfExist(QStringLiteral("Grp"), QStringLiteral("Flag")));
}

struct IntegerCase
{
    const char* stored;
    int expected; // with the default 7
};

TEST_P(SharedIniTest, IntegersFallBackToTheDefaultWhenNotNumbers)
{
    // Traced cases: " 21 " gives 21, so surrounding blanks are accepted. "12abc" gives the default
    // 7, because a number followed by text is rejected. An empty value also gives 7.
    const IntegerCase cases[] = {{"17", 17}, {"-3", -3}, {" 21 ", 21}, {"abc", 7}, {"12abc", 7}, {"", 7}};
    int n = 0;
    for (const IntegerCase& c : cases) {
        SCOPED_TRACE(c.stored);
        // Ids Int0 to Int5 keep each case in its own row.
        const QString id = QStringLiteral("Int%1").arg(n++);
        store(QStringLiteral("Grp"), id, QString::fromUtf8(c.stored));
        EXPECT_EQ(module->sharedIniReadInteger(QStringLiteral("Grp"), id, 7), c.expected);
    }
}

struct BoolCase
{
    const char* stored;
    bool expected;
};

TEST_P(SharedIniTest, BooleansAreNumbersOrTrueAndFalse)
{
    // Any non-zero number reads as true ("-1", "1", "5"), 0 reads as false, and true and false are
    // accepted in any letter case.
    const BoolCase cases[] = {{"-1", true}, {"0", false}, {"1", true}, {"5", true},
                              {"True", true}, {"false", false}, {"TRUE", true}};
    int n = 0;
    for (const BoolCase& c : cases) {
        SCOPED_TRACE(c.stored);
        const QString id = QStringLiteral("Bool%1").arg(n++);
        store(QStringLiteral("Grp"), id, QString::fromUtf8(c.stored));
        // The default is the opposite of the expected value, so falling back to it would fail the
        // check.
        EXPECT_EQ(module->sharedIniReadBool(QStringLiteral("Grp"), id, !c.expected), c.expected);
    }
}

TEST_P(SharedIniTest, ABooleanThatIsNeitherRaisesButReadsAsText)
{
    // "yes" is neither a number nor true or false. It reads back fine as a string, but the boolean
    // read raises an Error with the message below.
    store(QStringLiteral("Grp"), QStringLiteral("Answer"), QStringLiteral("yes"));
    EXPECT_EQ(module->sharedIniReadString(QStringLiteral("Grp"), QStringLiteral("Answer"), {}), QStringLiteral("yes"));
    try {
        module->sharedIniReadBool(QStringLiteral("Grp"), QStringLiteral("Answer"), true);
        ADD_FAILURE() << "no conversion error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("'yes' is not a valid boolean value"));
    }
}

TEST_P(SharedIniTest, AFailedWriteIsShownAndNotRaised)
{
    // With the table gone, the write cannot succeed.
    cfg->executeNonQuery(QStringLiteral("DROP TABLE SHAREDINI"));
    ScriptedPrompter script;
    // Exactly one error prompt is expected. Its text must end with the procedure name, and the
    // write itself must not throw.
    script.expectError();
    EXPECT_NO_THROW(module->sharedIniWriteString(QStringLiteral("Grp"), QStringLiteral("Id"), QStringLiteral("v")));
    ASSERT_EQ(script.prompts().size(), 1u);
    EXPECT_TRUE(script.prompts()[0].text.endsWith(QLatin1String(" / Procedure : TdtmMastCfg.SharedIniWriteString")))
        << script.prompts()[0].text.toStdString();
    // The read against the dropped table throws instead of showing a prompt.
    EXPECT_THROW(module->sharedIniReadString(QStringLiteral("Grp"), QStringLiteral("Id"), {}), Error)
        << "reads let database errors pass";
}

INSTANTIATE_TEST_SUITE_P(Engines, SharedIniTest, ::testing::ValuesIn(allEngines()), engineParamName);

} // namespace
} // namespace ek::test
