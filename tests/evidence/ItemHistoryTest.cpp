// How the History page words a trail row's changes: the changed fields with their values, the
// custody seals as one "renewed" whether the trail kept their digits (as it once did) or not.
#include "evidence/ItemHistory.h"

#include <gtest/gtest.h>

using namespace ek;

TEST(ItemHistoryText, ChangesAreWordedForTheirAction)
{
    struct Case
    {
        const char* action;
        const char* changes;
        const char* text;
    };
    const Case cases[] = {
        {"U", R"({"CUSTODY":[0,1],"CHAINHEAD":"changed"})", "CUSTODY: 0 → 1"},
        {"U", R"({"CHAINHEAD":"changed"})", "custody seal renewed"},
        {"U", R"({"CHAINHEAD":["1:ab","1:cd"]})", "custody seal renewed"},
        {"I", R"({"EVENT":[null,"RECEIVED"],"SEALED":[null,0],"CHAINLINK":"changed"})", "EVENT: RECEIVED; SEALED: 0"},
        {"D", R"({"LOCATION":["SHELF 2",null]})", "LOCATION: SHELF 2"},
        {"U", R"({"NOTE":["",null]})", "NOTE: \"\" → (empty)"},
        {"U", R"({"ENCRYPTEDPASSWORD":"changed"})", "ENCRYPTEDPASSWORD changed"},
        {"U", "not JSON", "not JSON"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readableAuditChanges(QString::fromLatin1(c.action), QString::fromUtf8(c.changes)), QString::fromUtf8(c.text))
            << c.changes;
}
