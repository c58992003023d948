/*
 * Tests WardlineIni, which locates the suite's WardLINE.ini, or a Roadbook.ini beside the program
 * that makes the installation mobile. It reads paths, paging, server key and connection string
 * from that file, and lets a host name the file or set the values itself once the matching
 * override flag is on. The program path, the search platform and an explicit file are static
 * settings shared by all instances, so the fixture resets them after each test. Later cases cover
 * the connection-string overlay, how LibPath is made absolute from the file's folder, and
 * IniFile's own text and boolean parsing.
 */
#include "db/WardlineIni.h"
#include "db/DriveTableSearchPlatform.h"
#include "db/IniFile.h"
#include "tests/support/Printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace ek;

namespace {

// Exercises the format: comment lines starting with ; or #, section and key names in mixed case,
// padded values, a relative LibPath and a ConnStr value that holds = and ;.
const char* fullIni = "; the suite's settings\n"
                      "[paths]\n"
                      "  HelpPath =  C:\\WardLINE.APP\\Help  \n"
                      "LOGPATH=C:\\Logs\n"
                      "LibPath=..\\Lib\n"
                      "# paging on\n"
                      "[Paging]\n"
                      "Enabled=1\n"
                      "[SERVER]\n"
                      "serverkey=KEY-7\n"
                      "[DataProvider]\n"
                      "ConnStr=Provider=SQLite;Data Source=/data/Cfg.db\n"
                      "[UserAccess]\n"
                      "PermissionCaching=0\n"
                      "UseWindowsAuthentication=yes\n"
                      "[USER_DATA]\n"
                      "Agency=PD01\n";

// Each test starts from the machine's own platform and the running program, and leaves them so.
class WardlineIniTest : public ::testing::Test
{
  protected:
    // Every file the tests write goes under this folder, so a folder that failed to be created
    // stops the test here.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // An empty program path, a null platform and an empty explicit file put the three static
    // settings back.
    void TearDown() override
    {
        WardlineIni::setProgramPathForSearch({});
        WardlineIni::setSearchPlatform(nullptr);
        WardlineIni::setExplicitIniFile({});
    }
    // Writes content below the temporary folder, creating missing parent folders, and returns the
    // full path. A failed open only records a failure, so the path is still returned.
    QString write(const QString& relative, const QByteArray& content)
    {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }
    // A suite installation in the temporary folder: the program beside WARDLINE.APP, the file in
    // WardLINE.Cfg.
    QString installSuite(const QByteArray& content = fullIni)
    {
        // The program path names a file in WardLINE.APP/Evidence; with this layout the search
        // finds WardLINE.Cfg/WardLINE.ini at the temporary folder's top.
        WardlineIni::setProgramPathForSearch(dir.filePath(QStringLiteral("WardLINE.APP/Evidence/Evidence")));
        return write(QStringLiteral("WardLINE.Cfg/WardLINE.ini"), content);
    }
    // A component whose values the host sets.
    static std::unique_ptr<WardlineIni> hostSet()
    {
        // Built with (nullptr, false), unlike the default constructor it does not throw when no
        // file can be found. HostNamesTheFileBeforeLoading relies on this.
        auto ini = std::make_unique<WardlineIni>(nullptr, false);
        ini->setOverrideIniFileName(true);
        ini->setOverrideSettings(true);
        // Called with no file named; with both overrides on, the tests then set the file and
        // LibPath themselves.
        ini->loaded();
        return ini;
    }
    QTemporaryDir dir;
};

// Returns the message of the Error the action throws, or "(no error)" so a missing throw shows as
// a mismatched string. Other exception types pass through.
QString messageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Error& e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

} // namespace

