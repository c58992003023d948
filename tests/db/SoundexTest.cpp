// Sound-alike codes: the program's own routine, and the SOUNDEX function both engines answer, which
// must agree so that a sound-alike search finds the same rows everywhere.
#include "db/Soundex.h"
#include "db/WdSqlDatabase.h"
#include "tests/support/TestDatabases.h"

#include <gtest/gtest.h>

using namespace ek;
using namespace ek::test;

namespace {

// Pairs an input text with the code the program's soundex routine must return for it. An empty
// expected code marks input that gives no code at all, as for the empty string and "1234", which
// has no letters.
struct Code
{
    const char* text;
    const char* code;
};

// Both tests read this one table, so each entry is checked against the program's routine and
// against every engine's SOUNDEX. Non-letters before the first letter are skipped, so "  42 Jones"
// gives J520 just as "Jones" would.
const Code codes[] = {
    {"Robert", "R163"},   {"Rupert", "R163"},   {"Rubin", "R150"},     {"Ashcraft", "A226"},
    {"Tymczak", "T522"},  {"Pfister", "P236"},  {"Lee", "L000"},       {"smith", "S530"},
    {"SMYTHE", "S530"},   {"O'Brien", "O165"},  {"  42 Jones", "J520"}, {"Gutierrez", "G362"},
    {"Jackson", "J250"},  {"A", "A000"},        {"", ""},              {"1234", ""},
    {"Müller", "M460"},   {"Washington", "W252"},
};

TEST(Soundex, CodesNames)
{
    // The streamed text names the failing input, since the loop makes every entry share a single
    // test.
    for (const Code& c : codes)
        EXPECT_EQ(soundex(QString::fromUtf8(c.text)), QString::fromUtf8(c.code)) << c.text;
}

class SoundexEngine : public ::testing::TestWithParam<Engine>
{
protected:
    // Each instance runs only when the test support finds its engine available.
    void SetUp() override { EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam()); }
};

TEST_P(SoundexEngine, AgreesWithTheProgram)
{
    TestDatabases dbs(GetParam(), {QStringLiteral("Evidence")});
    auto db = dbs.connect(QStringLiteral("Evidence"));
    for (const Code& c : codes) {
        const QString text = QString::fromUtf8(c.text);
        // The text is bound as a parameter rather than pasted into the statement, so the quote in
        // O'Brien reaches SOUNDEX as data.
        const QVariant answer = db->scalar(QStringLiteral("SELECT SOUNDEX(:T)"), {{QStringLiteral("T"), text}});
        EXPECT_EQ(answer.toString(), soundex(text)) << c.text;
    }
    // A NULL argument must come back NULL rather than as an empty code.
    EXPECT_TRUE(db->scalar(QStringLiteral("SELECT SOUNDEX(NULL)")).isNull());
}

INSTANTIATE_TEST_SUITE_P(Engines, SoundexEngine, ::testing::ValuesIn(allEngines()), engineParamName);

} // namespace
