#pragma once

#include "evidence/ItemHistory.h"

#include <QStringList>
#include <QTextStream>

namespace ek::tools {

// ekadmin audit --ini FILE (--item NUMBER | --user NAME) [--from DATE] [--to DATE]: the audit trail's
// rows of one item or one user as CSV on `out`. Raises UsageError for a command line that does not
// fit, Error and DbError.
int runAudit(const QStringList& arguments, QTextStream& out);
QString auditCommandUsage();

// The rows as CSV: a header line, then one line per row; a value with a comma, a quote or a line
// break is quoted, its quotes doubled. Times are UTC, ISO 8601.
void writeAuditCsv(const QVector<AuditRecord>& records, QTextStream& out);

} // namespace ek::tools