TEST_F(WardlineIniTest, LoadsTheSettingsOfTheFileFound)
{
    const QString path = installSuite();
    // The default constructor searches and loads straight away.
    const WardlineIni ini;
    EXPECT_EQ(ini.wardlineIni(), path);
    EXPECT_FALSE(ini.isMobile());
    // Values lose surrounding blanks, and section and key names match whatever their case, as with
    // [paths], LOGPATH and serverkey.
    EXPECT_EQ(ini.helpFilePath(), QStringLiteral("C:\\WardLINE.APP\\Help"));
    EXPECT_EQ(ini.logFilePath(), QStringLiteral("C:\\Logs"));
    EXPECT_TRUE(ini.pagingEnabled());
    EXPECT_EQ(ini.serverKey(), QStringLiteral("KEY-7"));
    EXPECT_EQ(ini.libPathUnexpanded(), QStringLiteral("..\\Lib"));
    // ..\Lib is resolved against the file's folder WardLINE.Cfg, giving Lib at the temporary
    // folder's top.
    EXPECT_EQ(ini.libPath(), dir.filePath(QStringLiteral("Lib")));
    EXPECT_EQ(ini.connectionString(), QStringLiteral("Provider=SQLite;Data Source=/data/Cfg.db"));
}

TEST_F(WardlineIniTest, OtherKeysOfTheFile)
{
    installSuite();
    const WardlineIni ini;
    // PermissionCaching=0 reads as false despite the true default, and the absent
    // AllowAllAgencyAccess returns its default.
    EXPECT_FALSE(ini.readBool(QStringLiteral("UserAccess"), QStringLiteral("PermissionCaching"), true));
    EXPECT_TRUE(ini.readBool(QStringLiteral("UserAccess"), QStringLiteral("AllowAllAgencyAccess"), true));
    // yes is not an integer, so the default false comes back; the lower-case section name still
    // matches.
    EXPECT_FALSE(
        ini.readBool(QStringLiteral("useraccess"), QStringLiteral("UseWindowsAuthentication"), false));
    EXPECT_EQ(ini.readString(QStringLiteral("User_Data"), QStringLiteral("agency")), QStringLiteral("PD01"));
    // A missing key returns the supplied default.
    EXPECT_EQ(ini.readString(QStringLiteral("USER_DATA"), QStringLiteral("Missing"), QStringLiteral("dflt")),
              QStringLiteral("dflt"));
}

TEST_F(WardlineIniTest, RoadbookMakesAMobileInstallation)
{
    installSuite();
    // A Roadbook.ini in the program's own folder is chosen over the suite file, and it makes the
    // installation mobile.
    const QString roadbook = write(QStringLiteral("WardLINE.APP/Evidence/Roadbook.ini"),
                                   "[DataProvider]\nConnStr=Provider=SQLite;Data Source=/m/Cfg.db\n");
    const WardlineIni ini;
    EXPECT_TRUE(ini.isMobile());
    EXPECT_EQ(ini.wardlineIni(), roadbook);
    EXPECT_EQ(ini.connectionString(), QStringLiteral("Provider=SQLite;Data Source=/m/Cfg.db"));
}

TEST_F(WardlineIniTest, MissingConnectionStringNamesTheFile)
{
    // A missing DataProvider section and a blank ConnStr both count as no connection string, and
    // the message names the file that was found.
    for (const QByteArray& content :
         {QByteArray("[Paths]\nHelpPath=x\n"), QByteArray("[DataProvider]\nConnStr=  \n")}) {
        const QString path = installSuite(content);
        try {
            WardlineIni ini;
            // ADD_FAILURE does not end the test, so the second content is still tried.
            ADD_FAILURE() << "no error for " << content.constData();
        } catch (const IniFileException& e) {
            EXPECT_EQ(e.message(),
                      QStringLiteral("Database connection information not found in %1 (DataProvider.ConnStr)")
                          .arg(path));
        }
    }
}

TEST_F(WardlineIniTest, NoFileAnywhere)
{
    // A platform with one empty fixed C: drive and no files, so the search can find nothing.
    const DriveTableSearchPlatform nothing({{QLatin1Char('C'), VolumeKind::Fixed, {}}}, {});
    WardlineIni::setSearchPlatform(&nothing);
    WardlineIni::setProgramPathForSearch(QStringLiteral(R"(C:\Programs\Evidence.exe)"));
    // The default constructor throws IniFileException whose message is the bare file name followed
    // by not found.
    EXPECT_THROW(WardlineIni ini, IniFileException);
    EXPECT_EQ(messageOf([] { WardlineIni ini; }), QStringLiteral("WardLINE.ini not found."));
}

