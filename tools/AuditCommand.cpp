/*
 * Implements the `ekadmin audit` command. It parses the options, requires exactly one of --item
 * and --user, and validates the optional --from and --to days. Every command-line problem raises
 * UsageError before any database is opened. It then opens the "EVIDENCE" connection from the ini
 * file and writes the records from readAuditTrail as CSV.
 */
#include "tools/AuditCommand.h"

#include "tools/CommandLine.h"
#include "tools/Ekadmin.h"
#include "tools/SuiteConfig.h"

#include <QRegularExpression>

namespace ek::tools {

namespace {

QString csvField(const QString& value)
{
    // Quotes only values that contain a quote, comma, CR or LF. For example, a"b becomes "a""b",
    // and a value without these characters passes through unchanged.
    static const QRegularExpression needsQuotes(QStringLiteral("[\",\\r\\n]"));
    if (!value.contains(needsQuotes))
        return value;
    QString doubled = value;
    doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + doubled + QLatin1Char('"');
}

QDate dateOption(const CommandLine& line, const QString& name)
{
    // An absent option gives an invalid QDate, which means that side of the range has no bound.
    if (!line.values.contains(name))
        return {};
    const QString text = line.values.value(name);
    // The pattern requires exactly four, two and two digits. fromString then rejects days that do
    // not exist, such as 2023-02-30.
    static const QRegularExpression isoDay(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    const QDate day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!isoDay.match(text).hasMatch() || !day.isValid())
        throw UsageError(QStringLiteral("--%1 needs a date written yyyy-MM-dd, not '%2'.").arg(name, text));
    return day;
}

} // namespace

void writeAuditCsv(const QVector<AuditRecord>& records, QTextStream& out)
{
    // The header's column order must match the order of `fields` below.
    out << "ChangedAtUtc,LoginName,PersonnelNo,Workstation,ServerUser,Database,Table,RowKey,ItemNo,Action,Changes\n";
    for (const AuditRecord& r : records) {
        // Converting to UTC keeps times from different offsets comparable, and ISODateWithMs keeps
        // the milliseconds.
        const QStringList fields{r.changedAt.toUTC().toString(Qt::ISODateWithMs),
                                 r.loginName,
                                 r.personnelNo,
                                 r.workstation,
                                 r.serverUser,
                                 r.database,
                                 r.table,
                                 r.rowKey,
                                 r.itemNo,
                                 r.action,
                                 r.changes};
        QStringList written;
        for (const QString& field : fields)
            written << csvField(field);
        out << written.join(QLatin1Char(',')) << '\n';
    }
}

int runAudit(const QStringList& arguments, QTextStream& out)
{
    const CommandLine line = CommandLine::parse(
        arguments, {QStringLiteral("ini"), QStringLiteral("item"), QStringLiteral("user"), QStringLiteral("from"), QStringLiteral("to")},
        {}, 0);
    AuditFilter filter;
    filter.itemNo = line.values.value(QStringLiteral("item")).trimmed();
    filter.loginName = line.values.value(QStringLiteral("user")).trimmed();
    // Comparing the two isEmpty() results rejects both cases at once: neither option given, and
    // both given.
    if (filter.itemNo.isEmpty() == filter.loginName.isEmpty())
        throw UsageError(QStringLiteral("audit needs either --item NUMBER or --user NAME."));
    filter.from = dateOption(line, QStringLiteral("from"));
    filter.to = dateOption(line, QStringLiteral("to"));
    // The days are compared only when both are given; equal days are allowed and mean a single
    // day.
    if (filter.from.isValid() && filter.to.isValid() && filter.from > filter.to)
        throw UsageError(QStringLiteral("--from (%1) is after --to (%2).")
                             .arg(filter.from.toString(Qt::ISODate), filter.to.toString(Qt::ISODate)));
    // The connection is opened only after every check on the command line has passed.
    SuiteConnection connection(line.required(QStringLiteral("ini")), QStringLiteral("EVIDENCE"));
    writeAuditCsv(readAuditTrail(connection.db(), filter), out);
    return ExitOk;
}

QString auditCommandUsage()
{
    return QStringLiteral(
        "  ekadmin audit --ini FILE (--item NUMBER | --user NAME) [--from DATE] [--to DATE]\n"
        "      Writes the audit trail of one item, or the changes one user made in any database, as CSV:\n"
        "      a header line, then one line per change, oldest first, with its UTC time, who made it where,\n"
        "      the table, the row's key, the item and the changed fields (JSON). DATE is yyyy-MM-dd, a local\n"
        "      day; --from and --to are included.\n");
}

} // namespace ek::tools
