#pragma once

#include <QString>
#include <QUrl>

namespace ek {

// How crash reports leave the workstation, from "ErrorReporting.ini" in the folder of the suite's
// configuration file, section [ErrorReporting]. Nothing is sent unless the file asks for it, and only
// an upload over HTTPS to the address it names is ever done: e-mail and FTP methods are refused, so
// is an upload over plain HTTP, and so is a password that other users could read.
struct ErrorReportingSettings
{
    enum class Sending
    {
        None,
        WebUpload,
        Refused
    };

    static constexpr int methodNone = 0;
    static constexpr int methodMailProgram = 1;
    static constexpr int methodSmtpDirect = 2;
    static constexpr int methodSmtpServer = 3;
    static constexpr int methodHttp = 4;
    static constexpr int methodHttps = 5;
    static constexpr int methodFtp = 6;

    Sending sending = Sending::None;
    // Why a configured method is not used (Refused), for the crash dialog.
    QString refusal;
    QUrl url;
    QString webUser;
    QString webPassword;

    bool sends() const { return sending == Sending::WebUpload; }

    static QString fileName() { return QStringLiteral("ErrorReporting.ini"); }

    // Reads `path`; a missing file sends nothing. A password is taken from the file's WebPassword only
    // when the file is the user's own and closed to everyone else, or from the file that
    // WebPasswordFile names, under the same condition.
    static ErrorReportingSettings load(const QString& path);
    // The settings beside the suite's configuration file; none when that file cannot be found.
    static ErrorReportingSettings loadForSuite();
};

// Empty when `path` is a file that only its owner, the current user, can read or write; otherwise
// why it is not.
QString privateFileProblem(const QString& path);

} // namespace ek
