/*
 * Tests the search for the suite's WardLINE.ini and the parsing of Linux mount tables into search
 * volumes. Table-driven cases run findWardlineIni or findWardlineIniUpperCase against a
 * DriveTableSearchPlatform built from a compact drive string, a list of existing files and a
 * current folder. Each case compares the returned path, or the caught exception's message, with
 * one expected string. A recording subclass captures every fileExists probe, which pins down the
 * candidate order: Roadbook.ini beside the program, then a WardLINE.Cfg folder, then the program's
 * drive root, then a scan of drive letters. Native tests repeat the search in a real temporary
 * directory.
 */
#include "db/IniSearch.h"
#include "db/DriveTableSearchPlatform.h"
#include "db/IniSearchPlatform.h"
#include "db/WardlineIni.h"
#include "tests/support/Printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ek;

namespace {

// "CF DN ER" : drive letter and kind (Fixed, Network, Removable, Cdrom).
QList<DriveTableSearchPlatform::Drive> drivesFrom(const char* table)
{
    QList<DriveTableSearchPlatform::Drive> drives;
    // Each blank-separated token gives the letter as its first character and the kind as its
    // second. Any other second character, such as 'F', leaves the kind Fixed, so "CF DN" gives C
    // as Fixed and D as Network.
    for (const QString& d : QString::fromUtf8(table).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        VolumeKind kind = VolumeKind::Fixed;
        switch (d[1].toLatin1()) {
        case 'N':
            kind = VolumeKind::Network;
            break;
        case 'R':
            kind = VolumeKind::Removable;
            break;
        case 'C':
            kind = VolumeKind::CdRom;
            break;
        default:
            break;
        }
        // The third member is value-initialised with empty braces.
        drives << DriveTableSearchPlatform::Drive{d[0], kind, {}};
    }
    return drives;
}

// Remembers every path the search asks about, in order.
class RecordingPlatform : public DriveTableSearchPlatform
{
  public:
    using DriveTableSearchPlatform::DriveTableSearchPlatform;
    // The probe is recorded before delegating, so the answer is the same as the plain table
    // platform's and only the order of questions is added.
    bool fileExists(const QString& path) const override
    {
        asked << path;
        return DriveTableSearchPlatform::fileExists(path);
    }
    // The list is mutable because fileExists is const and the tests hold the platform as a const
    // object.
    mutable QStringList asked;
};

// Both search variants are folded into one string so one expected column can hold either a path or
// "error: " plus the exception message. For example, NothingFound gives "error: WardLINE.ini not
// found.".
QString find(bool upperCase, const QString& startPath, const IniSearchPlatform& platform)
{
    try {
        return upperCase ? findWardlineIniUpperCase(startPath, platform)
                         : findWardlineIni(startPath, platform);
    } catch (const IniFileException& e) {
        return QStringLiteral("error: ") + e.message();
    }
}

// The drives field uses the drivesFrom format. The files field lists the only paths the platform
// reports as existing, and currentFolder is the platform's third constructor argument. When
// upperCase is true, the case calls findWardlineIniUpperCase instead.
struct SearchCase
{
    const char* name;
    const char* programPath;
    const char* drives;
    QStringList files;
    const char* currentFolder;
    bool upperCase;
    const char* expected; // a path, or "error: " and the message
};

// Found by gtest through argument-dependent lookup, so a failing case is printed by its name
// instead of as raw bytes.
void PrintTo(const SearchCase& c, std::ostream* os)
{
    *os << c.name;
}

} // namespace

class IniSearch : public ::testing::TestWithParam<SearchCase>
{
};

TEST_P(IniSearch, FindsTheConfigurationFile)
{
    const SearchCase& c = GetParam();
    // Each case builds its own platform, so no files or drives carry over between cases.
    const DriveTableSearchPlatform platform(drivesFrom(c.drives), c.files,
                                            QString::fromUtf8(c.currentFolder));
    EXPECT_EQ(find(c.upperCase, QString::fromUtf8(c.programPath), platform), QString::fromUtf8(c.expected));
}

