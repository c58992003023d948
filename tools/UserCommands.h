#pragma once

#include <QStringList>

class QTextStream;

namespace ek::tools {

// The "user" commands of ekadmin (add, passwd, grant, list): the arguments after "user". Raises
// UsageError for a command line that does not fit and ek::Error for a refusal.
int runUserCommand(const QStringList& arguments, QTextStream& in, QTextStream& out);
QString userCommandsUsage();

} // namespace ek::tools
