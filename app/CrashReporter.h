#pragma once

#include "app/ErrorReportingSettings.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <typeindex>
#include <vector>

namespace ek {

// The program's own crash reporter. Errors that no caller expected, exceptions that escape an event
// handler, std::terminate and fatal signals end in a report file in a folder only the user can read:
// program, version, time, stack trace, the identifying fields of the login (access/CustomErrorInfo),
// the class of the active window and of the focused control (never the text of any control, which
// may hold a password or a victim's name), and the error or the signal. After an error in normal
// flow the user is told where the report is and chooses to go on or to end the program; a report is
// sent only when ErrorReporting.ini sets up an HTTPS upload and the user asks for it.
class CrashReporter : public QObject
{
    Q_OBJECT
  public:
    struct Setup
    {
        QString folder = defaultFolder();
        // The program's name for reports: the program file's name without folder and extension.
        QString programName = defaultProgramName();
        QString version;
        // Read when a report may be sent, so that the suite's configuration is known by then.
        std::function<ErrorReportingSettings()> sendingSettings = &ErrorReportingSettings::loadForSuite;
        // Ends the program after the user chose so; by default at once, with endedExitCode.
        std::function<void()> endProgram;
    };

    static constexpr int endedExitCode = 70;

    explicit CrashReporter(Setup setup, QObject* parent = nullptr);
    ~CrashReporter() override;
    CrashReporter(const CrashReporter&) = delete;
    CrashReporter& operator=(const CrashReporter&) = delete;

    // The per-user folder for reports.
    static QString defaultFolder();
    static QString defaultProgramName();
    // The installed reporter, or nullptr.
    static CrashReporter* programInstance();

    // Makes this the program's reporter: unexpected errors, std::terminate, the fatal signals and the
    // watch on the active window and focus. False with the reason when no report can be written; the
    // errors still reach the user then.
    bool install(QString* error = nullptr);

    // Errors of these exact classes (not of classes derived from them) are refusals the user must see:
    // they go to the ordinary error box and make no report.
    void addOrdinaryErrorClass(std::type_index errorClass);
    template <class E> void addOrdinaryErrorClass() { addOrdinaryErrorClass(std::type_index(typeid(E))); }
    bool isOrdinaryError(const std::exception& error) const;

    // An error no caller expected, in normal flow.
    void handle(const std::exception& error);

    // Rebuilds what a report written by a signal handler says: after a login and on every change of
    // the active window or focus.
    void refresh();
    QByteArray header() const;

    // The reports of this run, in the order written.
    const QStringList& reportsWritten() const { return m_reportsWritten; }

  private:
    QString writeReportFor(const QString& typeName, const QString& message);
    void askWhatNext(const QString& message, const QString& reportPath, bool duplicate);

    Setup m_setup;
    QString m_folderProblem;
    QByteArray m_startTime;
    std::vector<std::type_index> m_ordinaryClasses;
    // Type and message of every error reported in this run, with its report.
    QHash<QString, QString> m_reported;
    QStringList m_reportsWritten;
    bool m_installed = false;
};

// The class name of an error as the source spells it.
QString errorTypeName(const std::exception& error);

} // namespace ek
