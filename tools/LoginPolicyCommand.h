#pragma once

#include <QStringList>

class QTextStream;

namespace ek::tools {

// ekadmin login-policy --ini FILE [--failed-logins N] [--lock-minutes M] [--time-zone ZONE]: shows,
// or sets and shows, how a server suite locks a name after failed logins. Raises UsageError for a
// command line that does not fit, Error (a suite on SQLite given values, a zone the server does not
// know) and DbError.
int runLoginPolicy(const QStringList& arguments, QTextStream& out);
QString loginPolicyCommandUsage();

} // namespace ek::tools
