// The hash a workstation makes from a typed password and the prefix the server hands out must be
// exactly the end of the stored hash, or no login on a shared server would ever succeed.
#include "db/PasswordHash.h"

#include <gtest/gtest.h>

using namespace ek;

namespace {

class PasswordCandidateTest : public ::testing::Test
{
protected:
    void SetUp() override { setPasswordHashLimits(PasswordHashLimits::minimum()); }
    void TearDown() override { setPasswordHashLimits(PasswordHashLimits::interactive()); }
};

QString hashPart(const QString& stored)
{
    return stored.section(QLatin1Char('$'), 5, 5);
}

} // namespace

TEST_F(PasswordCandidateTest, TheRightPasswordGivesTheStoredHashAndNoOtherDoes)
{
    for (const QString& password : {QStringLiteral("Secret123"), QString(), QStringLiteral("Pässwört mit Ümlaut 42")}) {
        const QString stored = hashPassword(password);
        const QString prefix = passwordHashPrefix(stored);
        ASSERT_EQ(prefix + QLatin1Char('$') + hashPart(stored), stored);
        EXPECT_EQ(passwordCandidate(prefix, password), hashPart(stored)) << password.toStdString();
        EXPECT_NE(passwordCandidate(prefix, password + QLatin1Char('x')), hashPart(stored));
    }
}

TEST_F(PasswordCandidateTest, TheLimitsComeFromThePrefixNotFromTheSettings)
{
    setPasswordHashLimits(PasswordHashLimits::interactive());
    const QString stored = hashPassword(QStringLiteral("Secret123"));
    setPasswordHashLimits(PasswordHashLimits::minimum());
    EXPECT_EQ(passwordCandidate(passwordHashPrefix(stored), QStringLiteral("Secret123")), hashPart(stored));
}

struct UnreadablePrefix
{
    const char* label;
    const char* prefix;
};

void PrintTo(const UnreadablePrefix& p, std::ostream* os)
{
    *os << p.label;
}

class UnreadablePrefixTest : public ::testing::TestWithParam<UnreadablePrefix>
{
};

// A prefix the server hands out is outside input: one that cannot be read, or that would make the
// workstation spend more than a login may, gives no candidate (and so no login) instead of a hang.
TEST_P(UnreadablePrefixTest, GivesNoCandidate)
{
    EXPECT_TRUE(passwordCandidate(QString::fromLatin1(GetParam().prefix), QStringLiteral("Secret123")).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadablePrefixTest,
    ::testing::Values(UnreadablePrefix{"Empty", ""}, UnreadablePrefix{"OtherAlgorithm", "$argon2i$v=19$m=8,t=1,p=1$c2FsdHNhbHRzYWx0c2FsdA"},
                      UnreadablePrefix{"OtherVersion", "$argon2id$v=16$m=8,t=1,p=1$c2FsdHNhbHRzYWx0c2FsdA"},
                      UnreadablePrefix{"TwoLanes", "$argon2id$v=19$m=8,t=1,p=2$c2FsdHNhbHRzYWx0c2FsdA"},
                      UnreadablePrefix{"ShortSalt", "$argon2id$v=19$m=8,t=1,p=1$c2FsdA"},
                      UnreadablePrefix{"SaltNotBase64", "$argon2id$v=19$m=8,t=1,p=1$c2FsdHNhbHRz*Wx0c2FsdA"},
                      UnreadablePrefix{"WholeHash", "$argon2id$v=19$m=8,t=1,p=1$c2FsdHNhbHRzYWx0c2FsdA$aGFzaA"},
                      UnreadablePrefix{"TooMuchMemory", "$argon2id$v=19$m=4194304,t=1,p=1$c2FsdHNhbHRzYWx0c2FsdA"},
                      UnreadablePrefix{"TooManyPasses", "$argon2id$v=19$m=8,t=100000,p=1$c2FsdHNhbHRzYWx0c2FsdA"},
                      UnreadablePrefix{"NoPasses", "$argon2id$v=19$m=8,t=0,p=1$c2FsdHNhbHRzYWx0c2FsdA"}),
    [](const ::testing::TestParamInfo<UnreadablePrefix>& info) { return std::string(info.param.label); });
