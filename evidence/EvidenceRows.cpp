/*
 * Builds the stored rows for property items and custody entries: the column name lists, date-time
 * text in the stored form, and names cut to their column widths. custodyEntryRow turns a CocEntry
 * into values in the order of custodyEntryColumns. NewItemRow fills a new item's defaults, and
 * followNewestEntry then resets its custody and archive flags from the newest entry.
 */
#include "evidence/EvidenceRows.h"

namespace ek::evidencerows {

namespace {

// The width of EVP_PRP.ENTERBY.
constexpr int enteredByWidth = 15;
// The width of EVP_PER.NAME.
constexpr int personNameWidth = 50;

// Writes value right-aligned in exactly `digits` decimal places, zero-padded, and moves out past
// them; higher digits are dropped (2024 with 2 digits gives "24").
void putDigits(QChar*& out, int value, int digits)
{
    for (int i = digits - 1; i >= 0; --i, value /= 10)
        out[i] = QChar(u'0' + value % 10);
    out += digits;
}

int flag(bool value)
{
    return value ? 1 : 0;
}

} // namespace

// Fills all 23 characters of the buffer: a date of 2024-03-05 with 3723 seconds gives
// "2024-03-05T01:02:03.000".
QString storedDateTime(const QDate& date, int secondsOfDay)
{
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day);
    QString text(23, Qt::Uninitialized);
    QChar* out = text.data();
    const auto put = [&](int value, int digits, char16_t after) {
        putDigits(out, value, digits);
        if (after)
            *out++ = QChar(after);
    };
    put(year, 4, u'-');
    put(month, 2, u'-');
    put(day, 2, u'T');
    put(secondsOfDay / 3600, 2, u':');
    put(secondsOfDay / 60 % 60, 2, u':');
    put(secondsOfDay % 60, 2, u'.');
    put(0, 3, 0);
    return text;
}

const QStringList& custodyEntryColumns()
{
    static const QStringList columns{"UNIQUEKEY", "EVPNO", "DATE",   "TIME",      "PERSON",
                                     "EVENT",     "LOCATION", "SEALED", "SEALBROKE", "RESEALED"};
    return columns;
}

// The date column holds the entry's date at midnight, and the time column holds its time of day on
// cocTimeBaseDate(), in whole seconds.
CustodyEntryRow custodyEntryRow(const QString& key, const QString& evpNo, const CocEntry& coc)
{
    return {key,
            evpNo,
            storedDateTime(coc.date, 0),
            storedDateTime(cocTimeBaseDate(), coc.time.msecsSinceStartOfDay() / 1000),
            coc.person,
            coc.event,
            coc.location,
            flag(coc.sealed),
            flag(coc.sealBroken),
            flag(coc.resealed)};
}

const QStringList& itemColumns()
{
    static const QStringList columns{
        "UNIQUEKEY", "EVPNO", "OFFENSENO", "OFFENSE", "EXHIBITNO", "CODE", "FK_PropertyType", "DESCRIPT", "SERNO", "OAN",
        "MODELNO", "BRAND", "VALUE", "VALRECOVER", "RECOVERED", "EVIDENCE", "CUSTODY", "ARCHIVE", "PreventArchive",
        "OFFREPNAME", "OFFREPNO", "COURTNO", "STATENO", "FEDERALNO", "LOCNO", "YEAR", "REP_DATE", "REP_TIME", "NOTE",
        "ENTERBY", "ENTERD", "DrugType", "DrugMeasurement", "DrugQuantity", "PersonOwnerFKey", "PersonSeizedFromFKey",
        "PersonReleasedToFKey", "PersonReleasedToDateTime", "ANALYSISID", "PurgeDate"};
    // The list names 40 columns, and this check fails the build if ItemColumn's count moves away
    // from 40.
    static_assert(std::size_t(ItemColumn::Count) == 40);
    return columns;
}

QString itemPersonName(const QString& name)
{
    // The second trim removes spaces left at the end by the cut to 50 characters.
    return name.trimmed().left(personNameWidth).trimmed();
}

// ENTERBY is cut to its 15-character width, and the item starts as evidence that is neither in
// custody nor archived.
NewItemRow::NewItemRow(const QString& key, const QString& evpNo, const QString& enteredBy, const QString& entered)
{
    set(ItemColumn::UniqueKey, key);
    set(ItemColumn::EvpNo, evpNo);
    set(ItemColumn::EnteredBy, enteredBy.trimmed().left(enteredByWidth));
    set(ItemColumn::Entered, entered);
    set(ItemColumn::Evidence, 1);
    set(ItemColumn::Custody, 0);
    set(ItemColumn::Archive, 0);
    set(ItemColumn::PreventArchive, 0);
}

void NewItemRow::followNewestEntry(const CocEntry& newest)
{
    // The item's own PreventArchive setting goes in with the entry.
    const ItemFlags flags = itemFlagsFrom(newest, value(ItemColumn::PreventArchive).toInt() != 0);
    set(ItemColumn::Custody, flag(flags.custody));
    set(ItemColumn::Archive, flag(flags.archive));
}

} // namespace ek::evidencerows
