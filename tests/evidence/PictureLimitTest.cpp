/*
 * Checks configuredPictureFileLimit against SHAREDINI on each engine. Before the configuration
 * module exists it returns the default. Afterwards a positive whole number of megabytes, even with
 * spaces around it, becomes that many bytes, while a missing row, zero, a negative number or a
 * non-number gives the default.
 */
#include "evidence/EvidenceImageList.h"
#include "evidence/PictureFile.h"
#include "tests/config/MastCfgFixture.h"

using namespace ek;
using namespace ek::test;

namespace {

using PictureLimit = MastCfgFixture;

// The shared setting Evidence/MaxPictureFileMB, and the default for whatever is not a size.
TEST_P(PictureLimit, ComesFromTheSharedSettings)
{
    const struct
    {
        const char* stored; // nullptr: no setting
        qint64 limit;
    } cases[] = {
        {nullptr, picturefile::defaultMaxBytes}, {"5", 5 * 1024 * 1024}, {" 64 ", 64 * 1024 * 1024},
        {"0", picturefile::defaultMaxBytes},     {"-3", picturefile::defaultMaxBytes}, {"large", picturefile::defaultMaxBytes},
    };
    EXPECT_EQ(configuredPictureFileLimit(), picturefile::defaultMaxBytes); // no configuration module
    createModule();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "none");
        // Empties the table so each case sees only its own row.
        cfg->executeNonQuery(QStringLiteral("DELETE FROM SHAREDINI"));
        if (c.stored)
            cfg->executeNonQuery(QStringLiteral("INSERT INTO SHAREDINI (VariableGroup, VariableId, VariableValue, UniqueKey) "
                                                "VALUES ('Evidence', 'MaxPictureFileMB', :V, 'k1')"),
                                 {{QStringLiteral("V"), QString::fromLatin1(c.stored)}});
        // For example " 64 " gives 64 × 1024 × 1024 = 67108864 bytes.
        EXPECT_EQ(configuredPictureFileLimit(), c.limit);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, PictureLimit, ::testing::ValuesIn(allEngines()), engineParamName);

} // namespace
