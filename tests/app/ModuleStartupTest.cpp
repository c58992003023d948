// The start-up's wiring of the data modules: the factories that the program registers with the
// start-up sequence.
#include "access/AccessModule.h"
#include "access/EvidenceRights.h"
#include "app/AccessStartup.h"
#include "app/EvidenceStartup.h"
#include "app/StartupSequence.h"
#include "db/WdMSQuery.h"
#include "db/WdSqlDatabase.h"
#include "evidence/EvidenceModule.h"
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

// Creating the evidence module costs no round trip before the login dialog shows: the lists its
// windows pick from are read while the dialog waits for the user (a cancelled login shows it, as
// nothing after the login runs), or right after a login without the dialog.
TEST_P(AccessStartupTest, EvidenceListsAreReadWhileTheLoginDialogWaitsOrAfterTheLogin)
{
    EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
    for (const bool dialog : {true, false}) {
        SCOPED_TRACE(dialog ? "login dialog" : "login without dialog");
        AccessSuiteOptions suiteOptions;
        suiteOptions.withEvidence = true;
        suiteOptions.useWindowsAuthentication = !dialog;
        AccessSuite suite(GetParam(), suiteOptions);
        if (!dialog)
            suite.mapOsAccount(QStringLiteral("OFFICER"), true);
        ScriptedPrompter prompter;
        ScriptedAccessDialogs dialogs;
        if (dialog)
            dialogs.expectLoginCancelled();
        StartupOptions options;
        options.iniFile = suite.iniPath();
        StartupSequence sequence(options);
        registerAccessModule(sequence);
        registerEvidenceModule(sequence);
        ASSERT_EQ(sequence.start(), 0);
        EvidenceModule* evidence = EvidenceModule::programInstance();
        ASSERT_NE(evidence, nullptr);
        for (WdSqlDatabase* db : {&evidence->dbEvidence(), &evidence->dbCad(), &evidence->dbCfg()})
            EXPECT_FALSE(db->isOpen()) << db->objectName().toStdString();

        EXPECT_EQ(AccessModule::programInstance()->login(QStringLiteral("Exhibit Keeper"), true).isEmpty(), dialog);
        for (DataSet* list : std::initializer_list<DataSet*>{&evidence->tblEvpEvent(), &evidence->tblDISPCOD1(),
                                                             &evidence->qryDrugType()})
            EXPECT_TRUE(list->isActive()) << list->displayName().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, AccessStartupTest, ::testing::ValuesIn(allEngines()), engineParamName);

} // namespace
