#pragma once

#include <QString>

namespace ek {

class DataSet;

namespace inventory {

// What an inventory found of an item, from its row of inventory items: a missing row was never
// scanned; a scanned item is archived, out of custody, at its expected location or elsewhere, tested
// in that order.
enum class ItemStatus { Unknown, Match, Archived, Missing, WrongLocation, NotInCustody };

// The status of the dataset's row (its current one, or the one being calculated); Unknown when it
// has none. The row holds ScanDate, Archive, Custody, ExpectedLocno and FoundLocno.
ItemStatus itemStatus(const DataSet& row);
// "Unknown", "Match", "Archived", "Missing", "Wrong Location", "Not In Custody".
QString itemStatusText(ItemStatus status);
// The same rule as an SQL expression over the item row's columns (`alias`: the inventory items
// table), so that the server classifies a whole inventory as it reads it.
QString itemStatusSql(const QString& alias);

} // namespace inventory
} // namespace ek
