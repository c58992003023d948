// Crash reports: what a crashing program leaves behind, which errors make no report, how reports are
// sent, and the notice at the next start.
#include "access/CustomErrorInfo.h"
#include "app/CrashReporter.h"
#include "app/EarlierCrashReports.h"
#include "app/ErrorReportingSettings.h"
#include "db/Error.h"
#include "db/RecordLocks.h"
#include "db/UnexpectedError.h"
#include "tests/support/ScriptedPrompter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

namespace ek {
namespace {

// Marker strings: the crash tests check that neither appears in the worker's output or in its
// report. The second one is written into the settings file as the upload password.
constexpr char workerPassword[] = "Hunter2-Secret!";
constexpr char settingsPassword[] = "Upload-Pa55word";
// 60 characters, 40 'F' followed by 20 'X'. Cutting to 50 keeps all the F's and 10 X's, which is
// the expected WDFullName value.
const QString fullName60 = QString(40, QLatin1Char('F')) + QString(20, QLatin1Char('X'));

// Permission bits, including setuid, setgid and sticky, read through stat; gives 0 when stat
// fails, which never equals the 0700 or 0600 expected later.
unsigned modeOf(const QString& path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode & 07777;
}

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A failed ASSERT in this void helper returns only from the helper, and the calling test
// continues. Permissions are set after writing and closing the file.
void writeText(const QString& path, const QString& text, QFile::Permissions permissions)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
    file.close();
    ASSERT_TRUE(file.setPermissions(permissions));
}

constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
// Adds only group read, which is enough to make a file one that other users can read.
constexpr QFile::Permissions groupReadable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;

// Only *.txt files count as reports, so other files in the folder are ignored.
QStringList reportsIn(const QString& folder)
{
    QStringList reports;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.txt")}, QDir::Files))
        reports << QDir(folder).filePath(name);
    return reports;
}

// The lines of the report between "Custom data:" and the time of the crash.
QStringList customDataOf(const QString& report)
{
    // Returns an empty list when the "Custom data:" line is missing, because start is -1 and the
    // loop condition fails at once. Blank lines are skipped, and reading stops at the first line
    // starting with "Time: " or at the end.
    const QStringList lines = report.split(QLatin1Char('\n'));
    const qsizetype start = lines.indexOf(QStringLiteral("Custom data:"));
    QStringList fields;
    for (qsizetype i = start + 1;
         start >= 0 && i < lines.size() && !lines[i].startsWith(QLatin1String("Time: ")); ++i)
        if (!lines[i].isEmpty())
            fields << lines[i];
    return fields;
}

// The stack trace: the lines after its title, at least one frame of this program.
void expectStackTrace(const QString& report)
{
    // 14 is the length of "\nStack trace:\n", so the text taken starts at the first frame; at
    // least three non-blank lines must follow.
    const qsizetype at = report.indexOf(QLatin1String("\nStack trace:\n"));
    ASSERT_GE(at, 0) << report.toStdString();
    const QStringList frames = report.mid(at + 14).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_GE(frames.size(), 3) << report.toStdString();
}

// ---- A crashing program -------------------------------------------------------------------------

struct CrashCase
{
    // The worker's first argument, which picks the way it crashes; it also names the test case.
    const char* how;
    // How the program must end: "status N" as the shell reports it (128 + signal for a signal).
    int shellStatus;
    // Texts the report must contain for this way of crashing.
    QStringList reportMentions;
};
void PrintTo(const CrashCase& c, std::ostream* os)
{
    *os << c.how;
}

class CrashingProgram : public ::testing::TestWithParam<CrashCase>
{
  protected:
    // Where the worker writes its reports, under the temporary XDG_DATA_HOME that runWorker sets.
    QString folder() const { return m_home.filePath(QStringLiteral("exhibit-keeper/crash-reports")); }

