#pragma once

#include <QStringList>

class QTextStream;

namespace ek::tools {

// The "backup" and "restore" commands of ekadmin: the arguments after the command's name. Results on
// `out`, progress on `err`. Raise UsageError for a command line that does not fit and ek::Error for
// a failure.
int runBackup(const QStringList& arguments, QTextStream& out, QTextStream& err);
int runRestore(const QStringList& arguments, QTextStream& out, QTextStream& err);
QString backupCommandsUsage();

} // namespace ek::tools
