/*
 * Finds the report files an earlier run left in a folder and tells the user about them once, at
 * the next start. untold lists the reports that have no marker file beside them, and tellUser
 * builds one message for all of them. markTold creates each marker so the next start skips that
 * report. When sending is configured the user is asked about uploading, and the reports are marked
 * told before any upload is tried.
 */
#include "app/EarlierCrashReports.h"

#include "app/CrashReportFile.h"
#include "app/CrashReportUpload.h"
#include "app/ErrorReportingSettings.h"
#include "db/Prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace ek {

QStringList EarlierCrashReports::untold() const
{
    const QDir folder(m_folder);
    QStringList reports;
    // Only regular files with the report suffix, not symlinks; QDir::Time sorts newest first, so
    // Reversed gives oldest first.
    const QFileInfoList files =
        folder.entryInfoList({QStringLiteral("*") + QLatin1String(crashfile::reportSuffix)},
                             QDir::Files | QDir::NoSymLinks, QDir::Time | QDir::Reversed);
    for (const QFileInfo& file : files)
        if (!QFileInfo::exists(file.absoluteFilePath() + markerSuffix()))
            reports << file.absoluteFilePath();
    return reports;
}

void EarlierCrashReports::markTold(const QString& reportPath) const
{
    QFile marker(reportPath + markerSuffix());
    // Opening for writing creates an empty marker, which is enough; if it cannot be created the
    // report stays untold and is shown again at the next start.
    if (marker.open(QIODevice::WriteOnly))
        marker.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void EarlierCrashReports::tellUser(const std::function<ErrorReportingSettings()>& sendingSettings) const
{
    const QStringList reports = untold();
    if (reports.isEmpty())
        return;
    // Example: three reports give "…ended unexpectedly 3 times…" followed by the three paths, one
    // per line.
    QString text =
        reports.size() == 1
            ? QStringLiteral(
                  "The program ended unexpectedly when it last ran. A crash report was written to:\n%1")
                  .arg(reports.first())
            : QStringLiteral("The program ended unexpectedly %1 times since it last started. Crash reports "
                             "were written to:\n%2")
                  .arg(reports.size())
                  .arg(reports.join(QLatin1Char('\n')));
    const ErrorReportingSettings sending = sendingSettings ? sendingSettings() : ErrorReportingSettings();
    if (sending.sends()) {
        const QString question =
            text +
            QStringLiteral("\n\nSend %1 to %2?")
                .arg(reports.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"), sending.url.host());
        const bool send =
            prompter().confirm(question, PromptButtons::YesNo, PromptIcon::Warning) == PromptAnswer::Yes;
        // Marked told before any upload, whatever the answer, so a declined or failed upload is
        // not asked about again at the next start.
        for (const QString& report : reports)
            markTold(report);
        if (!send)
            return;
        // The first failing upload is shown and the remaining reports are not tried.
        for (const QString& report : reports)
            if (const QString problem = uploadCrashReport(sending, report); !problem.isEmpty()) {
                prompter().error(problem);
                return;
            }
        return;
    }
    text += QStringLiteral("\n\nPlease give %1 to your system administrator.")
                .arg(reports.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"));
    if (sending.sending == ErrorReportingSettings::Sending::Refused)
        text += QStringLiteral("\n\nNothing is sent: %1").arg(sending.refusal);
    prompter().warning(text);
    // Marked only after the warning has been shown.
    for (const QString& report : reports)
        markTold(report);
}

} // namespace ek