    // Runs the worker through a shell, which reports a death by signal as 128 + the signal.
    int runWorker(const QStringList& args, QString* output = nullptr)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Points the worker at the temporary home, and at the offscreen platform so it can create
        // windows without a display.
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        // With sh -c the first argument after the script becomes $0, so "$0" is the worker and
        // "$@" its arguments. ulimit -c 0 stops core dumps. The final echo prints the worker's
        // exit status, which the shell gives as 128 + signal after a death by signal.
        process.start(QStringLiteral("/bin/sh"),
                      QStringList{QStringLiteral("-c"),
                                  QStringLiteral("ulimit -c 0; \"$0\" \"$@\"; echo \"status $?\""),
                                  QStringLiteral(EK_CRASH_WORKER)} +
                          args);
        // Waits at most 60 seconds for the worker.
        EXPECT_TRUE(process.waitForFinished(60000));
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        if (output)
            *output = out;
        // lastIndexOf finds the shell's own status line even if the worker printed "status "
        // earlier; 7 is the length of that prefix. The result is -1 when no status line appears,
        // for example after a timeout.
        const qsizetype at = out.lastIndexOf(QLatin1String("status "));
        return at < 0 ? -1 : out.mid(at + 7).trimmed().toInt();
    }

    // Each test gets its own temporary home, so reports left by other tests never count toward the
    // one-report check.
    QTemporaryDir m_home;
};

TEST_P(CrashingProgram, LeavesOneReportOnlyTheUserCanRead)
{
    const CrashCase& c = GetParam();
    QTemporaryDir settingsDir;
    const QString settings = settingsDir.filePath(QStringLiteral("ErrorReporting.ini"));
    // Upload method 5 with an HTTPS URL, a user and a password, in an owner-only file, so sending
    // is fully set up and the password's absence from the output can be checked.
    writeText(
        settings,
        QStringLiteral(
            "[ErrorReporting]\nMethod=5\nURL=https://reports.invalid/upload\nWebUser=clerk\nWebPassword=%1\n")
            .arg(QLatin1String(settingsPassword)),
        ownerOnly);

    QString output;
    EXPECT_EQ(runWorker({QString::fromLatin1(c.how), QStringLiteral("--settings"), settings}, &output),
              c.shellStatus)
        << output.toStdString();

    const QStringList reports = reportsIn(folder());
    ASSERT_EQ(reports.size(), 1) << output.toStdString();
    // The report folder must be 0700 and the report 0600.
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(modeOf(reports.first()), 0600u);
    const QString report = readText(reports.first());
    EXPECT_TRUE(report.startsWith(
        QLatin1String("Exhibit Keeper crash report\nProgram: crash_worker\nVersion: 9.8.7\n")))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QLatin1String("\nActive window: QMainWindow\n"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QLatin1String("\nFocused control: QLineEdit\n"))) << report.toStdString();
    // No login took place, so only the user and agency fields appear, each as UNKNOWN.
    EXPECT_EQ(customDataOf(report),
              (QStringList{QStringLiteral("WDUserName=UNKNOWN"), QStringLiteral("WDAgencyName=UNKNOWN")}));
    for (const QString& mention : c.reportMentions)
        EXPECT_TRUE(report.contains(mention)) << mention.toStdString() << "\n" << report.toStdString();
    expectStackTrace(report);
    // The password checks cover both what the worker printed and what it wrote.
    for (const QString& text : {output, report}) {
        EXPECT_FALSE(text.contains(QLatin1String(workerPassword))) << text.toStdString();
        EXPECT_FALSE(text.contains(QLatin1String(settingsPassword))) << text.toStdString();
    }
}

