/*
 * Checks how parseStartupOptions reads a command line. With only the program name the ini path
 * stays empty, --ini takes the next argument or an =value, and a malformed line throws an Error
 * with a non-empty message.
 */
#include "app/StartupOptions.h"
#include "db/Error.h"
#include "tests/support/Printers.h"

#include <QDir>
#include <gtest/gtest.h>

namespace ek {
namespace {

TEST(StartupOptions, WithoutArgumentsTheFileIsSearched)
{
    EXPECT_TRUE(parseStartupOptions({QStringLiteral("exhibit-keeper")}).iniFile.isEmpty());
}

TEST(StartupOptions, IniNamesTheConfigurationFileAsAFullPath)
{
    const QString absolute = QStringLiteral("/etc/suite/WardLINE.ini");
    EXPECT_EQ(parseStartupOptions({QStringLiteral("ek"), QStringLiteral("--ini"), absolute}).iniFile, absolute);
    // A relative path given after = is made absolute against the current directory, so
    // "cfg/WardLINE.ini" becomes the current folder joined with that path.
    EXPECT_EQ(parseStartupOptions({QStringLiteral("ek"), QStringLiteral("--ini=cfg/WardLINE.ini")}).iniFile,
              QDir::current().absoluteFilePath(QStringLiteral("cfg/WardLINE.ini")));
}

class BadCommandLine : public ::testing::TestWithParam<QStringList>
{
};

TEST_P(BadCommandLine, IsRefusedWithAMessage)
{
    try {
        parseStartupOptions(GetParam());
        // Reaching this line means no Error was thrown, which fails the case.
        FAIL() << "accepted";
    } catch (const Error& e) {
        EXPECT_FALSE(e.message().isEmpty());
    }
}

std::string badCommandLineName(const ::testing::TestParamInfo<QStringList>& info)
{
    // Indexed by the parameter's position, so this order must match the Values list below entry
    // for entry.
    static const char* const names[] = {"IniWithoutPath", "IniWithEmptyPath", "UnknownOption", "StrayArgument"};
    return names[info.index];
}

INSTANTIATE_TEST_SUITE_P(Arguments, BadCommandLine,
                         ::testing::Values(QStringList{QStringLiteral("ek"), QStringLiteral("--ini")},
                                           QStringList{QStringLiteral("ek"), QStringLiteral("--ini"), QString()},
                                           QStringList{QStringLiteral("ek"), QStringLiteral("--unknown")},
                                           QStringList{QStringLiteral("ek"), QStringLiteral("stray")}),
                         badCommandLineName);

} // namespace
} // namespace ek
