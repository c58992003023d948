// The name-index data module against real engines: the person by number, its calculated columns,
// and the person search with what users type, hostile text included.
#include "db/WdMSQuery.h"
#include "offense/NameIndexModule.h"
#include "search/FilterTypes.h"
#include "tests/offense/NameIndexFixture.h"

#include <QStringList>

using namespace ek;
using namespace ek::test;

namespace {

// Collects the numbers (ECSOID) of the current search's rows in their returned order.
QStringList numbersFound(NameIndexModule& module)
{
    QStringList found;
    WdMSQuery& q = module.qryMNISearch();
    for (int row = 0; row < q.recordCount(); ++row)
        found << q.valueAt(row, q.fieldIndex(QStringLiteral("ECSOID"))).toString();
    return found;
}

using NameIndexModuleTest = NameIndexEngineTest;

} // namespace

TEST_P(NameIndexModuleTest, TheSearchMatchesTypedPrefixesAndTheWholeBirthDate)
{
    // The expected lists follow the search's order, which these rows show as last name ignoring
    // case, then first name (BRAVO, doe, O'BRIEN, PERCENT, SMITH JANE, SMITH JOHN, SMYTHE,
    // UNDERSCORE, XRAY).
    const struct
    {
        const char* label;
        NameIndexSearch criteria;
        QStringList expected;
    } cases[] = {
        {"nothing typed shows the index by name",
         {},
         {"AB1", "M300", "M200", "A%1", "M101", "M100", "M102", "A_1", "AXY1"}},
        {"whole last name", {.lastName = "SMITH"}, {"M101", "M100"}},
        {"last name prefix, any letter case", {.lastName = "sm"}, {"M101", "M100", "M102"}},
        {"longer than any last name", {.lastName = "SMITHE"}, {}},
        {"first name prefix finds lower-case names", {.firstName = "JA"}, {"M300", "M101"}},
        {"last and first name together", {.lastName = "SMITH", .firstName = "jo"}, {"M100"}},
        {"MNI number prefix", {.mniNo = "M1"}, {"M101", "M100", "M102"}},
        {"MNI number prefix A", {.mniNo = "a"}, {"AB1", "A%1", "A_1", "AXY1"}},
        {"an underscore matches only itself", {.mniNo = "A_"}, {"A_1"}},
        {"a percent sign matches only itself", {.mniNo = "A%"}, {"A%1"}},
        {"birth date", {.birthDate = QDate(1980, 5, 1)}, {"M100", "M102"}},
        {"birth date and last name", {.lastName = "SMY", .birthDate = QDate(1980, 5, 1)}, {"M102"}},
        {"birth date nobody has", {.birthDate = QDate(1980, 5, 2)}, {}},
        {"quote in a name", {.lastName = "O'B"}, {"M200"}},
        {"SQL is just text", {.lastName = "' OR '1'='1"}, {}},
        {"statement is just text", {.lastName = "X'; DROP TABLE MNI; --"}, {}},
        {"escape character", {.lastName = "!"}, {}},
        {"backslash", {.lastName = "\\"}, {}},
        {"wildcard alone matches no name", {.lastName = "%"}, {}},
        {"blanks around typed text", {.lastName = "  SMYTHE "}, {"M102"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        module->search(c.criteria);
        EXPECT_EQ(numbersFound(*module), c.expected);
        // Each set of results is smaller than one page, so no case may report a cut search.
        EXPECT_FALSE(module->searchWasCut());
    }
    // The count is unchanged, so the quoted or statement-like text above ran only as search
    // values.
    EXPECT_EQ(data->personCount(), NameIndexDatabase::persons);
}

TEST_P(NameIndexModuleTest, TextNoSearchCanUseIsRefusedWithAClearMessage)
{
    const struct
    {
        const char* label;
        NameIndexSearch criteria;
        const char* message;
    } cases[] = {
        {"tab", {.lastName = "SM\tITH"}, "The value of Last Name contains a control character."},
        {"control character", {.firstName = QString(QChar(1))}, "The value of First Name contains a control character."},
        {"line break", {.mniNo = "M1\nM2"}, "The value of MNI Number contains a control character."},
        {"5,000 characters", {.lastName = QString(5000, QLatin1Char('A'))},
         "The value of Last Name is longer than 1000 characters."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A valid search first leaves rows in place, so the check after the refusal shows that a
        // refused search clears them rather than leaving the earlier ones.
        module->search({.lastName = "SMITH"});
        try {
            module->search(c.criteria);
            ADD_FAILURE() << "the search ran";
        } catch (const FilterInputError& e) {
            EXPECT_EQ(e.message(), QString::fromLatin1(c.message));
        }
        EXPECT_FALSE(module->qryMNISearch().isActive()) << "no rows of an earlier search stay";
    }
    EXPECT_EQ(data->personCount(), NameIndexDatabase::persons);
}

TEST_P(NameIndexModuleTest, TheSearchShowsOnlyTheFirstPage)
{
    // Adds persons P0000 upward, named PAGE0000 upward, so number and name order agree and the
    // first page starts at P0000.
    for (int i = 0; i < NameIndexModule::searchPageSize + 5; ++i)
        data->add(QStringLiteral("P%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("PAGE%1").arg(i, 4, 10, QLatin1Char('0')),
                  QStringLiteral("PAUL"), {}, {}, {});
    module->search({.lastName = "PAGE"});
    EXPECT_EQ(module->qryMNISearch().recordCount(), NameIndexModule::searchPageSize);
    EXPECT_TRUE(module->searchWasCut());
    EXPECT_EQ(numbersFound(*module).first(), QStringLiteral("P0000"));
    // PAGE01 matches PAGE0100 through PAGE0199, exactly 100 rows; all of them exist only when
    // searchPageSize + 5 rows reach index 199, that is with a page size of at least 195.
    module->search({.lastName = "PAGE01"});
    EXPECT_EQ(module->qryMNISearch().recordCount(), 100);
    EXPECT_FALSE(module->searchWasCut());
}

TEST_P(NameIndexModuleTest, ThePersonIsReadByItsWholeNumber)
{
    const struct
    {
        const char* typed;
        const char* found; // nullptr: nobody
    } cases[] = {
        {"A_1", "A_1"}, {"A%1", "A%1"}, {"A_", nullptr}, {"A%", nullptr}, {"%", nullptr},
        {"M1__", nullptr}, {" M100 ", "M100"}, {"m100", "M100"}, {"", nullptr}, {"' OR '1'='1", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // After a failed open, tblMNI holds no row and person() has an empty number, so nothing
        // from the previous case remains.
        EXPECT_EQ(module->openPerson(QString::fromLatin1(c.typed)), c.found != nullptr);
        EXPECT_EQ(module->tblMNI().recordCount(), c.found ? 1 : 0);
        EXPECT_EQ(module->person().mniNo, c.found ? QString::fromLatin1(c.found) : QString());
    }
}

TEST_P(NameIndexModuleTest, ThePersonCarriesNameAgeAndJuvenileFlag)
{
    const struct
    {
        const char* mniNo;
        const char* name;
        QVariant age;
        bool juvenile;
    } cases[] = {
        {"M100", "SMITH , JOHN ALLEN", 46, false},           // no title: the blank after the last name stays
        {"M101", "SMITH JR, JANE ", 13, true},               // a day short of 14
        {"M200", "O'BRIEN , PAT ", QVariant(), false},       // no birth date: no age, not juvenile
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mniNo);
        ASSERT_TRUE(module->openPerson(QString::fromLatin1(c.mniNo)));
        const WdMSQuery& person = module->tblMNI();
        EXPECT_EQ(person.value(QStringLiteral("Name")).toString(), QString::fromLatin1(c.name));
        EXPECT_EQ(person.isNull(QStringLiteral("CalcAge")), c.age.isNull());
        if (!c.age.isNull()) {
            EXPECT_EQ(person.integer(QStringLiteral("CalcAge")), c.age.toInt());
        }
        EXPECT_EQ(person.boolean(QStringLiteral("Juv")), c.juvenile);
    }
    ASSERT_TRUE(module->openPerson(QStringLiteral("M100")));
    // person() returns the separate stored parts, not the combined Name column.
    const NameIndexPerson p = module->person();
    EXPECT_EQ(p.lastName, QStringLiteral("SMITH"));
    EXPECT_EQ(p.firstName, QStringLiteral("JOHN"));
    EXPECT_EQ(p.middleName, QStringLiteral("ALLEN"));
    EXPECT_EQ(p.birthDate, QDate(1980, 5, 1));
    EXPECT_EQ(p.race, QStringLiteral("W"));
    EXPECT_EQ(p.sex, QStringLiteral("M"));
}

INSTANTIATE_TEST_SUITE_P(Engines, NameIndexModuleTest, ::testing::ValuesIn(allEngines()), engineParamName);
