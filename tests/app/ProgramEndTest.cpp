// How the program ends when the desktop session ends: the signal of a logout or shutdown leaves the
// event loops as Exit does, so the program ends through its own clean-up (the modules log out and
// close their connections, which gives back their locks) instead of being killed by the signal.
#include "app/TerminationSignals.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

namespace ek {
namespace {

// Raising SIGHUP while a nested loop runs must end both loops. The outer loop returns 0 instead of
// the 1 from the 10-second fallback timer, which shows the signal ended it.
TEST(TerminationSignals, LeaveEveryRunningEventLoop)
{
    TerminationSignals termination;
    int received = 0;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, [&](int signalNumber) { received = signalNumber; });

    // A modal dialog's loop inside the main loop: both end.
    QEventLoop outer;
    QEventLoop inner;
    bool innerEnded = false;
    QTimer::singleShot(0, [&] {
        // Queued before inner.exec, so the signal arrives while the inner loop is running.
        QTimer::singleShot(0, [] { ::raise(SIGHUP); });
        inner.exec();
        innerEnded = true;
    });
    // A hang fails the test with exit code 1 instead of blocking forever.
    QTimer::singleShot(10000, &outer, [&] { outer.exit(1); });
    EXPECT_EQ(outer.exec(), 0);
    EXPECT_TRUE(innerEnded);
    EXPECT_EQ(received, SIGHUP);
    EXPECT_TRUE(termination.requested());
}

struct ToolRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Writes the input and then closes the write channel, so a tool reading stdin, as with
// --password-stdin, sees the end of its input. It waits up to 300000 ms.
ToolRun run(const QString& program, const QStringList& args, const QByteArray& input = {})
{
    QProcess process;
    process.start(program, args);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(300000);
    // The exit code counts only on a normal exit; a crash gives -1.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

QString operatingSystemAccount()
{
    const passwd* pw = getpwuid(getuid());
    // Empty when the user id has no passwd entry; the test asserts it is not empty.
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
}

// The suite's login history, read while the program runs.
class LoginHistory
{
public:
    explicit LoginHistory(const QString& file) : m_name(QStringLiteral("program-end-test"))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(file);
        // Read-only, with a 10000 ms busy timeout, so counts wait instead of failing while the
        // running program writes the database.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=10000"));
        db.open();
    }
    ~LoginHistory() { QSqlDatabase::removeDatabase(m_name); }
    int logins()
    {
        QSqlQuery q(QSqlDatabase::database(m_name));
        // Returns -1 when the query cannot run or returns no row.
        if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM LoginHistory WHERE UserName = 'SESSIONEND' AND Success = 1")) || !q.next())
            return -1;
        return q.value(0).toInt();
    }

private:
    QString m_name;
};

// Builds a demo suite with the admin tool, adds a user mapped to this operating system account,
// grants it EVIDENCE RUN at FA, and switches the ini to operating system authentication. For each
// signal it then starts the program, waits for its login, sends the signal, and expects exit code
// 0 from a normal exit with no lock holder files left.
TEST(ProgramEnd, SessionSignalsEndTheProgramThroughItsOwnCleanUp)
{
    const QString account = operatingSystemAccount();
    ASSERT_FALSE(account.isEmpty());
    QTemporaryDir dir;
    const QString suite = dir.filePath(QStringLiteral("suite"));
    const QString ini = suite + QStringLiteral("/WardLINE.Cfg/WardLINE.ini");
    const ToolRun created = run(QStringLiteral(EK_EKADMIN), {QStringLiteral("init-demo"), suite, QStringLiteral("--items"), QStringLiteral("10")});
    ASSERT_EQ(created.exitCode, 0) << created.err.toStdString();
    // This account logs in without a password, so the program reaches its main window on its own.
    const ToolRun added = run(QStringLiteral(EK_EKADMIN),
                          {QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("SESSIONEND"), QStringLiteral("--ini"), ini,
                           QStringLiteral("--perno"), QStringLiteral("9300"), QStringLiteral("--first"), QStringLiteral("Sam"),
                           QStringLiteral("--last"), QStringLiteral("Ender"), QStringLiteral("--os-account"), account,
                           QStringLiteral("--password-stdin")},
                          "Typed2024\n");
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    const ToolRun granted = run(QStringLiteral(EK_EKADMIN),
                            {QStringLiteral("user"), QStringLiteral("grant"), QStringLiteral("SESSIONEND"), QStringLiteral("--ini"), ini,
                             QStringLiteral("--module"), QStringLiteral("EVIDENCE"), QStringLiteral("--section"), QStringLiteral("RUN"),
                             QStringLiteral("--level"), QStringLiteral("FA")});
    ASSERT_EQ(granted.exitCode, 0) << granted.err.toStdString();

    {
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // With operating system authentication the mapped account logs in without a dialog. The
        // file is reopened truncated to write the changed text back.
        const QByteArray text = file.readAll().replace("UseWindowsAuthentication=0", "UseWindowsAuthentication=1");
        file.close();
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    LoginHistory history(suite + QStringLiteral("/data/EmpMast.db"));
    for (int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        // Counted afresh for each signal, so each run must add exactly one login.
        const int before = history.logins();
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(EK_PROGRAM), {QStringLiteral("--ini"), ini});
        ASSERT_TRUE(program.waitForStarted());
        // The login is written just before the main window is shown.
        const QDeadlineTimer deadline(60000);
        // Polls every 50 ms for up to 60 seconds, stopping early if the program has already
        // exited.
        while (history.logins() == before && !deadline.hasExpired() && program.state() == QProcess::Running)
            QThread::msleep(50);
        ASSERT_EQ(history.logins(), before + 1) << "the program did not log in";
        QThread::msleep(500);

        ::kill(pid_t(program.processId()), signalNumber);
        ASSERT_TRUE(program.waitForFinished(30000));
        // NormalExit means the program returned through its own exit path instead of being
        // terminated by the signal.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "killed by the signal instead of ending";
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_TRUE(QDir(suite + QStringLiteral("/data/locks")).entryList({QStringLiteral("holder-*")}, QDir::Files).isEmpty())
            << "a lock holder file was left behind";
    }
}

} // namespace
} // namespace ek
