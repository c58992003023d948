// The server routines and helpers that need no database: keys, password hashes, the strength rule,
// full names and the juvenile test.
#include "db/PasswordHash.h"
#include "db/ServerRoutines.h"
#include "db/UniqueKey.h"
#include "tests/support/Printers.h"

#include <QSet>
#include <gtest/gtest.h>
#include <vector>

using namespace ek;

namespace {

// A key is 22 characters from the key alphabet, and its first character is only 0 to 3. The first
// two hex digits hold eight bits, which become two key digits of two and six bits.
bool isKey(const QString& key)
{
    if (key.size() != 22 || key.at(0) < QLatin1Char('0') || key.at(0) > QLatin1Char('3'))
        return false;
    for (const QChar c : key)
        if (!keyAlphabet().contains(c))
            return false;
    return true;
}

} // namespace

// A 32-digit hex value becomes 22 key digits of six bits each. The first two hex digits give two
// key digits, and each later group of three gives two more, so 2 + 10 × 2 = 22. Position 63 of the
// alphabet is '|', so 255 = 3 × 64 + 63 gives "3|" and 4095 = 63 × 64 + 63 gives "||".
TEST(UniqueKey, WorkedValues)
{
    EXPECT_EQ(hexToKey(QString(32, QLatin1Char('0'))), QString(22, QLatin1Char('0')));
    EXPECT_EQ(hexToKey(QString(32, QLatin1Char('F'))), QLatin1Char('3') + QString(21, QLatin1Char('|')));
    EXPECT_EQ(intToKeyDigits(2, 255), QStringLiteral("3|"));
    EXPECT_EQ(intToKeyDigits(2, 4095), QStringLiteral("||"));
    EXPECT_EQ(intToKeyDigits(2, 64), QStringLiteral("10"));
    // The leftmost two digits make the first pair, then groups of three from digit 3 on.
    EXPECT_EQ(hexToKey(QStringLiteral("01") + QStringLiteral("040") + QString(27, QLatin1Char('0'))),
              QStringLiteral("0110") + QString(18, QLatin1Char('0')));
    // A three-digit input gives an empty key rather than a short one.
    EXPECT_EQ(hexToKey(QStringLiteral("ABC")), QString());
}

// The key made from a GUID's bits is the key of its text form, whatever the bits.
TEST(UniqueKey, KeyOfTheBitsIsTheKeyOfTheText)
{
    // The cases are the all-zero and all-one fills, two alternating bit patterns, a counting
    // pattern and 200 random GUIDs.
    std::vector<GuidBytes> guids;
    for (const unsigned char fill : {0x00, 0xFF, 0x5A, 0xA5})
        guids.push_back([fill] {
            GuidBytes g;
            g.fill(fill);
            return g;
        }());
    GuidBytes counting;
    for (std::size_t i = 0; i < counting.size(); ++i)
        counting[i] = static_cast<unsigned char>(i * 17 + 3);
    guids.push_back(counting);
    for (int i = 0; i < 200; ++i)
        guids.push_back(newGuidBytes());
    for (const GuidBytes& guid : guids) {
        const QString text = guidText(guid);
        EXPECT_EQ(uniqueKeyFromGuid(guid), uniqueKeyFromGuid(text)) << text.toStdString();
    }
}

TEST(UniqueKey, HexDigitsOnlyKeepsDigitsAndUpperCases)
{
    // Braces and hyphens are dropped and lower-case hex letters are upper-cased. Letters beyond F
    // are dropped as well, so "xyz-G" leaves nothing.
    EXPECT_EQ(hexDigitsOnly(QStringLiteral("{0a1b2c3d-4e5f-6789-abcd-ef0123456789}")),
              QStringLiteral("0A1B2C3D4E5F6789ABCDEF0123456789"));
    EXPECT_EQ(hexDigitsOnly(QStringLiteral("xyz-G")), QString());
}

