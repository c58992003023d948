/*
 * Routes every unexpected failure into a report file and a choice for the user. install hooks the
 * unexpected-error handler, std::terminate and the fatal signals. It also keeps the report header
 * stored in crashfile current by calling refresh on each focus or active-window change, so a
 * report written later needs only bytes prepared beforehand. handle sends errors of registered
 * exact classes to a plain error box; other errors are written once per distinct type and details,
 * remembered in m_reported, and then askWhatNext offers to continue, end or upload.
 * installedReporter and the saved terminate handler are file-wide state shared by install, the
 * destructor and onTerminate.
 */
#include "app/CrashReporter.h"

#include "access/CustomErrorInfo.h"
#include "app/CrashReportFile.h"
#include "app/CrashReportUpload.h"
#include "db/Error.h"
#include "db/Prompter.h"
#include "db/UnexpectedError.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <unistd.h>

namespace ek {

namespace {

CrashReporter* installedReporter = nullptr;
// The handler that was active before install; the destructor puts it back.
std::terminate_handler previousTerminateHandler = nullptr;

QString demangled(const char* name)
{
    // __cxa_demangle returns a malloc'd buffer, so the unique_ptr frees it with std::free; when
    // demangling fails (nonzero status or null buffer) the mangled name is returned unchanged.
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                    std::free);
    return QString::fromLatin1(status == 0 && readable ? readable.get() : name);
}

// What the user is shown.
QString errorMessage(const std::exception& error)
{
    // An Error supplies its own message for the user; any other exception falls back to what(),
    // read as UTF-8.
    if (const auto* ours = dynamic_cast<const Error*>(&error))
        return ours->message();
    return QString::fromUtf8(error.what());
}

// What the report says: for a database error also its statement and bound values.
QString errorDetails(const std::exception& error)
{
    if (const auto* db = dynamic_cast<const DbError*>(&error))
        return db->details();
    return errorMessage(error);
}

QByteArray errorBody(const QString& typeName, const QString& message)
{
    // Example: type "std::runtime_error" and message "disk full" give "Error type:
    // std::runtime_error\nMessage: disk full\n".
    return QStringLiteral("Error type: %1\nMessage: %2\n").arg(typeName, message).toUtf8();
}

QString widgetClass(const QWidget* widget)
{
    // Only the meta-object's class name is used; no active window or no focus reads as "(none)".
    return widget ? QString::fromLatin1(widget->metaObject()->className()) : QStringLiteral("(none)");
}

// An exception that nothing caught ends the program here; the report says what it was, and the
// abort that follows writes no second one.
[[noreturn]] void onTerminate()
{
    QString typeName = QStringLiteral("(no exception)");
    QString message = QStringLiteral("The program was ended by std::terminate.");
    // current_exception is null when terminate was called with no exception in flight, which keeps
    // the defaults above; rethrowing is the only way to look at the stored exception's type.
    if (const std::exception_ptr pending = std::current_exception()) {
        try {
            std::rethrow_exception(pending);
        } catch (const std::exception& error) {
            typeName = errorTypeName(error);
            message = errorDetails(error);
        } catch (...) {
            // A thrown value that is not a std::exception keeps the default message and changes
            // only the type name.
            typeName = QStringLiteral("(an exception of an unknown kind)");
        }
    }
    crashfile::writeReport("Ended by: std::terminate\n" + errorBody(typeName, message));
    crashfile::reportAlreadyWritten();
    std::abort();
}

} // namespace

QString errorTypeName(const std::exception& error)
{
    // typeid on a reference to a polymorphic class gives the dynamic type, so a DbError caught as
    // std::exception is named as DbError.
    return demangled(typeid(error).name());
}

CrashReporter::CrashReporter(Setup setup, QObject* parent) : QObject(parent), m_setup(std::move(setup))
{
    m_startTime =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'")).toUtf8();
    // Without a caller-supplied action the program ends through std::_Exit, which runs no atexit
    // handlers or static destructors, with exit code 70.
    if (!m_setup.endProgram)
        m_setup.endProgram = [] { std::_Exit(endedExitCode); };
}

CrashReporter::~CrashReporter()
{
    // A reporter that was never installed must not remove handlers that another instance may have
    // set.
    if (!m_installed)
        return;
    crashfile::removeSignalHandlers();
    std::set_terminate(previousTerminateHandler);
    // An empty function clears the unexpected-error handler, whose lambda captures this.
    setUnexpectedErrorHandler({});
    installedReporter = nullptr;
}

QString CrashReporter::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/crash-reports");
}

QString CrashReporter::defaultProgramName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

CrashReporter* CrashReporter::programInstance()
{
    return installedReporter;
}

bool CrashReporter::install(QString* error)
{
    // A folder problem does not stop installation: the handlers are still installed so errors
    // reach the user, but writeReportFor writes nothing while m_folderProblem is set.
    if (!crashfile::prepareFolder(m_setup.folder, &m_folderProblem) && error)
        *error = m_folderProblem;
    crashfile::setFileNamePrefix(QFile::encodeName(m_setup.programName));
    // The header is stored before the signal handlers go in, so a signal right after install
    // already has program, version and start time.
    refresh();
    setUnexpectedErrorHandler([this](const std::exception& e) { handle(e); });
    previousTerminateHandler = std::set_terminate(onTerminate);
    crashfile::installSignalHandlers();
    // Focus tracking needs a QApplication; without one the header is rebuilt only by explicit
    // refresh calls and before each report written here.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        connect(app, &QApplication::focusChanged, this, &CrashReporter::refresh);
        connect(app, &QGuiApplication::focusWindowChanged, this, &CrashReporter::refresh);
    }
    installedReporter = this;
    m_installed = true;
    return m_folderProblem.isEmpty();
}

