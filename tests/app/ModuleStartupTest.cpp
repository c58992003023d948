// The start-up's wiring of the data modules: the factories that the program registers with the
// start-up sequence.
#include "access/AccessModule.h"
#include "access/EvidenceRights.h"
#include "app/AccessStartup.h"
#include "app/StartupSequence.h"
#include "tests/access/AccessSuite.h"
#include "tests/access/ScriptedAccessDialogs.h"
#include "tests/support/ScriptedPrompter.h"

#include <gtest/gtest.h>

using namespace ek;
using namespace ek::test;

namespace {

class AccessStartupTest : public ::testing::TestWithParam<Engine>
{
};

TEST_P(AccessStartupTest, StartUpCreatesTheAccessModuleAndItsLoginAdmitsTheUser)
{
    EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
    AccessSuite suite(GetParam());
    ScriptedPrompter prompter;
    ScriptedAccessDialogs dialogs;
    dialogs.expectLogin(QStringLiteral("OFFICER"), suitePassword());
    StartupOptions options;
    options.iniFile = suite.iniPath();
    StartupSequence sequence(options);
    registerAccessModule(sequence);
    ASSERT_EQ(sequence.start(), 0);

    auto* access = qobject_cast<AccessModule*>(sequence.module(StartupModule::Access));
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(AccessModule::programInstance(), access);
    EvidenceRights rights;
    EXPECT_TRUE(admitToEvidenceModule(rights));
    EXPECT_EQ(access->userName(), QStringLiteral("OFFICER"));
    EXPECT_FALSE(rights.hasEvidenceFullAccess());
}

INSTANTIATE_TEST_SUITE_P(Engines, AccessStartupTest, ::testing::ValuesIn(allEngines()), engineParamName);

} // namespace
