#include "db/Error.h"
#include "db/PasswordHash.h"
#include "db/UniqueKey.h"
#include "db/WdSqlDatabase.h"
#include "tests/support/Printers.h"
#include "tools/SampleRandom.h"
#include "tools/SuiteCreation.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ek;
using namespace ek::tools;

namespace {

struct KeyCase
{
    const char* name;
    std::uint64_t high;
    std::uint64_t low;
};

void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.name;
}

class KeyFromBitsTest : public ::testing::TestWithParam<KeyCase>
{
};

} // namespace

// Sample rows carry keys of exactly the suite's form: the key routine's text of the same 128 bits.
TEST_P(KeyFromBitsTest, MatchesTheKeyRoutine)
{
    const KeyCase& c = GetParam();
    const QString hex = QStringLiteral("%1%2").arg(c.high, 16, 16, QLatin1Char('0')).arg(c.low, 16, 16, QLatin1Char('0')).toUpper();
    EXPECT_EQ(keyFromBits(c.high, c.low), hexToKey(hex));
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyFromBitsTest,
                         ::testing::Values(KeyCase{"Zero", 0, 0}, KeyCase{"AllOnes", ~0ULL, ~0ULL},
                                           KeyCase{"Mixed", 0x0123456789ABCDEFULL, 0xFEDCBA9876543210ULL},
                                           KeyCase{"LowOnly", 0, 0xFFFULL}, KeyCase{"HighBit", 1ULL << 63, 1}),
                         [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST(KeySequenceTest, KeysHaveTheSuiteFormAndRise)
{
    KeySequence keys;
    QString previous;
    for (int i = 0; i < 1000; ++i) {
        const QString key = keys.next();
        ASSERT_EQ(key.size(), 22);
        EXPECT_TRUE(key[0] >= QLatin1Char('0') && key[0] <= QLatin1Char('3'));
        for (QChar c : key)
            EXPECT_TRUE(keyAlphabet().contains(c));
        EXPECT_GT(key, previous);
        previous = key;
    }
    KeySequence later;
    EXPECT_NE(later.next(), keys.next());
}

TEST(DemoSuiteTest, AFailureHalfWayLeavesNothingBehind)
{
    setPasswordHashLimits(PasswordHashLimits::minimum());
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("suite"));
    DemoOptions options;
    options.items = 50;
    options.password = QStringLiteral("Demo2024pw");
    // The databases exist and hold data when the failure comes.
    options.progress = [](qint64, qint64) { throw Error(QStringLiteral("disk full")); };
    EXPECT_THROW(createDemoSuite(folder, false, options), Error);
    setPasswordHashLimits(PasswordHashLimits::interactive());
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(QDir(dir.path()).isEmpty()) << QDir(dir.path()).entryList().join(QLatin1Char(' ')).toStdString();
}

TEST(DemoSuiteTest, SameSeedGivesTheSameData)
{
    setPasswordHashLimits(PasswordHashLimits::minimum());
    DemoOptions options;
    options.items = 300;
    options.seed = 42;
    options.today = QDate(2024, 6, 30);
    options.password = QStringLiteral("Demo2024pw");
    const auto itemsOf = [&](const QString& folder) {
        const DemoSuiteResult suite = createDemoSuite(folder, false, options);
        WdSqlDatabase db;
        db.setConnectionString(QStringLiteral("Provider=SQLite;Data Source=") + suite.folder + QStringLiteral("/data/Evidence.db"));
        db.open();
        QStringList rows;
        QSqlQuery q = db.exec(QStringLiteral("SELECT EVPNO, OFFENSENO, DESCRIPT, BRAND, ENTERD, CUSTODY, ARCHIVE, LOCNO FROM EVP_PRP ORDER BY EVPNO"));
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < 8; ++i)
                values << q.value(i).toString();
            rows << values.join(QLatin1Char('|'));
        }
        return rows;
    };
    QTemporaryDir dir;
    const QStringList first = itemsOf(dir.filePath(QStringLiteral("one")));
    const QStringList second = itemsOf(dir.filePath(QStringLiteral("two")));
    setPasswordHashLimits(PasswordHashLimits::interactive());
    ASSERT_EQ(first.size(), 300);
    EXPECT_EQ(first, second);
    EXPECT_TRUE(first.first().startsWith(QLatin1String("EPD")) || first.first().startsWith(QLatin1String("HCSO"))
                || first.first().startsWith(QLatin1String("HPD")) || first.first().startsWith(QLatin1String("MPD")));
    for (const QString& row : first)
        EXPECT_LE(row.section(QLatin1Char('|'), 4).left(10), QStringLiteral("2024-06-30")) << "nothing is entered after today";
}