TEST_F(WardlineIniTest, HostNamesTheFileBeforeLoading)
{
    // The program path points at an empty folder, so only the named file can supply values.
    const QString path = write(QStringLiteral("elsewhere/Suite.ini"), fullIni);
    WardlineIni::setProgramPathForSearch(dir.filePath(QStringLiteral("empty/Evidence")));
    // Naming the file needs OverrideIniFileName on, and loaded() then uses that file instead of
    // searching.
    WardlineIni ini(nullptr, false);
    ini.setOverrideIniFileName(true);
    ini.setWardlineIni(path);
    ini.loaded();
    EXPECT_EQ(ini.wardlineIni(), path);
    EXPECT_EQ(ini.serverKey(), QStringLiteral("KEY-7"));
}

TEST_F(WardlineIniTest, RelativeFileNameIsKeptInFull)
{
    const QString path = write(QStringLiteral("rel/WardLINE.ini"), fullIni);
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    WardlineIni::setProgramPathForSearch(dir.filePath(QStringLiteral("empty/Evidence")));
    auto ini = std::make_unique<WardlineIni>(nullptr, false);
    ini->setOverrideIniFileName(true);
    // The relative name is resolved against the current folder at the moment it is set, so
    // restoring the folder afterwards leaves the chosen file unchanged.
    EXPECT_NO_THROW(ini->setWardlineIni(QStringLiteral("rel/WardLINE.ini")));
    QDir::setCurrent(previous);
    ini->loaded();
    EXPECT_EQ(ini->wardlineIni(), path);
    EXPECT_EQ(ini->serverKey(), QStringLiteral("KEY-7"));
    // LibPath resolves from the resolved file's folder.
    EXPECT_EQ(ini->libPath(), dir.filePath(QStringLiteral("Lib")));
}

TEST_F(WardlineIniTest, ExplicitFileReplacesTheSearch)
{
    const QString path = write(QStringLiteral("cmdline/WardLINE.ini"), fullIni);
    WardlineIni::setProgramPathForSearch(dir.filePath(QStringLiteral("empty/Evidence")));
    // The explicit file replaces the search for later instances.
    WardlineIni::setExplicitIniFile(path);
    const WardlineIni ini;
    EXPECT_EQ(ini.wardlineIni(), path);
    EXPECT_EQ(ini.serverKey(), QStringLiteral("KEY-7"));

    const QString missing = dir.filePath(QStringLiteral("cmdline/none.ini"));
    WardlineIni::setExplicitIniFile(missing);
    // A missing explicit file gives an error naming it rather than the search's not-found message.
    EXPECT_EQ(messageOf([] { WardlineIni again; }), QStringLiteral("File not found: '%1'").arg(missing));
}

TEST_F(WardlineIniTest, SettingTheFileReadsItAtOnce)
{
    installSuite();
    WardlineIni ini;
    // Naming a file is refused while OverrideIniFileName is off.
    EXPECT_EQ(messageOf([&] { ini.setWardlineIni(QStringLiteral("/x.ini")); }),
              QStringLiteral("Cannot set WardlineIni when OverrideIniFileName is False"));
    ini.setOverrideIniFileName(true);
    const QString missing = dir.filePath(QStringLiteral("nope.ini"));
    try {
        // A missing file throws from setWardlineIni itself, before any later call.
        ini.setWardlineIni(missing);
        ADD_FAILURE() << "no error";
    } catch (const IniFileException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("File not found: '%1'").arg(missing));
    }
    const QString other =
        write(QStringLiteral("other.ini"),
              "[DataProvider]\nConnStr=Provider=SQLite;Data Source=/o.db\n[Server]\nServerKey=O\n");
    // A valid file is read at once, and its values replace the suite file's.
    ini.setWardlineIni(other);
    EXPECT_EQ(ini.wardlineIni(), other);
    EXPECT_EQ(ini.serverKey(), QStringLiteral("O"));
    EXPECT_EQ(ini.connectionString(), QStringLiteral("Provider=SQLite;Data Source=/o.db"));
}