void CrashReporter::addOrdinaryErrorClass(std::type_index errorClass)
{
    // A class registered twice is kept once.
    if (std::find(m_ordinaryClasses.begin(), m_ordinaryClasses.end(), errorClass) == m_ordinaryClasses.end())
        m_ordinaryClasses.push_back(errorClass);
}

bool CrashReporter::isOrdinaryError(const std::exception& error) const
{
    // Exact match on the dynamic type, so a class derived from a registered one is not ordinary.
    const std::type_index exactClass(typeid(error));
    return std::find(m_ordinaryClasses.begin(), m_ordinaryClasses.end(), exactClass) !=
           m_ordinaryClasses.end();
}

QByteArray CrashReporter::header() const
{
    QString text;
    text += QStringLiteral("Exhibit Keeper crash report\n");
    text += QStringLiteral("Program: %1\n").arg(m_setup.programName);
    text += QStringLiteral("Version: %1\n").arg(m_setup.version);
    text += QStringLiteral("Started: %1\n").arg(QString::fromUtf8(m_startTime));
    text += QStringLiteral("Process ID: %1\n").arg(::getpid());
    text += QStringLiteral("Active window: %1\n").arg(widgetClass(QApplication::activeWindow()));
    text += QStringLiteral("Focused control: %1\n").arg(widgetClass(QApplication::focusWidget()));
    text += QStringLiteral("Custom data:\n");
    for (const QString& line : customErrorInfo().reportLines())
        text += line + QLatin1Char('\n');
    return text.toUtf8();
}

void CrashReporter::refresh()
{
    // The bytes are built here, ahead of time, so that writing a report from a signal handler does
    // not need to build them.
    crashfile::setHeader(header());
}

QString CrashReporter::writeReportFor(const QString& typeName, const QString& message)
{
    // With no usable folder nothing is written; the empty path makes askWhatNext show the folder
    // problem.
    if (!m_folderProblem.isEmpty())
        return {};
    // Refreshed first so the report names the window and focus of this moment.
    refresh();
    const QString path = crashfile::writeReport(errorBody(typeName, message));
    // A failed write returns an empty path and is not added to reportsWritten.
    if (!path.isEmpty())
        m_reportsWritten << path;
    return path;
}

void CrashReporter::handle(const std::exception& error)
{
    const QString message = errorMessage(error);
    if (isOrdinaryError(error)) {
        prompter().error(message);
        return;
    }
    const QString typeName = errorTypeName(error);
    const QString details = errorDetails(error);
    // Type and details together form the key, so the same message from two error classes, or one
    // class with different statements, counts as two errors.
    const QString key = typeName + QLatin1Char('\n') + details;
    // A repeat in this run writes no new file and points to the first report; askWhatNext then
    // loads no sending settings, so no upload is offered.
    const auto earlier = m_reported.constFind(key);
    if (earlier != m_reported.constEnd()) {
        askWhatNext(message, earlier.value(), true);
        return;
    }
    const QString path = writeReportFor(typeName, details);
    // Stored even when the path is empty, so a repeat of an error that could not be written is
    // also treated as a repeat.
    m_reported.insert(key, path);
    askWhatNext(message, path, false);
}

void CrashReporter::askWhatNext(const QString& message, const QString& reportPath, bool duplicate)
{
    QStringList content{message, QString()};
    if (reportPath.isEmpty())
        content << QStringLiteral("No crash report could be written%1")
                       .arg(m_folderProblem.isEmpty() ? QStringLiteral(".")
                                                      : QStringLiteral(": ") + m_folderProblem);
    else if (duplicate)
        content << QStringLiteral("This error happened before in this session and was reported in:")
                << reportPath;
    else
        content << QStringLiteral("A crash report was written to:") << reportPath;

    // The settings stay at their defaults (nothing sent) for a repeat, for a missing report or
    // without a settings function; sendingSettings is called only in this case.
    ErrorReportingSettings sending;
    if (!duplicate && !reportPath.isEmpty() && m_setup.sendingSettings)
        sending = m_setup.sendingSettings();
    if (sending.sending == ErrorReportingSettings::Sending::Refused)
        content << QString() << QStringLiteral("The report is not sent: %1").arg(sending.refusal);

    TaskDialogSpec dialog;
    dialog.icon = PromptIcon::Error;
    dialog.instruction = QStringLiteral("An unexpected error has occurred.");
    dialog.content = content.join(QLatin1Char('\n'));
    // The indices matter below: 0 continue, 1 end, 2 send and continue, 3 send and end; links 2
    // and 3 exist only when sending is set up.
    dialog.commandLinks = {QStringLiteral("Continue working"), QStringLiteral("End the program")};
    if (sending.sends())
        dialog.commandLinks
            << QStringLiteral("Send the report to %1 and continue").arg(sending.url.host())
            << QStringLiteral("Send the report to %1 and end the program").arg(sending.url.host());
    dialog.defaultLink = 0;
    const int choice = prompter().task(dialog);
    // An upload failure is shown, but choice 3 still ends the program afterwards.
    if (choice == 2 || choice == 3) {
        if (const QString problem = uploadCrashReport(sending, reportPath); !problem.isEmpty())
            prompter().error(problem);
    }
    if (choice == 1 || choice == 3)
        m_setup.endProgram();
}

} // namespace ek