// Segmentation faults and aborts end as 128 + the signal, and std::terminate also ends by abort.
// An exception the reporter catches ends with its own endedExitCode. The segv case also expects
// the fault address line to read 0x0.
INSTANTIATE_TEST_SUITE_P(
    Crashes, CrashingProgram,
    ::testing::Values(
        CrashCase{
            "segv", 128 + SIGSEGV, {QStringLiteral("\nSignal: SIGSEGV"), QStringLiteral("\nAddress: 0x0\n")}},
        CrashCase{"abort", 128 + SIGABRT, {QStringLiteral("\nSignal: SIGABRT")}},
        CrashCase{"throw",
                  CrashReporter::endedExitCode,
                  {QStringLiteral(
                      "\nError type: std::runtime_error\nMessage: The worker's event handler failed.\n")}},
        CrashCase{"terminate",
                  128 + SIGABRT,
                  {QStringLiteral("\nEnded by: std::terminate\nError type: std::logic_error\nMessage: Nobody "
                                  "caught this.\n")}}),
    [](const ::testing::TestParamInfo<CrashCase>& info) { return std::string(info.param.how); });

TEST_F(CrashingProgram, ReportCarriesTheLoginFieldsCutToTheirLengths)
{
    // With --login the worker fills in login fields; the expected list shows their order and the
    // full name cut to 50 characters.
    runWorker({QStringLiteral("segv"), QStringLiteral("--login")});
    const QStringList reports = reportsIn(folder());
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(customDataOf(readText(reports.first())),
              (QStringList{QStringLiteral("WDPerNo=9300"), QStringLiteral("WDUserName=CRASHTEST"),
                           QStringLiteral("WDFullName=") + fullName60.left(50),
                           QStringLiteral("WDAgencyName=Demo County Sheriff"),
                           QStringLiteral("WDAgencyAbbrev=DCSO"), QStringLiteral("WDState=WA")}));
}

TEST_F(CrashingProgram, TheDialogSaysWhereTheReportIsAndOffersTheUpload)
{
    QTemporaryDir settingsDir;
    const QString settings = settingsDir.filePath(QStringLiteral("ErrorReporting.ini"));
    writeText(settings, QStringLiteral("[ErrorReporting]\nMethod=5\nURL=https://reports.invalid/upload\n"),
              ownerOnly);
    QString output;
    runWorker({QStringLiteral("throw"), QStringLiteral("--settings"), settings}, &output);
    const QStringList reports = reportsIn(folder());
    ASSERT_EQ(reports.size(), 1);
    // The dialog text the worker prints must give the report's path exactly as it is found in the
    // folder.
    EXPECT_TRUE(output.contains(
        QStringLiteral("TASK: An unexpected error has occurred.\nThe worker's event handler failed.\n\n"
                       "A crash report was written to:\n%1\n")
            .arg(reports.first())))
        << output.toStdString();
}

// ---- Errors in normal flow ----------------------------------------------------------------------

class DerivedLockError : public WdDbLockError
{
  public:
    using WdDbLockError::WdDbLockError;
};

class CrashReporterTest : public ::testing::Test
{
  protected:
    CrashReporterTest()
    {
        // Reset before the reporter is built so login fields left by other tests do not appear in
        // its header; the destructor resets them again.
        customErrorInfo() = CustomErrorInfo::beforeAnyLogin();
        CrashReporter::Setup setup;
        setup.folder = m_dir.filePath(QStringLiteral("reports"));
        setup.programName = QStringLiteral("exhibit-keeper");
        setup.version = QStringLiteral("1.2.3");
        // Reads the settings file again each time it is called, so a test can write the file after
        // the fixture is built.
        setup.sendingSettings = [this] { return ErrorReportingSettings::load(settingsFile()); };
        // Only counts requests, so no test ends the test process.
        setup.endProgram = [this] { ++m_endRequests; };
        m_reporter = std::make_unique<CrashReporter>(setup);
        // Errors of exactly this class are ordinary: they show the plain error box and make no
        // report.
        m_reporter->addOrdinaryErrorClass<WdDbLockError>();
        QString problem;
        EXPECT_TRUE(m_reporter->install(&problem)) << problem.toStdString();
    }
    ~CrashReporterTest() override { customErrorInfo() = CustomErrorInfo::beforeAnyLogin(); }

