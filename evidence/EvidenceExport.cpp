/*
 * Writes the main list's search results to a CSV file, and prepares the listing report from the
 * same search. exportEvidence rebuilds the export statement and gives it the main list's WHERE
 * condition and parameter values through applyMainListCondition. writeCsv then writes a UTF-8 byte
 * order mark, a quoted title row and one CRLF line per row. It writes through QSaveFile, so the
 * target file is replaced only when commit succeeds. exportValueText decides, value by value,
 * whether to quote, print empty, True/False or a formatted number or date. The column order and
 * titles come from evidenceExportColumns.
 */
#include "evidence/EvidenceExport.h"

#include "db/DataSet.h"
#include "db/Error.h"
#include "db/ServerRoutines.h"
#include "db/SqlRoutines.h"
#include "db/WdMSQuery.h"
#include "db/WdSqlDatabase.h"
#include "evidence/EvidenceModule.h"
#include "evidence/EvidenceStatements.h"

#include <QDateTime>
#include <QSaveFile>

namespace ek {

namespace {

// The UTF-8 byte order mark.
const QByteArray byteOrderMark("\xEF\xBB\xBF");
const QByteArray recordEnd("\r\n");
// Rows are handed to the file in pieces of about this size, not one write per value.
constexpr qsizetype writeChunk = 256 * 1024;

// Quotes are doubled inside the field: He said "hi" becomes "He said ""hi""".
QString quotedText(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QString dateText(const QDate& d)
{
    // Month and day are unpadded and the year is padded to four digits, in month/day/year order.
    return QStringLiteral("%1/%2/%3").arg(d.month()).arg(d.day()).arg(d.year(), 4, 10, QLatin1Char('0'));
}

QString timeText(const QTime& t)
{
    // The hour is unpadded and minutes and seconds are two digits: 9, 5, 3 gives "9:05:03".
    return QStringLiteral("%1:%2:%3").arg(t.hour()).arg(t.minute(), 2, 10, QLatin1Char('0')).arg(t.second(), 2, 10, QLatin1Char('0'));
}

bool isZero(const QVariant& value)
{
    // Lets numeric zeros export as empty cells, the same as missing values.
    return value.toDouble() == 0.0;
}

bool isMissing(const QVariant& value)
{
    return !value.isValid() || value.isNull();
}

void writeOrThrow(QSaveFile& file, const QByteArray& bytes)
{
    // A short write raises Error with the file's own error text.
    if (file.write(bytes) != bytes.size())
        throw Error(QStringLiteral("Cannot write the file '%1': %2").arg(file.fileName(), file.errorString()));
}

int writeCsv(DataSet& data, const QString& path)
{
    const QList<ExportColumn>& columns = evidenceExportColumns();
    QVector<int> fields;
    QVector<QMetaType::Type> types;
    QStringList titles;
    for (const ExportColumn& c : columns) {
        // Each column's field index and declared type are looked up once before the file opens.
        // Every row then reads by index, and exportValueText sees the declared type even when a
        // value is null.
        fields << data.fieldIndexOrThrow(c.field);
        types << data.fieldDef(fields.last()).type;
        titles << quotedText(c.title);
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(QStringLiteral("Cannot write the file '%1': %2").arg(path, file.errorString()));
    // The header goes into the buffer, not the file, so a small export takes a single write.
    QByteArray pending = byteOrderMark + titles.join(QLatin1Char(',')).toUtf8() + recordEnd;
    const int rows = data.recordCount();
    QStringList values;
    for (int row = 0; row < rows; ++row) {
        values.clear();
        for (int i = 0; i < fields.size(); ++i)
            values << exportValueText(data.valueAt(row, fields[i]), types[i], columns[i].logical);
        pending += values.join(QLatin1Char(',')).toUtf8() + recordEnd;
        // The buffer is written out each time it reaches 256 KiB. Whatever remains, or just the
        // header when there are no rows, is written after the loop.
        if (pending.size() >= writeChunk) {
            writeOrThrow(file, pending);
            pending.clear();
        }
    }
    writeOrThrow(file, pending);
    // Only commit puts the file in place. When an exception leaves without it, QSaveFile discards
    // what was written and the old file stays.
    if (!file.commit())
        throw Error(QStringLiteral("Cannot write the file '%1': %2").arg(path, file.errorString()));
    // Counts data rows only, not the title line.
    return rows;
}

} // namespace

QString exportValueText(const QVariant& value, QMetaType::Type type, bool logical)
{
    // Missing values go by the field's declared type: a text column gives an empty quoted field
    // "", any other type an empty cell.
    if (isMissing(value))
        return type == QMetaType::QString ? quotedText(QString()) : QString();
    // Columns marked logical print True/False whatever type the value is stored as, such as a 0/1
    // integer.
    if (logical)
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    switch (value.typeId()) {
    case QMetaType::QString:
        return quotedText(value.toString());
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid())
            return {};
        // A midnight time counts as a date only, so it prints just the date.
        return dt.time() == QTime(0, 0) ? dateText(dt.date()) : dateText(dt.date()) + QLatin1Char(' ') + timeText(dt.time());
    }
    case QMetaType::QDate:
        return value.toDate().isValid() ? dateText(value.toDate()) : QString();
    case QMetaType::QTime:
        return value.toTime().isValid() ? timeText(value.toTime()) : QString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        // Zero prints as an empty cell; other integers print as plain digits with no separators.
        return isZero(value) ? QString() : QString::number(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        // Without thousands separators: unquoted, a "," would split the value into two fields.
        return isZero(value) ? QString() : QString::number(value.toDouble(), 'g', 15);
    default:
        break;
    }
    // Any other type is printed as its string form, in quotes.
    return quotedText(value.toString());
}

const QList<ExportColumn>& evidenceExportColumns()
{
    // The list order is the CSV column order; only ARCHIVE and CUSTODY are marked logical. Built
    // once, on first use.
    static const QList<ExportColumn> columns{
        {QStringLiteral("EVIDENCEORPROPERTY"), QStringLiteral("Evidence/Found Property")},
        {QStringLiteral("ARCHIVE"), QStringLiteral("Archived"), true},
        {QStringLiteral("CUSTODY"), QStringLiteral("In Custody"), true},
        {QStringLiteral("EVPNO"), QStringLiteral("Property Number")},
        {QStringLiteral("OFFENSENO"), QStringLiteral("Offense Number")},
        {QStringLiteral("EXHIBITNO"), QStringLiteral("Exhibit Number")},
        {QStringLiteral("OFFENSE"), QStringLiteral("Offense Description")},
        {QStringLiteral("ARTICLE"), QStringLiteral("Article")},
        {QStringLiteral("DESCRIPT"), QStringLiteral("Description")},
        {QStringLiteral("BRAND"), QStringLiteral("Brand")},
        {QStringLiteral("MODELNO"), QStringLiteral("Model")},
        {QStringLiteral("SERNO"), QStringLiteral("Serial")},
        {QStringLiteral("OAN"), QStringLiteral("OAN")},
        {QStringLiteral("OFFREPNAME"), QStringLiteral("Reporting Officer")},
        {QStringLiteral("OFFREPNO"), QStringLiteral("Officer")},
        {QStringLiteral("COURTNO"), QStringLiteral("Court Case")},
        {QStringLiteral("STATENO"), QStringLiteral("State Case")},
        {QStringLiteral("FEDERALNO"), QStringLiteral("Other Number")},
        {QStringLiteral("LOCDESC"), QStringLiteral("Storage Location")},
        {QStringLiteral("ENTERBY"), QStringLiteral("Entered By")},
        {QStringLiteral("ENTERD"), QStringLiteral("Entered")},
        {QStringLiteral("OWNERNAME"), QStringLiteral("Owner Name")},
        {QStringLiteral("HOUSENU"), QStringLiteral("Street No")},
        {QStringLiteral("QUAD"), QStringLiteral("Direction")},
        {QStringLiteral("STREET"), QStringLiteral("Street")},
        {QStringLiteral("HOUSESU"), QStringLiteral("Apt/Lot")},
        {QStringLiteral("CITY"), QStringLiteral("City")},
        {QStringLiteral("STATE"), QStringLiteral("State")},
        {QStringLiteral("ZIP"), QStringLiteral("Zip Code")},
    };
    return columns;
}

QString exportOwnerName(const DataSet& row)
{
    // With no last name after trimming, the owner's single stored name is used as it stands.
    // Otherwise the full name is put together from its parts.
    const QString last = row.text(QStringLiteral("OWNERLNAME")).trimmed();
    if (last.isEmpty())
        return row.text(QStringLiteral("OWNERPERSONNAME"));
    return routines::makeFullName(row.text(QStringLiteral("OWNERFNAME")), row.text(QStringLiteral("OWNERMNAME")), last,
                                  row.text(QStringLiteral("OWNERTITLE")));
}

void applyMainListCondition(WdMSQuery& target, const WdMSQuery& mainList)
{
    // The condition is taken as the list runs it (macros expanded) and keeps its parameter references;
    // search texts inside it are literals, which no parameter or macro scan looks into.
    const QString condition = sqlroutines::whereClauseOf(mainList.finalSql());
    if (condition.isEmpty())
        throw Error(QStringLiteral("%1 has no condition to pass on.").arg(mainList.displayName()));
    QStringList lines = target.sql();
    // Everything after the target's WHERE line is replaced by the main list's condition, one line
    // per line of it.
    const int at = sqlroutines::whereLineIndex(lines);
    if (at < 0)
        throw Error(QStringLiteral("%1 has no line reading WHERE.").arg(target.displayName()));
    // The target's ORDER BY is read before setSql and set again after it, so the target keeps its
    // own sort.
    const QString orderBy = target.orderBy();
    lines.resize(at + 1);
    lines << condition.split(QLatin1Char('\n'));
    target.close();
    target.setSql(lines);
    if (!orderBy.isEmpty())
        target.setOrderBy(orderBy);
    // Every parameter the target's statement now holds must exist in the main list, and takes its
    // value and type from there; any missing one raises Error.
    for (Param& p : target.params()) {
        const Param* source = mainList.params().find(p.name);
        if (!source)
            throw Error(QStringLiteral("%1 has no value for the parameter %2.").arg(mainList.displayName(), p.name));
        p.value = source->value;
        p.dataType = source->dataType;
    }
}

void prepareListingForAllSearchResults(EvidenceModule& module)
{
    WdMSQuery& listing = module.qryEvidenceListingRpt();
    // Closed before its statement is replaced; the listing then shows exactly the rows of the main
    // list's current search.
    listing.close();
    listing.setSql(evidencesql::listingReport(module.dbEvidence().engine()));
    applyMainListCondition(listing, module.tblEvpPrp());
}

int exportEvidence(EvidenceModule& module, const QString& orderBy, const QString& path)
{
    WdMSQuery& data = module.qryExport();
    try {
        data.close();
        data.setSql(evidencesql::exportList(module.dbEvidence().engine()));
        applyMainListCondition(data, module.tblEvpPrp());
        data.setOrderBy(orderBy);
        data.open();
        // An empty result writes no file at all and returns 0.
        const int rows = data.isEmpty() ? 0 : writeCsv(data, path);
        data.close();
        return rows;
    } catch (...) {
        // The export query is closed on failure too, so it never stays open on the copied
        // condition, and then the error goes on.
        data.close();
        throw;
    }
}

} // namespace ek
