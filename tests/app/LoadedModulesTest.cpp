/*
 * Tests how loaded modules are found from a memory map. mappedFiles takes file paths out of map
 * text, and moduleFromPath splits a path's file name into a name and a version. loadedModules
 * reads a real map, this process's by default or the one at a given path, and gives no value when
 * it cannot be read. The PrintTo overloads let gtest print failing values readably.
 */
#include "app/LoadedModules.h"

#include <QFile>
#include <QTemporaryFile>
#include <gtest/gtest.h>
#include <ostream>

namespace ek {
// Placed in namespace ek so gtest finds it by argument-dependent lookup when a LoadedModule
// comparison fails.
void PrintTo(const LoadedModule& module, std::ostream* os)
{
    *os << module.name.toStdString() << " " << module.version.toStdString() << " " << module.path.toStdString();
}
} // namespace ek

namespace ek::test {

TEST(MappedFiles, EachFileOnceAndOnlyFiles)
{
    // The expected result below drops the heap, anonymous, deleted and vdso lines. It lists
    // libQt6Core once although it is mapped twice, keeps the order of first appearance, and keeps
    // the path with a space whole.
    const QByteArray maps =
        "55d0c0a00000-55d0c0a02000 r--p 00000000 08:01 1311 /usr/bin/exhibit-keeper\n"
        "55d0c0a02000-55d0c0a10000 r-xp 00002000 08:01 1311 /usr/bin/exhibit-keeper\n"
        "55d0c1a00000-55d0c1b00000 rw-p 00000000 00:00 0                          [heap]\n"
        "7f0000000000-7f0000100000 r--p 00000000 08:01 2001                       /usr/lib/x86_64-linux-gnu/libQt6Core.so.6.4.2\n"
        "7f0000100000-7f0000200000 rw-p 00000000 00:00 0 \n"
        "7f0000200000-7f0000300000 rw-s 00000000 00:05 77                         /dev/shm/gone (deleted)\n"
        "7f0000300000-7f0000400000 r--p 00000000 08:01 2002                       /opt/suite/My Libraries/libx.so.1\n"
        "7f0000400000-7f0000500000 r-xp 00000000 08:01 2001                       /usr/lib/x86_64-linux-gnu/libQt6Core.so.6.4.2\n"
        "7ffd00000000-7ffd00001000 r-xp 00000000 00:00 0                          [vdso]\n";
    EXPECT_EQ(mappedFiles(maps), (QStringList{QStringLiteral("/usr/bin/exhibit-keeper"),
                                              QStringLiteral("/usr/lib/x86_64-linux-gnu/libQt6Core.so.6.4.2"),
                                              QStringLiteral("/opt/suite/My Libraries/libx.so.1")}));
    // Empty map text gives an empty list.
    EXPECT_TRUE(mappedFiles({}).isEmpty());
}

// One path with the name and version expected from it; version is empty when the file name has no
// version suffix.
struct ModuleNameCase
{
    const char* path;
    const char* name;
    const char* version;
};
void PrintTo(const ModuleNameCase& c, std::ostream* os)
{
    *os << c.path;
}

class ModuleNames : public ::testing::TestWithParam<ModuleNameCase>
{
};

TEST_P(ModuleNames, NameAndVersionFromTheFileName)
{
    const LoadedModule module = moduleFromPath(QLatin1String(GetParam().path));
    EXPECT_EQ(module.name, QLatin1String(GetParam().name));
    EXPECT_EQ(module.version, QLatin1String(GetParam().version));
    EXPECT_EQ(module.path, QLatin1String(GetParam().path));
}

INSTANTIATE_TEST_SUITE_P(
    Files, ModuleNames,
    ::testing::Values(ModuleNameCase{"/usr/lib/x86_64-linux-gnu/libQt6Core.so.6.4.2", "libQt6Core.so", "6.4.2"},
                      ModuleNameCase{"/usr/lib/x86_64-linux-gnu/libc.so.6", "libc.so", "6"},
                      ModuleNameCase{"/usr/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2", "ld-linux-x86-64.so", "2"},
                      ModuleNameCase{"/usr/lib/x86_64-linux-gnu/libzint.so.2.11.1", "libzint.so", "2.11.1"},
                      ModuleNameCase{"/usr/lib/qt6/plugins/platforms/libqoffscreen.so", "libqoffscreen.so", ""},
                      ModuleNameCase{"/usr/bin/exhibit-keeper", "exhibit-keeper", ""},
                      ModuleNameCase{"/opt/suite/libgone.so.", "libgone.so.", ""}),
    [](const ::testing::TestParamInfo<ModuleNameCase>& info) { return "case" + std::to_string(info.index); });

TEST(LoadedModules, ThisProcessHasQtCoreWithItsVersionAndNoDataFiles)
{
    // A mapped file that is no library: the shared memory of a database, a font.
    QTemporaryFile data;
    ASSERT_TRUE(data.open());
    data.write(QByteArray(4096, 'x'));
    data.flush();
    uchar* mapped = data.map(0, 4096);
    ASSERT_NE(mapped, nullptr);

    const std::optional<QList<LoadedModule>> modules = loadedModules();
    ASSERT_TRUE(modules.has_value());
    bool qtCore = false;
    for (const LoadedModule& module : *modules) {
        EXPECT_NE(module.path, data.fileName());
        if (module.name == QLatin1String("libQt6Core.so")) {
            qtCore = true;
            // The runtime Qt version must equal the version taken from the library's file name.
            EXPECT_EQ(module.version, QLatin1String(qVersion()));
            EXPECT_TRUE(module.path.endsWith(QLatin1String("libQt6Core.so.") + QLatin1String(qVersion())));
        }
    }
    EXPECT_TRUE(qtCore);
    data.unmap(mapped);
}

TEST(LoadedModules, NothingWhenTheMapCannotBeRead)
{
    // An unreadable map gives no value rather than an empty list.
    EXPECT_FALSE(loadedModules(QStringLiteral("/proc/no-such-process/maps")).has_value());
}

} // namespace ek::test