    QString settingsFile() const { return m_dir.filePath(QStringLiteral("ErrorReporting.ini")); }
    QStringList reports() const { return reportsIn(m_dir.filePath(QStringLiteral("reports"))); }

    QTemporaryDir m_dir;
    std::unique_ptr<CrashReporter> m_reporter;
    int m_endRequests = 0;
};

const QString unexpected = QStringLiteral("An unexpected error has occurred.");

TEST_F(CrashReporterTest, LockErrorShowsTheOrdinaryBoxAndMakesNoReport)
{
    // The exact registered class: one error prompt with its own message and no report file.
    const WdDbLockError lockError(QStringLiteral("EVP_PRP.KEY1"), std::nullopt);
    test::ScriptedPrompter prompts;
    prompts.expectError(lockError.message());
    reportUnexpectedError(lockError);
    EXPECT_TRUE(prompts.scriptDone());
    EXPECT_TRUE(reports().isEmpty());
}

// Registration matches only the exact class, so a subclass is treated as unexpected and reported
// under its full type name. Answer 0 picks "Continue working", so there is no end request.
TEST_F(CrashReporterTest, ClassDerivedFromAnOrdinaryClassIsReported)
{
    test::ScriptedPrompter prompts;
    prompts.expectTask(0, unexpected);
    reportUnexpectedError(DerivedLockError(QStringLiteral("EVP_PRP.KEY1"), std::nullopt));
    ASSERT_EQ(reports().size(), 1);
    const QString report = readText(reports().first());
    EXPECT_TRUE(report.contains(QLatin1String("\nError type: ek::(anonymous namespace)::DerivedLockError\n")))
        << report.toStdString();
    EXPECT_EQ(modeOf(reports().first()), 0600u);
    EXPECT_EQ(m_endRequests, 0);
}

// The second identical error makes no second report; its prompt points to the first report
// instead. Answer 1 picks "End the program", which makes exactly one end request.
TEST_F(CrashReporterTest, SameErrorTwiceIsReportedOnce)
{
    test::ScriptedPrompter prompts;
    prompts.expectTask(0, unexpected).expectTask(1, unexpected);
    reportUnexpectedError(std::runtime_error("Twice the same."));
    reportUnexpectedError(std::runtime_error("Twice the same."));
    ASSERT_EQ(reports().size(), 1);
    ASSERT_EQ(prompts.prompts().size(), 2u);
    EXPECT_TRUE(prompts.prompts()[1].detail.contains(
        QStringLiteral("happened before in this session and was reported in:\n") + reports().first()))
        << prompts.prompts()[1].detail.toStdString();
    EXPECT_EQ(prompts.prompts()[1].choices,
              (QStringList{QStringLiteral("Continue working"), QStringLiteral("End the program")}));
    EXPECT_EQ(m_endRequests, 1);
}

// The dialog shows only the server's message; the statement and its bound value go only into the
// report.
TEST_F(CrashReporterTest, DatabaseErrorShowsItsMessageAndReportsItsStatement)
{
    test::ScriptedPrompter prompts;
    prompts.expectTask(0, unexpected);
    reportUnexpectedError(DbError(QStringLiteral("The server went away."),
                                  QStringLiteral("SELECT * FROM EVP_PRP WHERE EVPNO = ?"),
                                  {QStringLiteral("DCSO26EVP000001")}));
    ASSERT_EQ(prompts.prompts().size(), 1u);
    EXPECT_TRUE(prompts.prompts()[0].detail.startsWith(QLatin1String("The server went away.\n\n")));
    EXPECT_FALSE(prompts.prompts()[0].detail.contains(QLatin1String("SELECT")));
    ASSERT_EQ(reports().size(), 1);
    const QString report = readText(reports().first());
    EXPECT_TRUE(report.contains(QLatin1String("SELECT * FROM EVP_PRP WHERE EVPNO = ?")))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QLatin1String("DCSO26EVP000001"))) << report.toStdString();
}