// A thousand fresh keys must each pass isKey and all differ. In the 38-character GUID text, "{"
// plus eight digits plus "-" plus four digits plus "-" is 15 characters, so index 15 is the first
// digit of the third group.
TEST(UniqueKey, NewKeysHaveTheirFormAndDiffer)
{
    QSet<QString> seen;
    for (int i = 0; i < 1000; ++i) {
        const QString key = newUniqueKey();
        ASSERT_TRUE(isKey(key)) << key.toStdString();
        seen.insert(key);
    }
    EXPECT_EQ(seen.size(), 1000);
    const QString guid = newGuidText();
    EXPECT_EQ(guid.size(), 38);
    EXPECT_EQ(guid.at(15), QLatin1Char('4')); // version 4
}

TEST(UniqueKey, GetUniqueIdUsesTheGivenGuidOrAFreshOne)
{
    // With a GUID given, the key depends only on its hex digits, so letter case makes no
    // difference. An empty string or the text "NEWID()" yields a new key on each call.
    const QString guid = QStringLiteral("{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}");
    EXPECT_EQ(routines::getUniqueId(guid), QLatin1Char('3') + QString(21, QLatin1Char('|')));
    EXPECT_EQ(routines::getUniqueId(guid), routines::getUniqueId(guid.toLower()));
    EXPECT_TRUE(isKey(routines::getUniqueId(QString())));
    EXPECT_NE(routines::getUniqueId(QStringLiteral("NEWID()")),
              routines::getUniqueId(QStringLiteral("NEWID()")));
}

// Hashing at the minimum cost keeps these tests fast. TearDown puts back the interactive limits
// because the setting outlasts the fixture.
class PasswordHashTest : public ::testing::Test
{
  protected:
    void SetUp() override { setPasswordHashLimits(PasswordHashLimits::minimum()); }
    void TearDown() override { setPasswordHashLimits(PasswordHashLimits::interactive()); }
};

TEST_F(PasswordHashTest, HashIsArgon2idAndVerifies)
{
    // The hash text begins with the argon2id tag and holds no copy of the password. It verifies
    // only for the exact password: a change of letter case or an empty password fails.
    const QString hash = routines::encryptPassword(QStringLiteral("Secret123"));
    EXPECT_TRUE(hash.startsWith(QStringLiteral("$argon2id$"))) << hash.toStdString();
    EXPECT_TRUE(isArgon2idHash(hash));
    EXPECT_FALSE(hash.contains(QStringLiteral("Secret123")));
    EXPECT_TRUE(verifyPassword(hash, QStringLiteral("Secret123")));
    EXPECT_FALSE(verifyPassword(hash, QStringLiteral("secret123")));
    EXPECT_FALSE(verifyPassword(hash, QString()));
    // A fresh salt every time.
    EXPECT_NE(hash, routines::encryptPassword(QStringLiteral("Secret123")));
}

TEST_F(PasswordHashTest, NonAsciiPasswordsVerify)
{
    const QString password = QStringLiteral("Pässwört 1 ✓");
    EXPECT_TRUE(verifyPassword(hashPassword(password), password));
}

TEST_F(PasswordHashTest, MalformedHashesNeverVerify)
{
    // An empty string, plain text, a bare tag, an argon2i string and a run of 500 dollar signs
    // must each be refused without throwing.
    for (const QString& bad :
         {QString(), QStringLiteral("Secret123"), QStringLiteral("$argon2id$"),
          QStringLiteral("$argon2i$v=19$m=8,t=1,p=1$c2FsdHNhbHQ$aGFzaA"), QString(500, QLatin1Char('$'))})
        EXPECT_FALSE(verifyPassword(bad, QStringLiteral("Secret123"))) << bad.toStdString();
}

TEST_F(PasswordHashTest, HashesMadeWithOtherLimitsStillVerify)
{
    // The hash is made at a higher cost and checked after the limits go back to the minimum.
    // Verification therefore must not depend on the limits in force when it runs.
    setPasswordHashLimits(
        {PasswordHashLimits::minimum().opsLimit + 1, PasswordHashLimits::minimum().memLimit * 2});
    const QString hash = hashPassword(QStringLiteral("Secret123"));
    setPasswordHashLimits(PasswordHashLimits::minimum());
    EXPECT_TRUE(verifyPassword(hash, QStringLiteral("Secret123")));
}

