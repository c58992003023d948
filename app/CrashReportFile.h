#pragma once

#include <QByteArray>
#include <QString>

namespace ek::crashfile {

// Writes crash reports into a folder that only the user can enter. A fatal signal is handled with
// async-signal-safe calls only, so everything the report says up to its stack trace (the header) is
// prepared beforehand in fixed buffers and kept up to date by the program.

// Longest header that is kept; a longer one is cut.
constexpr int headerCapacity = 8192;

// Creates the folder (mode 0700) or takes an existing one of the user's own, tightening its mode, and
// remembers it for the reports. Also loads the stack-trace machinery now, so that a crash does not
// have to. False with the reason in `error` when the folder cannot be used.
bool prepareFolder(const QString& folder, QString* error);
QString folder();

// The report's text up to its stack trace, as of now. Safe against a signal arriving meanwhile.
void setHeader(const QByteArray& header);
// The start of every report file's name (the program's name for reports).
void setFileNamePrefix(const QByteArray& prefix);

// Writes a report of the header, `body` and the current stack trace into a new file (mode 0600).
// Returns the file's path, empty when it could not be written.
QString writeReport(const QByteArray& body);

// Fatal signals (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL) write a report and then end the program
// with the signal as before. A fault while the report is written ends the program at once.
void installSignalHandlers();
void removeSignalHandlers();
// After a report has been written for the failure that is now ending the program (an exception that
// reached std::terminate), the SIGABRT of that end writes no second one.
void reportAlreadyWritten();

// Report files end in this suffix; anything else in the folder is not a report.
inline constexpr char reportSuffix[] = ".txt";

} // namespace ek::crashfile
