/*
 * Checks that ScopedSecretParam puts a secret into a Params entry only while the object lives. The
 * parameterized test runs the same scope twice: once it returns normally and once it leaves by an
 * exception. Both times it expects the secret to be visible inside the scope, blank afterwards,
 * and the other entry unchanged. A separate test expects the constructor to throw DbError when no
 * entry has the given name.
 */
#include "db/ScopedSecretParam.h"
#include "db/Error.h"
#include "db/Params.h"
#include "tests/support/Printers.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace ek {
namespace {

// One run of the scope test: label becomes the gtest instance name, and callRaises makes the scope
// end by throwing instead of returning.
struct SecretScopeCase
{
    const char* label;
    bool callRaises;
};

void PrintTo(const SecretScopeCase& c, std::ostream* os)
{
    *os << c.label;
}

class ScopedSecretParamTest : public ::testing::TestWithParam<SecretScopeCase>
{
};

TEST_P(ScopedSecretParamTest, TheSecretIsThereForTheCallAndBlankAfterIt)
{
    Params params;
    params.add(QStringLiteral("UserName"));
    params.add(QStringLiteral("Password"));
    params.setValue(QStringLiteral("UserName"), QStringLiteral("CLERK"));
    QVariant seenByTheCall;
    try {
        // The name is given in lower case while the entry was added with a capital letter, so the
        // test relies on the name lookup ignoring case.
        const ScopedSecretParam secret(params, QStringLiteral("password"), QStringLiteral("S3CRET99"));
        seenByTheCall = params.value(QStringLiteral("Password"));
        if (GetParam().callRaises)
            throw std::runtime_error("the call failed");
    } catch (const std::runtime_error&) {
        EXPECT_TRUE(GetParam().callRaises);
    }
    EXPECT_EQ(seenByTheCall, QVariant(QStringLiteral("S3CRET99")));
    EXPECT_EQ(params.value(QStringLiteral("Password")), QVariant(QString()));
    EXPECT_EQ(params.value(QStringLiteral("UserName")), QVariant(QStringLiteral("CLERK")));
}

INSTANTIATE_TEST_SUITE_P(Calls, ScopedSecretParamTest,
                         ::testing::Values(SecretScopeCase{"Returns", false}, SecretScopeCase{"Raises", true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(ScopedSecretParam, AnUnknownParameterIsRefusedBeforeAnyCall)
{
    Params params;
    params.add(QStringLiteral("UserName"));
    EXPECT_THROW(ScopedSecretParam(params, QStringLiteral("Password"), QStringLiteral("S3CRET99")), DbError);
}

} // namespace
} // namespace ek