// Method 4 over plain HTTP: the refusal reason is shown, and there are only the two choices, with
// no offer to send.
TEST_F(CrashReporterTest, RefusedSendingIsExplainedAndNotOffered)
{
    writeText(settingsFile(),
              QStringLiteral("[ErrorReporting]\nMethod=4\nURL=http://reports.example.org/upload\n"),
              ownerOnly);
    test::ScriptedPrompter prompts;
    prompts.expectTask(0, unexpected);
    reportUnexpectedError(std::runtime_error("Not sent."));
    ASSERT_EQ(prompts.prompts().size(), 1u);
    EXPECT_TRUE(prompts.prompts()[0].detail.contains(
        QLatin1String("The report is not sent: Crash reports are sent only over HTTPS")))
        << prompts.prompts()[0].detail.toStdString();
    EXPECT_EQ(prompts.prompts()[0].choices.size(), 2);
}

// header() reflects the current global fields each time it is called; after clear() only the
// fields set again appear, with the full name cut to 50 characters.
TEST_F(CrashReporterTest, HeaderFollowsTheLogin)
{
    EXPECT_EQ(customDataOf(QString::fromUtf8(m_reporter->header())),
              (QStringList{QStringLiteral("WDUserName=UNKNOWN"), QStringLiteral("WDAgencyName=UNKNOWN")}));
    CustomErrorInfo& fields = customErrorInfo();
    fields.clear();
    fields.setUserName(QStringLiteral("CLERK"));
    fields.setFullName(fullName60);
    EXPECT_EQ(customDataOf(QString::fromUtf8(m_reporter->header())),
              (QStringList{QStringLiteral("WDUserName=CLERK"),
                           QStringLiteral("WDFullName=") + fullName60.left(50)}));
}

// ---- Sending settings ---------------------------------------------------------------------------

struct SettingsCase
{
    const char* name;
    // Empty: no file at all.
    QString text;
    QFile::Permissions permissions = ownerOnly;
    // The defaults expect no sending and an empty refusal text; the URL is compared only for a web
    // upload.
    ErrorReportingSettings::Sending sending = ErrorReportingSettings::Sending::None;
    QString refusalMentions;
    QString url;
};
void PrintTo(const SettingsCase& c, std::ostream* os)
{
    *os << c.name;
}

class SendingSettings : public ::testing::TestWithParam<SettingsCase>
{
};

TEST_P(SendingSettings, AreReadSafely)
{
    const SettingsCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ErrorReporting.ini"));
    if (!c.text.isEmpty())
        writeText(path, c.text, c.permissions);
    // Both password files are written in every case; only the cases that name one through
    // WebPasswordFile read it, and the name is taken relative to the settings file's folder.
    writeText(dir.filePath(QStringLiteral("open-password")), QStringLiteral("Pa55\n"), groupReadable);
    writeText(dir.filePath(QStringLiteral("own-password")), QStringLiteral("Pa55\n"), ownerOnly);
    const ErrorReportingSettings settings = ErrorReportingSettings::load(path);
    EXPECT_EQ(settings.sending, c.sending) << settings.refusal.toStdString();
    // An empty refusalMentions always passes, because every QString contains the empty string.
    EXPECT_TRUE(settings.refusal.contains(c.refusalMentions)) << settings.refusal.toStdString();
    if (c.sending == ErrorReportingSettings::Sending::WebUpload)
        EXPECT_EQ(settings.url.toString(), c.url);
    else
        EXPECT_TRUE(settings.url.isEmpty());
}

using Sending = ErrorReportingSettings::Sending;
const QString https = QStringLiteral("URL=https://reports.example.org/upload\n");