TEST_F(WardlineIniTest, SwitchingOverridesOffReadsAgain)
{
    const QString path = installSuite();
    WardlineIni ini;
    // With OverrideSettings on, setters replace the file's values.
    ini.setOverrideSettings(true);
    ini.setServerKey(QStringLiteral("HOST"));
    ini.setConnectionString(QStringLiteral("Provider=SQLite;Data Source=/host.db"));
    EXPECT_EQ(ini.serverKey(), QStringLiteral("HOST"));
    // Turning the flag off reads the file again and drops the host's values.
    ini.setOverrideSettings(false);
    EXPECT_EQ(ini.serverKey(), QStringLiteral("KEY-7"));
    EXPECT_EQ(ini.connectionString(), QStringLiteral("Provider=SQLite;Data Source=/data/Cfg.db"));

    ini.setOverrideIniFileName(true);
    ini.setWardlineIni(write(QStringLiteral("other.ini"), "[DataProvider]\nConnStr=x=1\n"));
    // Turning OverrideIniFileName off goes back to the searched file and its values.
    ini.setOverrideIniFileName(false);
    EXPECT_EQ(ini.wardlineIni(), path);
    EXPECT_EQ(ini.connectionString(), QStringLiteral("Provider=SQLite;Data Source=/data/Cfg.db"));
}

namespace {

// One overridable property: its name as written in the refusal message, a setter, and a check that
// the getter returns the value set.
struct OverrideCase
{
    const char* property;
    std::function<void(WardlineIni&)> set;
    std::function<bool(const WardlineIni&)> took;
};

void PrintTo(const OverrideCase& c, std::ostream* os)
{
    *os << c.property;
}

} // namespace

class WardlineIniOverride : public WardlineIniTest, public ::testing::WithParamInterface<OverrideCase>
{
};

TEST_P(WardlineIniOverride, RefusedUnlessOverrideSettings)
{
    installSuite();
    WardlineIni ini;
    try {
        // Without OverrideSettings each setter must throw a plain Error. IniFileException is
        // caught first because it is also caught as Error, which messageOf relies on elsewhere.
        GetParam().set(ini);
        ADD_FAILURE() << "no error";
    } catch (const IniFileException&) {
        ADD_FAILURE() << "a plain error was expected";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Cannot set %1 when OverrideSettings is False")
                                   .arg(QLatin1String(GetParam().property)));
    }
    ini.setOverrideSettings(true);
    // Once OverrideSettings is on, the same setter must succeed and take effect.
    GetParam().set(ini);
    EXPECT_TRUE(GetParam().took(ini));
}

// Each case is reported under its property name.
INSTANTIATE_TEST_SUITE_P(
    Properties, WardlineIniOverride,
    ::testing::Values(
        OverrideCase{"ConnectionString", [](WardlineIni& i) { i.setConnectionString(QStringLiteral("a=1")); },
                     [](const WardlineIni& i) { return i.connectionString() == QLatin1String("a=1"); }},
        OverrideCase{"HelpFilePath", [](WardlineIni& i) { i.setHelpFilePath(QStringLiteral("h")); },
                     [](const WardlineIni& i) { return i.helpFilePath() == QLatin1String("h"); }},
        OverrideCase{"IsMobile", [](WardlineIni& i) { i.setIsMobile(true); },
                     [](const WardlineIni& i) { return i.isMobile(); }},
        OverrideCase{"LogFilePath", [](WardlineIni& i) { i.setLogFilePath(QStringLiteral("l")); },
                     [](const WardlineIni& i) { return i.logFilePath() == QLatin1String("l"); }},
        OverrideCase{"PagingEnabled", [](WardlineIni& i) { i.setPagingEnabled(false); },
                     [](const WardlineIni& i) { return !i.pagingEnabled(); }},
        OverrideCase{"ServerKey", [](WardlineIni& i) { i.setServerKey(QStringLiteral("k")); },
                     [](const WardlineIni& i) { return i.serverKey() == QLatin1String("k"); }},
        OverrideCase{"LibPathUnexpanded",
                     [](WardlineIni& i) { i.setLibPathUnexpanded(QStringLiteral("C:\\L")); },
                     [](const WardlineIni& i) { return i.libPathUnexpanded() == QLatin1String("C:\\L"); }}),
    [](const ::testing::TestParamInfo<OverrideCase>& info) { return std::string(info.param.property); });

TEST_F(WardlineIniTest, OverlayCanAlwaysBeSetAndKeepsTheBase)
{
    installSuite();
    WardlineIni ini;
    // The overlay is accepted even with OverrideSettings off. An empty Data Source deletes that
    // entry and User ID is appended.
    ini.setConnectionStringOverlay(QStringLiteral("Data Source=;User ID=clerk"));
    EXPECT_EQ(ini.connectionString(), QStringLiteral("Provider=SQLite;User ID=clerk"));
    // An empty overlay brings back the base unchanged; this base has no trailing semicolon to
    // lose.
    ini.setConnectionStringOverlay({});
    EXPECT_EQ(ini.connectionString(), QStringLiteral("Provider=SQLite;Data Source=/data/Cfg.db"));
}

