/*
 * Turns ErrorReporting.ini into settings for sending crash reports, refusing every configuration
 * except an HTTPS upload. load reads the method, checks the URL and port, then takes the password
 * from a named file or from the ini itself. Whichever file holds the password must pass
 * privateFileProblem, and each refusal carries a reason for the user. loadForSuite finds the ini
 * beside the suite's configuration file and passes it to load.
 */
#include "app/ErrorReportingSettings.h"

#include "db/IniFile.h"
#include "db/WardlineIni.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace ek {

namespace {

const QString section = QStringLiteral("ErrorReporting");

// The URL stays empty, so sends() is false and only the reason reaches the user.
ErrorReportingSettings refused(const QString& reason)
{
    ErrorReportingSettings settings;
    settings.sending = ErrorReportingSettings::Sending::Refused;
    settings.refusal = reason;
    return settings;
}

// The password for the upload, or the reason it cannot be used.
QString readPassword(const IniFile& ini, const QString& iniPath, QString* problem)
{
    const QString passwordFile = ini.readString(section, QStringLiteral("WebPasswordFile"));
    if (!passwordFile.isEmpty()) {
        // A relative WebPasswordFile is resolved against the ini's folder rather than the working
        // directory; an absolute one is used as is.
        const QString path = QDir(QFileInfo(iniPath).absolutePath()).absoluteFilePath(passwordFile);
        if (const QString reason = privateFileProblem(path); !reason.isEmpty()) {
            *problem = reason;
            return {};
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            *problem = QStringLiteral("The password file %1 cannot be read.").arg(path);
            return {};
        }
        // Only the first line counts, with the line break and surrounding spaces trimmed.
        return QString::fromUtf8(file.readLine()).trimmed();
    }
    // A password kept in the ini itself requires the ini to be private; with no password at all
    // the ini may be readable by others.
    const QString password = ini.readString(section, QStringLiteral("WebPassword"));
    if (!password.isEmpty())
        if (const QString reason = privateFileProblem(iniPath); !reason.isEmpty())
            *problem = reason;
    return password;
}

} // namespace

QString privateFileProblem(const QString& path)
{
    struct stat status = {};
    // stat follows symbolic links, so the checks apply to the file a link points to.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return QStringLiteral("The file %1 cannot be found.").arg(path);
    // Compared with the effective user id, the identity the process runs as.
    if (status.st_uid != ::geteuid())
        return QStringLiteral("The file %1 holds a password but belongs to another user.").arg(path);
    // Any group or other permission bit refuses the file, even execute alone; mode 0600 passes,
    // 0640 does not.
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return QStringLiteral("The file %1 holds a password but other users can read it; allow only its "
                              "owner to read it.")
            .arg(path);
    return {};
}

ErrorReportingSettings ErrorReportingSettings::load(const QString& path)
{
    // No file means default settings: nothing sent and no refusal to show.
    if (!QFileInfo::exists(path))
        return {};
    IniFile ini;
    QString error;
    if (!ini.load(path, &error))
        return refused(QStringLiteral("%1 cannot be read: %2").arg(path, error));

    // Without a method nothing is sent: no report leaves the workstation unless someone chose where.
    const int method = ini.readInteger(section, QStringLiteral("Method"), methodNone);
    // Method 4 (HTTP) does not stop here; it is refused below unless the URL is https. An unknown
    // number such as 9 counts as no method.
    switch (method) {
    case methodMailProgram:
    case methodSmtpDirect:
    case methodSmtpServer:
        return refused(QStringLiteral("Sending crash reports by e-mail (method %1) is not supported; use "
                                      "method 5 (web upload over HTTPS).")
                           .arg(method));
    case methodFtp:
        return refused(QStringLiteral("Sending crash reports over FTP (method 6) is not supported; use "
                                      "method 5 (web upload over HTTPS)."));
    case methodHttp:
    case methodHttps:
        break;
    default:
        return {};
    }

    const QString urlText = ini.readString(section, QStringLiteral("URL"));
    // StrictMode makes a malformed URL invalid instead of having it corrected.
    const QUrl url(urlText, QUrl::StrictMode);
    if (urlText.isEmpty())
        return refused(QStringLiteral("No URL for crash reports is set in %1.").arg(fileName()));
    // The scheme decides, not the method number: Method=5 with an http URL is refused, Method=4
    // with an https URL is accepted.
    if (!url.isValid() || url.host().isEmpty() ||
        url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        return refused(QStringLiteral("Crash reports are sent only over HTTPS; the URL \"%1\" is refused.")
                           .arg(url.toDisplayString(QUrl::RemoveUserInfo)));
    if (!url.userInfo().isEmpty())
        return refused(QStringLiteral("The URL for crash reports must not carry a user name or password; use "
                                      "WebUser and a password file."));

    ErrorReportingSettings settings;
    settings.url = url;
    const int port = ini.readInteger(section, QStringLiteral("WebPort"), -1);
    // WebPort applies only when it is in range and the URL names no port; a URL with :8443 and
    // WebPort=443 keeps 8443.
    if (port > 0 && port <= 65535 && url.port() < 0)
        settings.url.setPort(port);
    settings.webUser = ini.readString(section, QStringLiteral("WebUser"));
    QString problem;
    // The password is read last, so URL problems are reported before any password-file problem.
    settings.webPassword = readPassword(ini, path, &problem);
    if (!problem.isEmpty())
        return refused(problem);
    settings.sending = Sending::WebUpload;
    return settings;
}

ErrorReportingSettings ErrorReportingSettings::loadForSuite()
{
    QString suiteIni = WardlineIni::explicitIniFile();
    if (suiteIni.isEmpty()) {
        try {
            suiteIni = WardlineIni::findWardlineIniUpperCase();
        } catch (const Error&) {
            return {};
        }
    }
    // A suite file in folder F gives F/ErrorReporting.ini.
    return load(QFileInfo(suiteIni).absoluteDir().filePath(fileName()));
}

} // namespace ek