// The cases pin down these rules. A Roadbook.ini beside the program wins over a suite folder. A
// WardLINE.APP folder matches in any case, and the result keeps the program's own prefix. Forward
// slashes separate folders. The scan goes by letter, so with "GF CF FF" F is returned before G.
// Removable and CD-ROM drives and letters A and B are skipped. The upper-case variant trims
// leading blanks and upper-cases the path, but ROADBOOK.ini keeps its ".ini". The last argument
// makes each case's name the test's suffix, so names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    WindowsStyle, IniSearch,
    ::testing::Values(SearchCase{"RoadbookBesideProgramIsMobile",
                                 R"(C:\WardLINE.APP\Evidence\Evidence.exe)",
                                 "CF",
                                 {R"(C:\WardLINE.APP\Evidence\Roadbook.ini)",
                                  R"(C:\WardLINE.Cfg\WardLINE.ini)"},
                                 R"(C:\)",
                                 false,
                                 R"(C:\WardLINE.APP\Evidence\Roadbook.ini)"},
                      SearchCase{"SuiteFolderBesideWardlineApp",
                                 R"(D:\Suite\WardLINE.APP\Evidence\Evidence.exe)",
                                 "CF DF",
                                 {R"(D:\Suite\WardLINE.Cfg\WardLINE.ini)", R"(D:\WardLINE.Cfg\WardLINE.ini)",
                                  R"(C:\WardLINE.Cfg\WardLINE.ini)"},
                                 R"(C:\)",
                                 false,
                                 R"(D:\Suite\WardLINE.Cfg\WardLINE.ini)"},
                      SearchCase{"WardlineAppMatchesInAnyCase",
                                 R"(d:\suite\wardline.app\ev\e.exe)",
                                 "DF",
                                 {R"(D:\SUITE\WARDLINE.CFG\WARDLINE.INI)"},
                                 R"(C:\)",
                                 false,
                                 R"(d:\suite\WardLINE.Cfg\WardLINE.ini)"},
                      SearchCase{"ForwardSlashesSeparateFolders",
                                 "C:/Apps/WardLINE.APP/Evidence/e.exe",
                                 "CF",
                                 {R"(C:\Apps\WardLINE.Cfg\WardLINE.ini)"},
                                 R"(C:\)",
                                 false,
                                 R"(C:\Apps\WardLINE.Cfg\WardLINE.ini)"},
                      SearchCase{"WithoutWardlineAppTheFirstCandidateIsRelative",
                                 R"(C:\Programs\Evidence\Evidence.exe)",
                                 "CF EF",
                                 {R"(E:\Work\WardLINE.Cfg\WardLINE.ini)", R"(C:\WardLINE.Cfg\WardLINE.ini)"},
                                 R"(E:\Work\)",
                                 false,
                                 R"(E:\Work\WardLINE.Cfg\WardLINE.ini)"},
                      SearchCase{"ProgramDriveBeforeTheScan",
                                 R"(E:\Programs\Evidence\Evidence.exe)",
                                 "CF EF",
                                 {R"(E:\WardLINE.Cfg\WardLINE.ini)", R"(C:\WardLINE.Cfg\WardLINE.ini)"},
                                 R"(E:\Programs\Evidence\)",
                                 false,
                                 R"(E:\WardLINE.Cfg\WardLINE.ini)"},
                      SearchCase{"DriveScanTakesTheFirstLetter",
                                 R"(C:\Programs\e.exe)",
                                 "GF CF FF",
                                 {R"(G:\WardLINE.Cfg\WardLINE.ini)", R"(F:\WardLINE.Cfg\WardLINE.ini)"},
                                 R"(C:\)",
                                 false,
                                 R"(F:\WardLINE.Cfg\WardLINE.ini)"},
                      SearchCase{"NetworkProgramPathFallsToTheDriveScan",
                                 R"(\\server\apps\Evidence\e.exe)",
                                 "CF DN",
                                 {R"(D:\WardLINE.Cfg\WardLINE.ini)"},
                                 R"(C:\)",
                                 false,
                                 R"(D:\WardLINE.Cfg\WardLINE.ini)"},
                      SearchCase{"RemovableAndCdromDrivesAreSkipped",
                                 R"(\\server\apps\e.exe)",
                                 "CF DR EC FN",
                                 {R"(D:\WardLINE.Cfg\WardLINE.ini)", R"(E:\WardLINE.Cfg\WardLINE.ini)",
                                  R"(F:\WardLINE.Cfg\WardLINE.ini)"},
                                 R"(C:\)",
                                 false,
                                 R"(F:\WardLINE.Cfg\WardLINE.ini)"},
                      SearchCase{"FloppyLettersAreNeverScanned",
                                 R"(\\server\apps\e.exe)",
                                 "AF BF CF",
                                 {R"(A:\WardLINE.Cfg\WardLINE.ini)", R"(B:\WardLINE.Cfg\WardLINE.ini)"},
                                 R"(C:\)",
                                 false,
                                 "error: WardLINE.ini not found."},
                      SearchCase{"NothingFound",
                                 R"(C:\Programs\e.exe)",
                                 "CF DN",
                                 {},
                                 R"(C:\)",
                                 false,
                                 "error: WardLINE.ini not found."},
                      SearchCase{"UpperCaseSuiteFolder",
                                 R"(C:\WardLINE.APP\Evidence\e.exe)",
                                 "CF",
                                 {R"(C:\WardLINE.Cfg\WardLINE.ini)"},
                                 R"(C:\)",
                                 true,
                                 R"(C:\WARDLINE.CFG\WARDLINE.INI)"},
                      SearchCase{"UpperCaseRoadbook",
                                 R"(C:\WardLINE.APP\Evidence\e.exe)",
                                 "CF",
                                 {R"(C:\WardLINE.APP\Evidence\Roadbook.ini)"},
                                 R"(C:\)",
                                 true,
                                 R"(C:\WARDLINE.APP\EVIDENCE\ROADBOOK.ini)"},
                      SearchCase{"UpperCaseTrimsTheFolder",
                                 R"(  c:\x\WardLINE.APP\e.exe)",
                                 "CF",
                                 {R"(C:\X\WardLINE.Cfg\WardLINE.ini)"},
                                 R"(C:\)",
                                 true,
                                 R"(C:\X\WARDLINE.CFG\WARDLINE.INI)"},
                      SearchCase{"UpperCaseDriveScan",
                                 R"(\\server\apps\e.exe)",
                                 "CF DN",
                                 {R"(D:\WardLINE.Cfg\WardLINE.ini)"},
                                 R"(C:\)",
                                 true,
                                 R"(D:\WARDLINE.CFG\WARDLINE.INI)"},
                      SearchCase{"UpperCaseNothingFound",
                                 R"(C:\e.exe)",
                                 "CF",
                                 {},
                                 R"(C:\)",
                                 true,
                                 "error: WARDLINE.INI not found."}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

TEST(IniSearchOrder, AsksEachCandidateInTurn)
{
    // No files exist, so every candidate is probed before the exception is thrown.
    const RecordingPlatform platform(drivesFrom("AF BF CF DR EC FN"), {});
    EXPECT_THROW(findWardlineIni(QStringLiteral(R"(\\server\apps\Evidence\e.exe)"), platform),
                 IniFileException);
    // With a UNC program path and no WardLINE.APP folder, the program drive has no root to try.
    // The probes are the Roadbook beside the program, the relative "WardLINE.Cfg\WardLINE.ini",
    // then the scan. The scan keeps C (fixed) and F (network) and drops A, B, D (removable) and E
    // (CD-ROM).
    EXPECT_EQ(platform.asked,
              (QStringList{R"(\\server\apps\Evidence\Roadbook.ini)", R"(WardLINE.Cfg\WardLINE.ini)",
                           R"(C:\WardLINE.Cfg\WardLINE.ini)", R"(F:\WardLINE.Cfg\WardLINE.ini)"}));
}

TEST(IniSearchOrder, DriveProgramTriesItsOwnDriveBeforeTheScan)
{
    const RecordingPlatform platform(drivesFrom("CF DF"), {});
    EXPECT_THROW(findWardlineIni(QStringLiteral(R"(D:\Apps\WardLINE.APP\e.exe)"), platform),
                 IniFileException);
    // With WardLINE.APP present, no relative candidate is asked. D's root is probed twice: once as
    // the program's own drive and again during the scan, so the two steps are not deduplicated.
    EXPECT_EQ(platform.asked,
              (QStringList{R"(D:\Apps\WardLINE.APP\Roadbook.ini)", R"(D:\Apps\WardLINE.Cfg\WardLINE.ini)",
                           R"(D:\WardLINE.Cfg\WardLINE.ini)", R"(C:\WardLINE.Cfg\WardLINE.ini)",
                           R"(D:\WardLINE.Cfg\WardLINE.ini)"}));
}

TEST(IniSearchMobile, RoadbookBesideTheProgram)
{
    // The file is written "roadbook.INI", so a match here means the name comparison ignores case.
    // C:\Other has no Roadbook and is not mobile.
    const DriveTableSearchPlatform platform(drivesFrom("CF"), {R"(C:\Mobile\roadbook.INI)"});
    EXPECT_TRUE(isMobileInstallation(QStringLiteral(R"(C:\Mobile\Evidence.exe)"), platform));
    EXPECT_FALSE(isMobileInstallation(QStringLiteral(R"(C:\Other\Evidence.exe)"), platform));
}

namespace {

struct MountCase
{
    const char* name;
    // One mount-table line: device, mount point, filesystem type, options and two numbers.
    const char* line;
    // The expected root always ends in '/', even when the mount point in the line does not.
    const char* root;
    VolumeKind kind;
};

void PrintTo(const MountCase& c, std::ostream* os)
{
    *os << c.name;
}

} // namespace

class MountTable : public ::testing::TestWithParam<MountCase>
{
};

TEST_P(MountTable, GivesEachMountItsKind)
{
    const MountCase& c = GetParam();
    // The one-argument call classifies each mount by its filesystem type alone.
    const QList<SearchVolume> volumes = volumesFromMountTable(QString::fromUtf8(c.line));
    // An assertion stops the test here, so volumes[0] is never read when the count is wrong.
    ASSERT_EQ(volumes.size(), 1);
    EXPECT_EQ(volumes[0].root, QString::fromUtf8(c.root));
    EXPECT_EQ(volumes[0].kind, c.kind);
}

INSTANTIATE_TEST_SUITE_P(
    Linux, MountTable,
    ::testing::Values(
        MountCase{"Ext4", "/dev/sda1 / ext4 rw,relatime 0 0", "/", VolumeKind::Fixed},
        MountCase{"Xfs", "/dev/sdb1 /srv xfs rw 0 0", "/srv/", VolumeKind::Fixed},
        MountCase{"Overlay", "overlay / overlay rw,lowerdir=/a 0 0", "/", VolumeKind::Fixed},
        MountCase{"Nfs4", "fs1:/suite /mnt/suite nfs4 rw 0 0", "/mnt/suite/", VolumeKind::Network},
        MountCase{"Cifs", "//fs1/suite /mnt/share cifs rw 0 0", "/mnt/share/", VolumeKind::Network},
        MountCase{"Sshfs", "u@h:/x /mnt/ssh fuse.sshfs rw 0 0", "/mnt/ssh/", VolumeKind::Network},
        MountCase{"Cdrom", "/dev/sr0 /media/cd iso9660 ro 0 0", "/media/cd/", VolumeKind::CdRom},
        MountCase{"Udf", "/dev/sr0 /media/dvd udf ro 0 0", "/media/dvd/", VolumeKind::CdRom},
        MountCase{"Tmpfs", "tmpfs /run tmpfs rw 0 0", "/run/", VolumeKind::RamDisk},
        MountCase{"Proc", "proc /proc proc rw 0 0", "/proc/", VolumeKind::Other},
        MountCase{"Cgroup", "cgroup2 /sys/fs/cgroup cgroup2 rw 0 0", "/sys/fs/cgroup/", VolumeKind::Other},
        MountCase{"EscapedBlank", "/dev/sdc1 /mnt/my\\040disk ext4 rw 0 0", "/mnt/my disk/",
                  VolumeKind::Fixed}),
    [](const ::testing::TestParamInfo<MountCase>& info) { return std::string(info.param.name); });

TEST(MountTableOrder, KeepsTheOrderAndTheLaterMountOfAPoint)
{
    const QList<SearchVolume> volumes =
        volumesFromMountTable(QStringLiteral("/dev/sda1 / ext4 rw 0 0\n"
                                             "/dev/sdb1 /media/usb vfat rw 0 0\n"
                                             "fs1:/x /data nfs rw 0 0\n"
                                             "tmpfs /data tmpfs rw 0 0\n"),
                              [](const QString& device) { return device == QLatin1String("/dev/sdb1"); });
    // Four lines give three volumes because /data is mounted twice. The later tmpfs line decides
    // its kind, so it is RamDisk rather than Network, and the entries stay in table order.
    ASSERT_EQ(volumes.size(), 3);
    EXPECT_EQ(volumes[0].root, QStringLiteral("/"));
    EXPECT_EQ(volumes[1].root, QStringLiteral("/media/usb/"));
    EXPECT_EQ(volumes[1].kind, VolumeKind::Removable);
    EXPECT_EQ(volumes[2].root, QStringLiteral("/data/"));
    EXPECT_EQ(volumes[2].kind, VolumeKind::RamDisk);
}

// Each test gets a fresh QTemporaryDir, which is removed with its contents when the fixture is
// destroyed.
class NativeIniSearch : public ::testing::Test
{
  protected:
    // Without a valid directory every path below would be meaningless, so SetUp stops the test.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // Creates the parent folders, then an empty file, and returns the file's full path. A failed
    // open is reported, but the path is still returned.
    QString make(const QString& relative)
    {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(NativeIniSearch, FindsTheSuiteFolderBesideWardlineApp)
{
    const QString ini = make(QStringLiteral("WardLINE.Cfg/WardLINE.ini"));
    // The program file itself is never created; the search only needs its path to find the folders
    // around it.
    const QString program = dir.filePath(QStringLiteral("WardLINE.APP/Evidence/Evidence"));
    const IniSearchPlatform& platform = IniSearchPlatform::native();
    EXPECT_EQ(findWardlineIni(program, platform), ini);
    // On the native platform the upper-case variant returns the path exactly as created, unlike
    // the drive-table cases.
    EXPECT_EQ(findWardlineIniUpperCase(program, platform), ini);
    EXPECT_FALSE(isMobileInstallation(program, platform));
}

// Both the suite folder and a Roadbook.ini exist here; the Roadbook beside the program must win
// and mark the installation mobile.
TEST_F(NativeIniSearch, RoadbookBesideTheProgram)
{
    make(QStringLiteral("WardLINE.Cfg/WardLINE.ini"));
    const QString roadbook = make(QStringLiteral("WardLINE.APP/Evidence/Roadbook.ini"));
    const QString program = dir.filePath(QStringLiteral("WardLINE.APP/Evidence/Evidence"));
    EXPECT_EQ(findWardlineIni(program, IniSearchPlatform::native()), roadbook);
    EXPECT_TRUE(isMobileInstallation(program, IniSearchPlatform::native()));
}

TEST_F(NativeIniSearch, MachineVolumesAreMountRoots)
{
    const IniSearchPlatform& platform = IniSearchPlatform::native();
    const QList<SearchVolume> volumes = platform.volumes();
    ASSERT_FALSE(volumes.isEmpty());
    for (const SearchVolume& v : volumes)
        EXPECT_TRUE(v.root.startsWith(QLatin1Char('/')) && v.root.endsWith(QLatin1Char('/')))
            << v.root.toStdString();
    const QString root = platform.volumeRootOf(dir.path() + QLatin1Char('/'));
    // The volume holding the temporary directory must have a root that is a prefix of that
    // directory's path.
    EXPECT_TRUE((dir.path() + QLatin1Char('/')).startsWith(root)) << root.toStdString();
}