namespace {

struct IniOverlayCase
{
    const char* name;
    const char* base;
    const char* overlay;
    const char* expected;
};

void PrintTo(const IniOverlayCase& c, std::ostream* os)
{
    *os << c.name;
}

} // namespace

class WardlineIniOverlay : public ::testing::TestWithParam<IniOverlayCase>
{
};

TEST_P(WardlineIniOverlay, ConnectionStringIsTheBaseUnderTheOverlay)
{
    const IniOverlayCase& c = GetParam();
    WardlineIni ini(nullptr, false);
    ini.setOverrideIniFileName(true);
    ini.setOverrideSettings(true);
    ini.loaded();
    // Both overrides are on, so the base can be set without any file.
    ini.setConnectionString(QString::fromUtf8(c.base));
    ini.setConnectionStringOverlay(QString::fromUtf8(c.overlay));
    EXPECT_EQ(ini.connectionString(), QString::fromUtf8(c.expected));
    // connectionString with an overlay must match the static applyConnectionStringOverlay on the
    // same inputs.
    EXPECT_EQ(
        WardlineIni::applyConnectionStringOverlay(QString::fromUtf8(c.base), QString::fromUtf8(c.overlay)),
        QString::fromUtf8(c.expected));
}

// Beyond the connstr cases, a replaced entry keeps the base's spelling of the name with the
// overlay's value. Only the first = splits a name from its value.
INSTANTIATE_TEST_SUITE_P(
    Cases, WardlineIniOverlay,
    ::testing::Values(
        IniOverlayCase{"EmptiedEntryDeletedNewOneAppended", "a=1;c=3", "A=;B=2", "c=3;B=2"},
        IniOverlayCase{"EmptyOverlayLosesTrailingSemicolon", "a=1;c=3;", "", "a=1;c=3"},
        IniOverlayCase{"SqlLoginReplacesWindowsAuthentication", "Integrated Security=SSPI;Data Source=srv",
                       "Integrated Security=;User ID=clerk;Password=pw",
                       "Data Source=srv;User ID=clerk;Password=pw"},
        IniOverlayCase{"FirstOverlayValueWins", "a=1", "A=2;a=3", "a=2"},
        IniOverlayCase{"EmptyValueForAbsentNameDoesNothing", "a=1", "b=", "a=1"},
        IniOverlayCase{"ReplacedValueKeepsBaseName", "Data Source=x", "DATA SOURCE=y", "Data Source=y"},
        IniOverlayCase{"ValueMayHoldEquals", "a=1", "b=x=y", "a=1;b=x=y"}),
    [](const ::testing::TestParamInfo<IniOverlayCase>& info) { return std::string(info.param.name); });

namespace {

// iniFile is the configuration file's path in Windows form, libPath the raw LibPath value, and
// expected the result of libPath().
struct LibPathCase
{
    const char* name;
    const char* iniFile;
    const char* libPath;
    const char* expected;
};

void PrintTo(const LibPathCase& c, std::ostream* os)
{
    *os << c.name;
}

} // namespace

class WardlineIniLibPath : public WardlineIniTest, public ::testing::WithParamInterface<LibPathCase>
{
};

