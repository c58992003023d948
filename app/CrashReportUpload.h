#pragma once

#include <QString>

namespace ek {

struct ErrorReportingSettings;

// Sends one report file to the configured HTTPS address as a form upload (field "report"), checking
// the server's certificate, and waits at most `timeoutSeconds`. Empty on success, otherwise what went
// wrong, for the user.
QString uploadCrashReport(const ErrorReportingSettings& settings, const QString& reportPath,
                          int timeoutSeconds = 30);

} // namespace ek
