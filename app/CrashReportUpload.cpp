/*
 * Sends one crash-report file to the configured server as a multipart HTTPS POST and blocks until
 * the reply ends or a timeout aborts it. Before any network work it refuses when sending is off,
 * the URL is not HTTPS or the file cannot be read. Each refusal or failure comes back as a
 * message, and success as an empty string.
 */
#include "app/CrashReportUpload.h"

#include "app/ErrorReportingSettings.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace ek {

QString uploadCrashReport(const ErrorReportingSettings& settings, const QString& reportPath,
                          int timeoutSeconds)
{
    // When sends() is false, the settings' own refusal text is returned if there is one, else a
    // generic message.
    if (!settings.sends())
        return settings.refusal.isEmpty() ? QStringLiteral("Sending crash reports is not set up.")
                                          : settings.refusal;
    // Checked again here: nothing but HTTPS ever carries a report.
    if (settings.url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        return QStringLiteral("Crash reports are sent only over HTTPS.");
    QFile report(reportPath);
    if (!report.open(QIODevice::ReadOnly))
        return QStringLiteral("The report %1 cannot be read.").arg(reportPath);

    QHttpMultiPart form(QHttpMultiPart::FormDataType);
    QHttpPart file;
    file.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain; charset=utf-8"));
    file.setHeader(
        QNetworkRequest::ContentDispositionHeader,
        QStringLiteral("form-data; name=\"report\"; filename=\"%1\"").arg(QFileInfo(reportPath).fileName()));
    // The whole file is read into memory as the body of the single "report" part.
    file.setBody(report.readAll());
    form.append(file);

    QNetworkRequest request(settings.url);
    // The credentials go to the configured server only, never where a redirect points.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    if (!settings.webUser.isEmpty())
        request.setRawHeader(
            "Authorization",
            "Basic " + (settings.webUser + QLatin1Char(':') + settings.webPassword).toUtf8().toBase64());

    QNetworkAccessManager network;
    QNetworkReply* reply = network.post(request, &form);
    QEventLoop wait;
    QTimer timeout;
    timeout.setSingleShot(true);
    // On timeout the reply is aborted, which finishes it and so ends the wait with an error.
    QObject::connect(&timeout, &QTimer::timeout, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
    timeout.start(timeoutSeconds * 1000);
    // A reply that has already finished needs no loop, and ExcludeUserInputEvents keeps user input
    // from being handled while the wait lasts.
    if (!reply->isFinished())
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    QString problem;
    if (reply->error() != QNetworkReply::NoError)
        problem = QStringLiteral("The report could not be sent to %1: %2")
                      .arg(settings.url.host(), reply->errorString());
    delete reply;
    return problem;
}

} // namespace ek