TEST_P(WardlineIniLibPath, MadeAbsoluteFromTheConfigurationFile)
{
    const LibPathCase& c = GetParam();
    // A fixed C: drive and a network Z: drive whose share is \\fs1\suite. The configuration file
    // is listed as existing so setWardlineIni accepts it.
    const DriveTableSearchPlatform platform(
        {{QLatin1Char('C'), VolumeKind::Fixed, {}},
         {QLatin1Char('Z'), VolumeKind::Network, QStringLiteral(R"(\\fs1\suite)")}},
        {QString::fromUtf8(c.iniFile)});
    WardlineIni::setSearchPlatform(&platform);
    const auto ini = hostSet();
    ini->setWardlineIni(QString::fromUtf8(c.iniFile));
    ini->setLibPathUnexpanded(QString::fromUtf8(c.libPath));
    EXPECT_EQ(ini->libPath(), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    WindowsStyle, WardlineIniLibPath,
    ::testing::Values(
        LibPathCase{"DriveLetterUnchanged", R"(C:\WardLINE.Cfg\WardLINE.ini)", R"(D:\Lib)", R"(D:\Lib)"},
        LibPathCase{"UncUnchanged", R"(C:\WardLINE.Cfg\WardLINE.ini)", R"(\\server\lib\)",
                    R"(\\server\lib\)"},
        LibPathCase{"RootedTakesTheFileDrive", R"(C:\WardLINE.Cfg\WardLINE.ini)", R"(\Lib\Dll)",
                    R"(C:\Lib\Dll)"},
        LibPathCase{"RootedOnANetworkFile", R"(\\fs1\suite\WardLINE.Cfg\WardLINE.ini)", R"(\Lib)",
                    R"(\\fs1\suite\Lib)"},
        LibPathCase{"ParentFolder", R"(C:\Suite\WardLINE.Cfg\WardLINE.ini)", R"(..\Lib)", R"(C:\Suite\Lib)"},
        LibPathCase{"Subfolder", R"(C:\WardLINE.Cfg\WardLINE.ini)", R"(Lib\.\x)", R"(C:\WardLINE.Cfg\Lib\x)"},
        LibPathCase{"MappedDriveInNetworkForm", R"(Z:\WardLINE.Cfg\WardLINE.ini)", R"(..\Lib)",
                    R"(\\fs1\suite\Lib)"},
        LibPathCase{"EmptyIsTheFileFolder", R"(C:\WardLINE.Cfg\WardLINE.ini)", "", R"(C:\WardLINE.Cfg\)"}),
    [](const ::testing::TestParamInfo<LibPathCase>& info) { return std::string(info.param.name); });

TEST_F(WardlineIniTest, LibPathOnThisMachine)
{
    const QString path = write(QStringLiteral("Suite/WardLINE.Cfg/WardLINE.ini"), fullIni);
    const auto ini = hostSet();
    ini->setWardlineIni(path);
    // On this machine an absolute path is kept as it is.
    ini->setLibPathUnexpanded(QStringLiteral("/opt/wardline/lib"));
    EXPECT_EQ(ini->libPath(), QStringLiteral("/opt/wardline/lib"));
    // Relative values join the file's folder, and backslashes are taken as separators too.
    ini->setLibPathUnexpanded(QStringLiteral("../Lib"));
    EXPECT_EQ(ini->libPath(), dir.filePath(QStringLiteral("Suite/Lib")));
    ini->setLibPathUnexpanded(QStringLiteral("..\\Lib\\x64"));
    EXPECT_EQ(ini->libPath(), dir.filePath(QStringLiteral("Suite/Lib/x64")));
    // A rooted \Lib gets a root that depends on the machine, so only the leading / and the
    // trailing /Lib are checked.
    ini->setLibPathUnexpanded(QStringLiteral("\\Lib"));
    EXPECT_TRUE(ini->libPath().startsWith(QLatin1Char('/')) && ini->libPath().endsWith(QLatin1String("/Lib")))
        << ini->libPath().toStdString();
}

namespace {

struct IniTextCase
{
    const char* name;
    QByteArray content;
    const char* section;
    const char* key;
    const char* expected; // nullptr: missing
};

void PrintTo(const IniTextCase& c, std::ostream* os)
{
    *os << c.name;
}

} // namespace

class IniFileText : public WardlineIniTest, public ::testing::WithParamInterface<IniTextCase>
{
};

TEST_P(IniFileText, ReadsTheSuiteFormat)
{
    const IniTextCase& c = GetParam();
    IniFile ini;
    // load returns false when the file cannot be read.
    ASSERT_TRUE(ini.load(write(QStringLiteral("t.ini"), c.content)));
    const QString section = QString::fromUtf8(c.section);
    const QString key = QString::fromUtf8(c.key);
    // contains and readString must agree, and a missing key returns the supplied default.
    EXPECT_EQ(ini.contains(section, key), c.expected != nullptr);
    EXPECT_EQ(ini.readString(section, key, QStringLiteral("<none>")),
              c.expected ? QString::fromUtf8(c.expected) : QStringLiteral("<none>"));
}

// Names ignore case and are trimmed along with values. Lines starting with ; or # after blanks are
// comments, and the first of two equal keys wins. A repeated section adds to the earlier one, and
// a line without = is skipped. A UTF-8 mark is dropped, bytes that are not UTF-8 are read as
// Latin-1, and UTF-16 with its mark is read as well; expected values are written in UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniFileText,
    ::testing::Values(
        IniTextCase{"CaseOfNamesIgnored", "[Paths]\nHelpPath=h\n", "PATHS", "helppath", "h"},
        IniTextCase{"ValuesAndNamesTrimmed", "[ Paths ]\n  HelpPath  =  a b \t\r\n", "Paths", "HelpPath",
                    "a b"},
        IniTextCase{"SemicolonComment", "[P]\n;K=1\n", "P", "K", nullptr},
        IniTextCase{"HashComment", "[P]\n  # K=1\n", "P", "K", nullptr},
        IniTextCase{"FirstOfTwoKeysWins", "[P]\nK=1\nK=2\n", "P", "K", "1"},
        IniTextCase{"RepeatedSectionAddsKeys", "[P]\nA=1\n[Q]\n[P]\nB=2\n", "P", "B", "2"},
        IniTextCase{"KeyOfOtherSectionMissing", "[P]\nA=1\n[Q]\n", "Q", "A", nullptr},
        IniTextCase{"EmptyValue", "[P]\nA=\n", "P", "A", ""},
        IniTextCase{"ValueKeepsEqualsAndSemicolons", "[D]\nConnStr=a=1;b=2;\n", "D", "ConnStr", "a=1;b=2;"},
        IniTextCase{"LineWithoutEqualsIgnored", "[P]\nnonsense\nA=1\n", "P", "nonsense", nullptr},
        IniTextCase{"Utf8WithMark", "\xEF\xBB\xBF[P]\nA=\xC3\xA9\n", "P", "A", "\xC3\xA9"},
        IniTextCase{"Latin1WhenNotUtf8", "[P]\nA=\xE9t\xE9\n", "P", "A", "\xC3\xA9t\xC3\xA9"},
        IniTextCase{"Utf16WithMark", QByteArray("\xFF\xFE[\0P\0]\0\n\0A\0=\0x\0", 16), "P", "A", "x"}),
    [](const ::testing::TestParamInfo<IniTextCase>& info) { return std::string(info.param.name); });

