/*
 * Classifies an inventory item's row into a status, names each status, and builds an SQL CASE
 * expression that applies the same tests on the server. Both the C++ and the SQL test in one
 * order: never scanned, archived, not in custody, then the location comparison. The SQL's literals
 * come from itemStatusText, so both sides give the same wording.
 */
#include "inventory/ItemStatus.h"

#include "db/DataSet.h"

namespace ek::inventory {

ItemStatus itemStatus(const DataSet& row)
{
    // Unknown only when the dataset has no row; a present row without ScanDate counts as Missing.
    if (!row.hasRowToRead())
        return ItemStatus::Unknown;
    if (row.isNull(QStringLiteral("ScanDate")))
        return ItemStatus::Missing;
    if (row.boolean(QStringLiteral("Archive")))
        return ItemStatus::Archived;
    if (!row.boolean(QStringLiteral("Custody")))
        return ItemStatus::NotInCustody;
    // Compared as text, a missing location as empty text: a scanned item that was expected nowhere
    // is at the wrong location.
    return row.text(QStringLiteral("FoundLocno")) == row.text(QStringLiteral("ExpectedLocno")) ? ItemStatus::Match
                                                                                               : ItemStatus::WrongLocation;
}

QString itemStatusText(ItemStatus status)
{
    switch (status) {
    case ItemStatus::Unknown: return QStringLiteral("Unknown");
    case ItemStatus::Match: return QStringLiteral("Match");
    case ItemStatus::Archived: return QStringLiteral("Archived");
    case ItemStatus::Missing: return QStringLiteral("Missing");
    case ItemStatus::WrongLocation: return QStringLiteral("Wrong Location");
    case ItemStatus::NotInCustody: return QStringLiteral("Not In Custody");
    }
    return {};
}

QString itemStatusSql(const QString& alias)
{
    const auto c = [&alias](const char* column) { return alias + QLatin1Char('.') + QLatin1String(column); };
    // The first arg call fills %1 to %9 in order and the second fills %10, the placeholder left
    // over. COALESCE makes a null Archive or Custody read as 0, and two null locations compare
    // equal.
    return QStringLiteral("CASE WHEN %1 IS NULL THEN '%6' WHEN COALESCE(%2, 0) = 1 THEN '%7' WHEN COALESCE(%3, 0) = 0 THEN '%8' "
                          "WHEN COALESCE(%4, -1) = COALESCE(%5, -1) THEN '%9' ELSE '%10' END")
        .arg(c("ScanDate"), c("Archive"), c("Custody"), c("FoundLocno"), c("ExpectedLocno"), itemStatusText(ItemStatus::Missing),
             itemStatusText(ItemStatus::Archived), itemStatusText(ItemStatus::NotInCustody), itemStatusText(ItemStatus::Match))
        .arg(itemStatusText(ItemStatus::WrongLocation));
}

} // namespace ek::inventory
