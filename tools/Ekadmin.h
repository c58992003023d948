#pragma once

#include <QStringList>

class QTextStream;

namespace ek::tools {

// Exit codes of ekadmin.
// ExitChainsBroken: verify found custody records changed outside the program.
enum EkadminExit { ExitOk = 0, ExitFailed = 1, ExitUsage = 2, ExitChainsBroken = 3 };

QString ekadminUsage();

// Runs one ekadmin command (the arguments after the program name): a password asked for with
// --password-stdin from `in`, results on `out`, usage, progress and errors on `err`. Returns the exit code.
int runEkadmin(const QStringList& arguments, QTextStream& in, QTextStream& out, QTextStream& err);

} // namespace ek::tools