namespace {

struct BoolCase
{
    const char* name;
    const char* line; // nullptr: no key
    bool defaultValue;
    bool expected;
};

void PrintTo(const BoolCase& c, std::ostream* os)
{
    *os << c.name;
}

} // namespace

class IniFileBool : public ::testing::TestWithParam<BoolCase>
{
};

TEST_P(IniFileBool, IntegerZeroIsFalse)
{
    const BoolCase& c = GetParam();
    // fromText parses a string directly, with no file involved.
    const IniFile ini =
        IniFile::fromText(QStringLiteral("[Paging]\n") + (c.line ? QString::fromUtf8(c.line) : QString()));
    EXPECT_EQ(ini.readBool(QStringLiteral("Paging"), QStringLiteral("Enabled"), c.defaultValue), c.expected);
}

// Any integer that fits, including negative ones, is true unless it is zero, and blanks around it
// are allowed. Words, an empty value, a number too large to convert and a missing key all give the
// default.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniFileBool,
    ::testing::Values(BoolCase{"One", "Enabled=1", false, true}, BoolCase{"Zero", "Enabled=0", true, false},
                      BoolCase{"OtherInteger", "Enabled=7", false, true},
                      BoolCase{"Negative", "Enabled=-1", false, true},
                      BoolCase{"Blanks", "Enabled= 0 ", true, false},
                      BoolCase{"WordGivesDefaultTrue", "Enabled=yes", true, true},
                      BoolCase{"WordGivesDefaultFalse", "Enabled=true", false, false},
                      BoolCase{"EmptyGivesDefault", "Enabled=", true, true},
                      BoolCase{"TooLargeGivesDefault", "Enabled=99999999999", false, false},
                      BoolCase{"MissingGivesDefault", nullptr, true, true}),
    [](const ::testing::TestParamInfo<BoolCase>& info) { return std::string(info.param.name); });