struct StrengthCase
{
    const char* label;
    const char* userName;
    const char* password;
    const char* message; // empty: strong enough
};

void PrintTo(const StrengthCase& c, std::ostream* os)
{
    *os << c.label;
}

class PasswordStrength : public ::testing::TestWithParam<StrengthCase>
{
};

TEST_P(PasswordStrength, FollowsTheRule)
{
    const StrengthCase& c = GetParam();
    // The preset text shows that a strong password clears the message rather than leaving it
    // untouched.
    QString message = QStringLiteral("untouched");
    const bool strong = routines::checkPasswordStrength(QString::fromUtf8(c.userName),
                                                        QString::fromUtf8(c.password), &message);
    EXPECT_EQ(strong, *c.message == '\0');
    EXPECT_EQ(message, QString::fromUtf8(c.message));
}

// Length is checked first, so an empty password reports length rather than missing classes. Next
// the password needs at least one letter and one digit, and non-ASCII letters count as letters.
// Last it must not match the user name, ignoring case. A password that merely contains the user
// name passes, and quotes are ordinary characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordStrength,
    ::testing::Values(StrengthCase{"Strong", "jsmith", "Secret123", ""},
                      StrengthCase{"NonAsciiLetters", "jsmith", "Pässwört1", ""},
                      StrengthCase{"Empty", "jsmith", "", "The password must be at least 8 characters long."},
                      StrengthCase{"SevenCharacters", "jsmith", "Secre12",
                                   "The password must be at least 8 characters long."},
                      StrengthCase{"LettersOnly", "jsmith", "Secretpassword",
                                   "The password must contain at least one letter and one digit."},
                      StrengthCase{"DigitsOnly", "jsmith", "12345678",
                                   "The password must contain at least one letter and one digit."},
                      StrengthCase{"SameAsUserName", "jsmith12", "JSMITH12",
                                   "The password must not be the same as the user name."},
                      StrengthCase{"UserNameWithin", "jsmith12", "jsmith123", ""},
                      StrengthCase{"QuotesAreJustCharacters", "jsmith", "' OR 1=1 --", ""}),
    [](const ::testing::TestParamInfo<StrengthCase>& info) { return std::string(info.param.label); });

TEST(PasswordStrengthSettings, LengthAndClassesAreSettings)
{
    // The settings stay in force after the test, so it puts back the defaults at its end. With
    // length 12 and no digit needed, the nine-character "Secret123" fails on length and a
    // letter-only password passes. A digit-only password still fails, now with a message that asks
    // only for a letter.
    routines::RoutineSettings s;
    s.minimumPasswordLength = 12;
    s.passwordNeedsDigit = false;
    routines::setRoutineSettings(s);
    QString message;
    EXPECT_FALSE(routines::checkPasswordStrength(QStringLiteral("u"), QStringLiteral("Secret123"), &message));
    EXPECT_EQ(message, QStringLiteral("The password must be at least 12 characters long."));
    EXPECT_TRUE(
        routines::checkPasswordStrength(QStringLiteral("u"), QStringLiteral("Secretpassword"), &message));
    EXPECT_FALSE(
        routines::checkPasswordStrength(QStringLiteral("u"), QStringLiteral("123456789012"), &message));
    EXPECT_EQ(message, QStringLiteral("The password must contain at least one letter."));
    routines::setRoutineSettings({});
}

struct FullNameCase
{
    const char* first;
    const char* middle;
    const char* last;
    const char* title;
    const char* expected;
};

void PrintTo(const FullNameCase& c, std::ostream* os)
{
    *os << '"' << c.expected << '"';
}

class FullName : public ::testing::TestWithParam<FullNameCase>
{
};

TEST_P(FullName, IsLastTitleCommaFirstMiddle)
{
    const FullNameCase& c = GetParam();
    EXPECT_EQ(routines::makeFullName(QString::fromUtf8(c.first), QString::fromUtf8(c.middle),
                                     QString::fromUtf8(c.last), QString::fromUtf8(c.title)),
              QString::fromUtf8(c.expected));
}

