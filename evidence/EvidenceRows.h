#pragma once

#include "evidence/CocEntry.h"

#include <QStringList>
#include <QVariant>
#include <array>

// What the rows of new items and their custody entries hold, column by column, with the values
// derived from others: the flags from the newest entry's event, the stored form of dates and times.
// The evidence module writes its custody entries from these; the sample-data seeder writes whole
// items and their chains from them, batched, so that seeded rooms hold what the program would write.
namespace ek::evidencerows {

// A date-time as the evidence tables store it: ISO 8601 text in local wall time, the form of
// toStoredForm(). Built from its parts, without the time-zone lookup a QDateTime takes.
QString storedDateTime(const QDate& date, int secondsOfDay);

// --- custody entries (EVP_COC)

// The key and the item's number first: a batch of one entry for many items binds the rest once.
enum class CustodyEntryColumn
{
    UniqueKey, EvpNo, Date, Time, Person, Event, Location, Sealed, SealBroken, Resealed, Count
};
const QStringList& custodyEntryColumns();
using CustodyEntryRow = std::array<QVariant, std::size_t(CustodyEntryColumn::Count)>;
inline const QVariant& valueOf(const CustodyEntryRow& row, CustodyEntryColumn column)
{
    return row[std::size_t(column)];
}
// The entry's date and its time of day (whole seconds) in their stored form: see cocStoredDate()
// and cocStoredTime().
CustodyEntryRow custodyEntryRow(const QString& key, const QString& evpNo, const CocEntry& coc);

// --- persons of an item (EVP_PER)

// A person's name as the item keeps it, cut to the column's width as the server cuts a name it is
// given: the MNI number, not this copy of the name, says who the person is, and a long name with
// its title, race, sex and date of birth must not keep the person off the item.
QString itemPersonName(const QString& name);

// --- items (EVP_PRP)

enum class ItemColumn
{
    UniqueKey, EvpNo, OffenseNo, Offense, ExhibitNo, Code, PropertyType, Description, SerialNo, Oan, ModelNo,
    Brand, Value, ValueRecovered, Recovered, Evidence, Custody, Archive, PreventArchive, OfficerName, OfficerNo,
    CourtNo, StateNo, FederalNo, LocNo, Year, ReportDate, ReportTime, Note, EnteredBy, Entered, DrugType,
    DrugMeasurement, DrugQuantity, PersonOwner, PersonSeizedFrom, PersonReleasedTo, PersonReleasedToDateTime,
    AnalysisId, PurgeDate, Count
};
const QStringList& itemColumns();

// A new item's row. Its property number is the next of its agency in the year it is entered. Like
// a new record of the server, it starts as evidence, neither in custody nor archived, nor kept from
// archiving; its flags then follow its newest custody entry.
class NewItemRow
{
public:
    // `entered` in its stored form; the name is cut to the column's width, as the server cuts it.
    NewItemRow(const QString& key, const QString& evpNo, const QString& enteredBy, const QString& entered);

    void set(ItemColumn column, const QVariant& value) { m_values[std::size_t(column)] = value; }
    const QVariant& value(ItemColumn column) const { return m_values[std::size_t(column)]; }
    // The flags the entry gives the item when it is the item's newest (see itemFlagsFrom()).
    void followNewestEntry(const CocEntry& newest);

    using Values = std::array<QVariant, std::size_t(ItemColumn::Count)>;
    const Values& values() const { return m_values; }

private:
    Values m_values;
};

} // namespace ek::evidencerows
