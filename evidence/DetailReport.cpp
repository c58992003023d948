/*
 * Builds the detail report's rows: the items are read with the main list's statement and agency
 * rule on a statement of their own. For each item it adds one item row, then a persons block and a
 * custody block, each opened by a title row. Every row shares one column list, and a leading kind
 * column tells the layout which kind of row it is. The values are turned into the text the report
 * prints here, through the date, time, money and quantity helpers.
 */
#include "evidence/DetailReport.h"

#include "db/Error.h"
#include "db/WdMSQuery.h"
#include "db/WdSqlDatabase.h"
#include "evidence/EvidenceModule.h"
#include "evidence/EvidenceStatements.h"
#include "evidence/MainList.h"
#include "evidence/PrintedBy.h"
#include "search/FilterDates.h"

#include <QLocale>

namespace ek {

namespace {

using namespace reports;

const QStringList itemColumns{
    QStringLiteral("EVPNO"),      QStringLiteral("OFFENSENO"), QStringLiteral("OFFENSE"),   QStringLiteral("ARTICLE"),
    QStringLiteral("DESCRIPT"),   QStringLiteral("EXHIBITNO"), QStringLiteral("LOCDESC"),   QStringLiteral("YEAR"),
    QStringLiteral("BRAND"),      QStringLiteral("MODELNO"),   QStringLiteral("SERNO"),     QStringLiteral("OAN"),
    QStringLiteral("VALUE"),      QStringLiteral("VALRECOVER"), QStringLiteral("RECOVERED"), QStringLiteral("DRUGTYPE"),
    QStringLiteral("DRUGQUANTITY"), QStringLiteral("DRUGMEASUREMENT"), QStringLiteral("NOTE"), QStringLiteral("COURTNO"),
    QStringLiteral("STATENO"),    QStringLiteral("FEDERALNO"), QStringLiteral("OFFREPNO"),  QStringLiteral("OFFREPNAME")};
const QStringList personColumns{QStringLiteral("PERSONTYPE"), QStringLiteral("NAME")};
const QStringList custodyColumns{QStringLiteral("DATE"),   QStringLiteral("TIME"),   QStringLiteral("PERSON"),
                                 QStringLiteral("EVENT"),  QStringLiteral("LOCATION"), QStringLiteral("SEALED"),
                                 QStringLiteral("SEALBROKE"), QStringLiteral("RESEALED")};

// The day value 0 stands for "no date".
const QDate noDate(1899, 12, 30);

// Accepts either a date or a date-time value. An invalid date, or the stored zero day, gives a
// null QDate, so dateText prints an empty cell.
QDate dateOf(const QVariant& value)
{
    const QDate date = value.typeId() == QMetaType::QDate ? value.toDate() : value.toDateTime().date();
    return date.isValid() && date != noDate ? date : QDate();
}

QString dateText(const QVariant& value)
{
    const QDate date = dateOf(value);
    return date.isValid() ? filterdates::toText(date) : QString();
}

QString timeText(const QVariant& value)
{
    // A null or invalid time prints nothing; otherwise hours are unpadded and seconds dropped, so
    // 09:05:30 prints "9:05".
    const QTime time = value.typeId() == QMetaType::QTime ? value.toTime() : value.toDateTime().time();
    return value.isNull() || !time.isValid() ? QString() : time.toString(QStringLiteral("h:mm"));
}

QString moneyText(const QVariant& value)
{
    // Null prints nothing; otherwise two decimals in the filter locale's form, so 12.5 prints as
    // "12.50" with that locale's separators.
    return value.isNull() ? QString() : filterdates::locale().toString(value.toDouble(), 'f', 2);
}

// A quantity of none prints nothing, as on the label.
QString quantityText(const QVariant& value)
{
    const double quantity = value.toDouble();
    // Zero and negative quantities print nothing; otherwise the shortest form, so 2.50 prints
    // "2.5".
    return quantity > 0 ? filterdates::locale().toString(quantity, 'g', QLocale::FloatingPointShortest) : QString();
}

// Gives every row the same columns: the kind first, then the item, person and custody columns. A
// row of one kind leaves the others null.
class RowBuilder
{
public:
    RowBuilder() : m_columns(QStringList{QString::fromLatin1(detailkinds::column)} + itemColumns + personColumns + custodyColumns) {}

    // The returned reference points into m_rows, so it holds only until the next add; each caller
    // fills a row before adding the next one.
    QVariantList& add(const char* kind)
    {
        QVariantList row;
        row.reserve(m_columns.size());
        row << QString::fromLatin1(kind);
        // Pads the row with null values up to the full column count, after the kind.
        row.resize(m_columns.size());
        m_rows << row;
        return m_rows.last();
    }

    void set(QVariantList& row, const QString& column, const QVariant& value) const
    {
        row[m_columns.indexOf(column)] = value;
    }