// A missing method, method 0 and method 7 mean no sending. Methods 1 to 3 and 6 are refused.
// Methods 4 and 5 both accept only HTTPS with no credentials in the URL, and WebPort is merged
// into the URL. A password written in the settings file needs an owner-only file. A password file
// is judged by its own permissions, so a group-readable settings file works with an owner-only
// password file.
INSTANTIATE_TEST_SUITE_P(
    Methods, SendingSettings,
    ::testing::Values(
        SettingsCase{"MissingFile", {}},
        SettingsCase{"NoMethod", QStringLiteral("[ErrorReporting]\n") + https},
        SettingsCase{"MethodNone", QStringLiteral("[ErrorReporting]\nMethod=0\n") + https},
        SettingsCase{"MethodAboveSix", QStringLiteral("[ErrorReporting]\nMethod=7\n") + https},
        SettingsCase{"MailProgram", QStringLiteral("[ErrorReporting]\nMethod=1\n"), ownerOnly,
                     Sending::Refused, QStringLiteral("not supported; use method 5")},
        SettingsCase{"SmtpDirect", QStringLiteral("[ErrorReporting]\nMethod=2\n"), ownerOnly,
                     Sending::Refused, QStringLiteral("not supported; use method 5")},
        SettingsCase{"SmtpServer", QStringLiteral("[ErrorReporting]\nMethod=3\nSMTPHost=mail.example.org\n"),
                     ownerOnly, Sending::Refused, QStringLiteral("not supported; use method 5")},
        SettingsCase{"Ftp", QStringLiteral("[ErrorReporting]\nMethod=6\nURL=ftp://files.example.org/\n"),
                     ownerOnly, Sending::Refused, QStringLiteral("over FTP (method 6) is not supported")},
        SettingsCase{"PlainHttp",
                     QStringLiteral("[ErrorReporting]\nMethod=4\nURL=http://reports.example.org/upload\n"),
                     ownerOnly, Sending::Refused, QStringLiteral("only over HTTPS")},
        SettingsCase{"PlainHttpAsMethodFive",
                     QStringLiteral("[ErrorReporting]\nMethod=5\nURL=http://reports.example.org/upload\n"),
                     ownerOnly, Sending::Refused, QStringLiteral("only over HTTPS")},
        SettingsCase{"NoUrl", QStringLiteral("[ErrorReporting]\nMethod=5\n"), ownerOnly, Sending::Refused,
                     QStringLiteral("No URL")},
        SettingsCase{"PasswordInUrl",
                     QStringLiteral("[ErrorReporting]\nMethod=5\nURL=https://u:p@reports.example.org/\n"),
                     ownerOnly, Sending::Refused, QStringLiteral("must not carry a user name or password")},
        SettingsCase{"HttpsAsMethodFour",
                     QStringLiteral("[ErrorReporting]\nMethod=4\n") + https,
                     ownerOnly,
                     Sending::WebUpload,
                     {},
                     QStringLiteral("https://reports.example.org/upload")},
        SettingsCase{"HttpsWithPort",
                     QStringLiteral("[ErrorReporting]\nMethod=5\nWebPort=8443\n") + https,
                     ownerOnly,
                     Sending::WebUpload,
                     {},
                     QStringLiteral("https://reports.example.org:8443/upload")},
        SettingsCase{"PasswordInOwnFile",
                     QStringLiteral("[ErrorReporting]\nMethod=5\nWebUser=clerk\nWebPassword=Pa55\n") + https,
                     ownerOnly,
                     Sending::WebUpload,
                     {},
                     QStringLiteral("https://reports.example.org/upload")},
        SettingsCase{"PasswordInGroupReadableFile",
                     QStringLiteral("[ErrorReporting]\nMethod=5\nWebUser=clerk\nWebPassword=Pa55\n") + https,
                     groupReadable, Sending::Refused, QStringLiteral("other users can read it")},
        SettingsCase{"GroupReadableFileWithoutPassword",
                     QStringLiteral("[ErrorReporting]\nMethod=5\n") + https,
                     groupReadable,
                     Sending::WebUpload,
                     {},
                     QStringLiteral("https://reports.example.org/upload")},
        SettingsCase{
            "PasswordFileOpenToOthers",
            QStringLiteral("[ErrorReporting]\nMethod=5\nWebUser=clerk\nWebPasswordFile=open-password\n") +
                https,
            groupReadable, Sending::Refused, QStringLiteral("other users can read it")},
        SettingsCase{
            "PasswordFileOfItsOwner",
            QStringLiteral("[ErrorReporting]\nMethod=5\nWebUser=clerk\nWebPasswordFile=own-password\n") +
                https,
            groupReadable,
            Sending::WebUpload,
            {},
            QStringLiteral("https://reports.example.org/upload")}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) { return std::string(info.param.name); });