// The name is the last name, the title, a comma, then the first and middle names. Each part is
// trimmed, blank parts are skipped, and the comma appears only with something on both sides, as
// "DOE III" and "JOHN Q" show.
INSTANTIATE_TEST_SUITE_P(Cases, FullName,
                         ::testing::Values(FullNameCase{"JOHN", "Q", "DOE", "JR", "DOE JR, JOHN Q"},
                                           FullNameCase{"JOHN", "Q", "DOE", "", "DOE, JOHN Q"},
                                           FullNameCase{"JOHN", "", "DOE", "", "DOE, JOHN"},
                                           FullNameCase{" JOHN ", "  ", " DOE ", " ", "DOE, JOHN"},
                                           FullNameCase{"", "", "DOE", "III", "DOE III"},
                                           FullNameCase{"JOHN", "Q", "", "", "JOHN Q"},
                                           FullNameCase{"", "", "", "", ""}));

struct JuvenileCase
{
    const char* label;
    QDate birth;
    QDate reference1;
    QDate reference2;
    bool juvenile;
};

void PrintTo(const JuvenileCase& c, std::ostream* os)
{
    *os << c.label;
}

class Juvenile : public ::testing::TestWithParam<JuvenileCase>
{
};

TEST_P(Juvenile, YoungerThanTheAgeOfMajorityAtTheEarlierDate)
{
    const JuvenileCase& c = GetParam();
    routines::RoutineSettings s;
    // The clock is fixed at 2026-06-01 noon, which the routine takes as today when both reference
    // dates are null. Age is counted at the earlier non-null reference, with 18 as the age of
    // majority.
    s.clock = [] { return QDateTime(QDate(2026, 6, 1), QTime(12, 0)); };
    routines::setRoutineSettings(s);
    EXPECT_EQ(routines::isJuvenile(c.birth, c.reference1, c.reference2, 18), c.juvenile);
    routines::setRoutineSettings({});
}

// Someone born 2008-05-10 is 17 on 2026-05-09 and 18 on 2026-05-10. With references in 2030 and
// 2020, the earlier one gives age 11. A 2008-02-29 birth turns 18 on 2026-03-01, not on February
// 28. An unknown birth date counts as not juvenile, while a birth after the reference date counts
// as juvenile.
INSTANTIATE_TEST_SUITE_P(
    Cases, Juvenile,
    ::testing::Values(
        JuvenileCase{"DayBeforeEighteenth", QDate(2008, 5, 10), QDate(2026, 5, 9), QDate(2026, 5, 9), true},
        JuvenileCase{"OnEighteenth", QDate(2008, 5, 10), QDate(2026, 5, 10), QDate(2026, 5, 10), false},
        JuvenileCase{"JuvenileAtEitherDate", QDate(2008, 5, 10), QDate(2030, 1, 1), QDate(2020, 1, 1), true},
        JuvenileCase{"AdultAtBoth", QDate(1990, 1, 1), QDate(2026, 1, 1), QDate(2025, 1, 1), false},
        JuvenileCase{"NullReferenceIgnored", QDate(2008, 5, 10), QDate(), QDate(2026, 5, 10), false},
        JuvenileCase{"NoReferenceMeansToday", QDate(2008, 6, 2), QDate(), QDate(), true},
        JuvenileCase{"NoReferenceAdultToday", QDate(2008, 6, 1), QDate(), QDate(), false},
        JuvenileCase{"LeapDayBirthNotYetOnFeb28", QDate(2008, 2, 29), QDate(2026, 2, 28), QDate(), true},
        JuvenileCase{"LeapDayBirthOnMarch1", QDate(2008, 2, 29), QDate(2026, 3, 1), QDate(), false},
        JuvenileCase{"UnknownBirthDate", QDate(), QDate(2026, 1, 1), QDate(), false},
        JuvenileCase{"BornAfterReference", QDate(2027, 1, 1), QDate(2026, 1, 1), QDate(), true}),
    [](const ::testing::TestParamInfo<JuvenileCase>& info) { return std::string(info.param.label); });
