#pragma once

#include "db/WdMSQuery.h"
#include "evidence/Custody.h"
#include "tests/evidence/EvidenceFixture.h"

#include <gtest/gtest.h>
#include <memory>

namespace ek::test {

// Custody's tests, of the rules and of the windows that use them: an evidence suite and a module
// logged in as JDOE of SO.
class CustodyFixture
{
protected:
    using Flags = EvidenceDatabases::Flags;

    void start(Engine engine)
    {
        data = std::make_unique<EvidenceDatabases>(engine);
    }
    EvidenceModule& createModule()
    {
        module = std::make_unique<EvidenceModule>(data->connectionStrings());
        module->openReferenceData();
        module->applyLogin(QStringLiteral("JDOE"), QStringLiteral("SO"));
        return *module;
    }
    void finish()
    {
        module.reset();
        data.reset();
    }
    CocEntry entry(const char* event, int day = 1, bool archive = false, bool custody = false) const
    {
        CocEntry coc{QDate(2026, 3, day), QTime(10, 15), QStringLiteral("JDOE"), QString::fromLatin1(event), QStringLiteral("SHELF")};
        coc.archive = archive;
        coc.custody = custody;
        return coc;
    }
    // A result list over the items, as the bulk commands get it.
    static std::unique_ptr<WdMSQuery> itemList(WdSqlDatabase& db)
    {
        return std::make_unique<WdMSQuery>(
            &db, QStringList{"SELECT UNIQUEKEY, EVPNO, ARCHIVE, PreventArchive", "FROM EVP_PRP", "ORDER BY EVPNO"});
    }

    std::unique_ptr<EvidenceDatabases> data;
    std::unique_ptr<EvidenceModule> module;
};

// A test of one engine with the custody fixture.
class CustodyEngineTest : public ::testing::TestWithParam<Engine>, protected CustodyFixture
{
protected:
    void SetUp() override
    {
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
        start(GetParam());
    }
    void TearDown() override { finish(); }
};

} // namespace ek::test
