#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace ek {

struct ErrorReportingSettings;

// Reports left by an earlier run that ended in a crash. The user is told about each report once, at
// the next start; a marker file beside it ("<report>.seen") records that.
class EarlierCrashReports
{
  public:
    explicit EarlierCrashReports(QString folder) : m_folder(std::move(folder)) {}

    // The reports the user has not been told about, oldest first.
    QStringList untold() const;
    void markTold(const QString& reportPath) const;

    // Tells the user about the untold reports and marks them told. When sending is set up, asks
    // whether to send them and sends them on Yes.
    void tellUser(const std::function<ErrorReportingSettings()>& sendingSettings) const;

    static QString markerSuffix() { return QStringLiteral(".seen"); }

  private:
    QString m_folder;
};

} // namespace ek
