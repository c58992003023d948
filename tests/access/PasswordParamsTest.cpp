// A password handed to a server routine is blanked in the routine's parameters once the call is
// over, whether the call succeeded or failed: the routines live as long as the access module.
#include "access/AccessModule.h"
#include "db/UnexpectedError.h"
#include "db/WdMSStoredProc.h"
#include "tests/access/AccessSuite.h"
#include "tests/access/ScriptedAccessDialogs.h"

#include <functional>
#include <gtest/gtest.h>

using namespace ek;
using namespace ek::test;

namespace {

const QString caption = QStringLiteral("Exhibit Keeper");

struct PasswordCallCase
{
    const char* label;
    const char* routine;
    // A statement that makes the routine fail; none for a call that succeeds.
    const char* breakage;
    // Makes the call; checks its outcome.
    std::function<void(AccessModule& access)> call;
};

void PrintTo(const PasswordCallCase& c, std::ostream* os)
{
    *os << c.label;
}

const PasswordCallCase passwordCalls[] = {
    {"Login", "wdsp_Login", nullptr,
     [](AccessModule& access) {
         ScriptedAccessDialogs dialogs;
         dialogs.expectLogin(QStringLiteral("CLERK"), suitePassword());
         EXPECT_EQ(access.login(caption, true), QStringLiteral("CLERK"));
     }},
    {"FailedLogin", "wdsp_Login", "DROP TABLE LoginHistory",
     [](AccessModule& access) {
         int reported = 0;
         setUnexpectedErrorHandler([&](const std::exception&) { ++reported; });
         ScriptedAccessDialogs dialogs;
         dialogs.expectLogin(QStringLiteral("CLERK"), suitePassword());
         EXPECT_TRUE(access.login(caption, true).isEmpty());
         setUnexpectedErrorHandler({});
         EXPECT_EQ(reported, 1);
     }},
    {"CheckPassword", "fnwd_CheckPassword", nullptr,
     [](AccessModule& access) { EXPECT_TRUE(access.checkUserPassword(QStringLiteral("CLERK"), suitePassword())); }},
    {"FailedCheckPassword", "fnwd_CheckPassword", "ALTER TABLE USERS RENAME TO USERS_ELSEWHERE",
     [](AccessModule& access) {
         EXPECT_ANY_THROW(access.checkUserPassword(QStringLiteral("CLERK"), suitePassword()));
     }},
    {"CheckStrength", "wdsp_CheckPasswordStrength", nullptr,
     [](AccessModule& access) {
         QString message;
         EXPECT_TRUE(access.checkPasswordStrength(QStringLiteral("CLERK"), QStringLiteral("NEWPASS77"), &message));
     }},
    {"ChangePassword", "fnwd_EncryptPassword", nullptr,
     [](AccessModule& access) {
         // As the change-password dialog does: on a shared server only a checked user's password is changed.
         ASSERT_TRUE(access.checkUserPassword(QStringLiteral("CLERK"), suitePassword()));
         QString message;
         EXPECT_TRUE(access.updateUserPassword(QStringLiteral("CLERK"), QStringLiteral("NEWPASS77"), &message))
             << message.toStdString();
     }},
};

class PasswordParamsTest : public ::testing::TestWithParam<std::tuple<Engine, PasswordCallCase>>
{
};

TEST_P(PasswordParamsTest, ThePasswordIsBlankedOnceTheCallIsOver)
{
    const auto& [engine, c] = GetParam();
    EK_SKIP_UNLESS_ENGINE_AVAILABLE(engine);
    AccessSuite suite(engine);
    AccessModule access;
    auto* routine = access.findChild<WdMSStoredProc*>(QLatin1String(c.routine));
    ASSERT_NE(routine, nullptr);
    if (c.breakage)
        suite.db().exec(QLatin1String(c.breakage));

    c.call(access);

    // Blanked, not left unset: the call had the password and gave it back.
    EXPECT_EQ(routine->params().value(QStringLiteral("Password")), QVariant(QString()));
}

INSTANTIATE_TEST_SUITE_P(Engines, PasswordParamsTest,
                         ::testing::Combine(::testing::ValuesIn(allEngines()), ::testing::ValuesIn(passwordCalls)),
                         [](const auto& info) {
                             return engineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).label;
                         });

} // namespace
