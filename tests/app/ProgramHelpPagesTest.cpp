#include "ui/HelpTopics.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace ek::test {

// The program runs from the build tree: its help pages must be beside it there.
TEST(ProgramHelpPages, EveryPageIsBesideTheBuiltProgram)
{
    const QDir help(QFileInfo(QStringLiteral(EK_PROGRAM)).dir().filePath(QStringLiteral("help")));
    for (const HelpPage& page : helpContents())
        EXPECT_TRUE(QFileInfo(help.filePath(QLatin1String(page.file))).isFile()) << page.file;
    EXPECT_TRUE(QFileInfo(help.filePath(QStringLiteral("help.css"))).isFile());
}

} // namespace ek::test