    VectorRows rows() const { return VectorRows(m_columns, m_rows); }

private:
    QStringList m_columns;
    QVector<QVariantList> m_rows;
};

void addItem(RowBuilder& out, const DataSet& item)
{
    // Each item column is first copied as text. Then the money, date and drug columns are
    // overwritten with their printed forms, the drug ones read from their own field names.
    QVariantList& row = out.add(detailkinds::item);
    for (const QString& column : itemColumns)
        out.set(row, column, item.text(column));
    out.set(row, QStringLiteral("VALUE"), moneyText(item.value(QStringLiteral("VALUE"))));
    out.set(row, QStringLiteral("VALRECOVER"), moneyText(item.value(QStringLiteral("VALRECOVER"))));
    out.set(row, QStringLiteral("RECOVERED"), dateText(item.value(QStringLiteral("RECOVERED"))));
    out.set(row, QStringLiteral("DRUGTYPE"), item.text(QStringLiteral("DrugType")));
    out.set(row, QStringLiteral("DRUGQUANTITY"), quantityText(item.value(QStringLiteral("DrugQuantity"))));
    out.set(row, QStringLiteral("DRUGMEASUREMENT"), item.text(QStringLiteral("DrugMeasurement")));
}

void addPersons(RowBuilder& out, WdMSQuery& persons, const QString& evpNo)
{
    // The one persons query is given each item's number in turn. It is closed afterwards, so the
    // next item reopens it with its own parameter.
    persons.close();
    persons.paramByName(QStringLiteral("EvpNo")).value = evpNo;
    persons.open();
    // The title and end rows are added even when the item has no persons, so every item has a
    // persons block.
    out.add(detailkinds::personsTitle);
    for (persons.first(); !persons.eof(); persons.next()) {
        QVariantList& row = out.add(detailkinds::person);
        const QString type = persons.text(QStringLiteral("Description"));
        // When the person type's description is empty, its stored code is printed instead.
        out.set(row, QStringLiteral("PERSONTYPE"), type.isEmpty() ? persons.text(QStringLiteral("PERSONTYPE")) : type);
        out.set(row, QStringLiteral("NAME"), persons.text(QStringLiteral("NAME")));
    }
    persons.close();
    out.add(detailkinds::personsEnd);
}

// Returns whether the entry `onlyKey` (when given) was among the item's entries.
bool addCustody(RowBuilder& out, WdMSQuery& custody, const QString& evpNo, const QString& onlyKey)
{
    custody.close();
    custody.paramByName(QStringLiteral("EvpNo")).value = evpNo;
    custody.open();
    out.add(detailkinds::custodyTitle);
    bool found = false;
    for (custody.first(); !custody.eof(); custody.next()) {
        // For a receipt, only the one matching entry becomes a row; the title row is still added.
        if (!onlyKey.isEmpty() && custody.text(QStringLiteral("UNIQUEKEY")) != onlyKey)
            continue;
        found = true;
        QVariantList& row = out.add(detailkinds::custody);
        out.set(row, QStringLiteral("DATE"), dateText(custody.value(QStringLiteral("DATE"))));
        out.set(row, QStringLiteral("TIME"), timeText(custody.value(QStringLiteral("TIME"))));
        for (const char* column : {"PERSON", "EVENT", "LOCATION"})
            out.set(row, QString::fromLatin1(column), custody.text(QString::fromLatin1(column)));
        for (const char* column : {"SEALED", "SEALBROKE", "RESEALED"})
            out.set(row, QString::fromLatin1(column), custody.boolean(QString::fromLatin1(column)));
    }
    custody.close();
    return found;
}

} // namespace

DetailReport readDetailReport(EvidenceModule& module, const DetailReportRequest& request, const QDateTime& now)
{
    WdSqlDatabase& db = module.dbEvidence();
    // The main list's statement and agency rule on a statement of its own.
    WdMSQuery items(&db, {});
    MainList list(items, db.engine());
    list.setAgency(module.seesEveryAgency(), module.agencyAbbrev());
    // The first pass finds just the requested item. Its EVIDENCE and CUSTODY flags decide the
    // heading and the status line, even when the report lists the whole offense.
    list.setCondition(QStringLiteral("F.EVPNO = :EvpNo"));
    list.setOrder(QStringLiteral("ExhibitNoPadded, EVPNO"));
    items.paramByName(QStringLiteral("EvpNo")).value = request.evpNo;
    items.open();

    DetailReport report;
    // No visible item leaves items at 0, with empty texts and rows.
    if (items.isEmpty())
        return report;
    const bool evidence = items.boolean(QStringLiteral("EVIDENCE"));
    const bool inCustody = items.boolean(QStringLiteral("CUSTODY"));
    // The condition switches to the first item's offense number and the statement is run again, so
    // the report lists every item of that offense, ordered by padded exhibit number and then
    // EVPNO.
    if (request.allExhibitsOfOffense) {
        const QString offenseNo = items.text(QStringLiteral("OFFENSENO"));
        list.setCondition(QStringLiteral("F.OFFENSENO = :OffenseNo"));
        items.paramByName(QStringLiteral("OffenseNo")).value = offenseNo;
        items.open();
    }

    const bool receipt = !request.receiptCocKey.isEmpty();
    report.texts.receipt = receipt;
    // A receipt overrides the heading. Otherwise the EVIDENCE flag chooses between evidence and
    // found property.
    report.texts.heading = receipt ? QStringLiteral("Evidence Receipt")
                                   : evidence ? QStringLiteral("Evidence Detail Report")
                                              : QStringLiteral("Found Property Detail Report");
    report.texts.statusLine = inCustody ? QStringLiteral("Status: In Custodian Custody")
                                        : QStringLiteral("Status: Not In Custodian Custody");
    report.texts.printedBy = printedByText(module, now);

    QStringList personsSql = evidencesql::persons();
    personsSql << QStringLiteral("ORDER BY T.Description, P.NAME");
    WdMSQuery persons(&db, personsSql);
    WdMSQuery custody(&db, evidencesql::custodyEntries());
    RowBuilder out;
    for (items.first(); !items.eof(); items.next()) {
        const QString evpNo = items.text(QStringLiteral("EVPNO"));
        addItem(out, items);
        addPersons(out, persons, evpNo);
        // For a receipt, an item whose entries no longer include the receipt's entry stops the
        // report with Error; no rows are returned.
        if (!addCustody(out, custody, evpNo, request.receiptCocKey) && receipt)
            throw Error(QStringLiteral("The custody entry of the receipt is no longer one of the item's entries."));
        ++report.items;
    }
    items.close();
    report.rows = out.rows();
    return report;
}

} // namespace ek