// The password file's trailing newline is dropped and the inner space is kept.
TEST(SendingSettingsPassword, ComesFromTheOwnersFile)
{
    QTemporaryDir dir;
    writeText(dir.filePath(QStringLiteral("pw")), QStringLiteral("Secret 1\n"), ownerOnly);
    writeText(dir.filePath(QStringLiteral("ErrorReporting.ini")),
              QStringLiteral("[ErrorReporting]\nMethod=5\nWebUser=clerk\nWebPasswordFile=pw\n") + https,
              ownerOnly);
    const ErrorReportingSettings settings =
        ErrorReportingSettings::load(dir.filePath(QStringLiteral("ErrorReporting.ini")));
    EXPECT_EQ(settings.webUser, QStringLiteral("clerk"));
    EXPECT_EQ(settings.webPassword, QStringLiteral("Secret 1"));
}

// ---- The next start -----------------------------------------------------------------------------

TEST(EarlierCrashReportsTest, NextStartTellsAboutEachReportOnce)
{
    QTemporaryDir dir;
    // The file name only has to end in .txt to count as a report.
    const QString report = dir.filePath(QStringLiteral("exhibit-keeper-20261214-035000-4242-0.txt"));
    writeText(report, QStringLiteral("Exhibit Keeper crash report\n"), ownerOnly);
    const EarlierCrashReports earlier(dir.path());
    {
        test::ScriptedPrompter prompts;
        prompts.expectWarning(
            QStringLiteral(
                "The program ended unexpectedly when it last ran. A crash report was written to:\n%1\n\n"
                "Please give it to your system administrator.")
                .arg(report));
        // Given no sending settings, the notice is only a warning, with no offer to send.
        earlier.tellUser({});
        EXPECT_TRUE(prompts.scriptDone());
    }
    // Telling the user leaves the report file in place, and a second call shows nothing because
    // the report was already told.
    EXPECT_TRUE(QFile::exists(report));
    test::ScriptedPrompter nothingMore;
    earlier.tellUser({});
    EXPECT_TRUE(nothingMore.prompts().empty());
}

TEST(EarlierCrashReportsTest, OfferToSendWhenAnUploadIsSetUp)
{
    QTemporaryDir dir;
    writeText(dir.filePath(QStringLiteral("a.txt")), QStringLiteral("first\n"), ownerOnly);
    writeText(dir.filePath(QStringLiteral("b.txt")), QStringLiteral("second\n"), ownerOnly);
    ErrorReportingSettings upload;
    upload.sending = ErrorReportingSettings::Sending::WebUpload;
    upload.url = QUrl(QStringLiteral("https://reports.example.org/upload"));
    test::ScriptedPrompter prompts;
    // With two reports and an upload set up, one question covers both, counts them and names the
    // upload host. Answering No still marks them as told, as the fresh instance's empty untold()
    // shows.
    prompts.expectConfirm(PromptAnswer::No);
    EarlierCrashReports(dir.path()).tellUser([&] { return upload; });
    ASSERT_EQ(prompts.prompts().size(), 1u);
    EXPECT_TRUE(
        prompts.prompts()[0].text.startsWith(QLatin1String("The program ended unexpectedly 2 times")));
    EXPECT_TRUE(prompts.prompts()[0].text.endsWith(QLatin1String("Send them to reports.example.org?")));
    EXPECT_TRUE(EarlierCrashReports(dir.path()).untold().isEmpty());
}

} // namespace
} // namespace ek
