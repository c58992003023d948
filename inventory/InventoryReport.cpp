/*
 * Builds the title band and row values for the selected inventory's report. inventoryReportHeader
 * refreshes the module's inventory detail, then reads the header from that detail row, plus counts
 * and lookups keyed by its UniqueKey. InventoryReportRows reformats only the scan-date column and
 * passes every other column through as DataSetRows gives it.
 */
#include "inventory/InventoryReport.h"

#include "db/WdMSQuery.h"
#include "db/WdSqlDatabase.h"
#include "inventory/InventoryModule.h"
#include "search/FilterDates.h"

namespace ek::inventory {

namespace {

// A NULL date prints as empty text; only a non-NULL value goes through the moment formatting.
QString momentText(const QVariant& value)
{
    return value.isNull() ? QString() : filterdates::momentText(value.toDateTime());
}

} // namespace

reports::InventoryReportHeader inventoryReportHeader(InventoryModule& module, InventoryReportKind kind, const QString& officerName)
{
    // Refreshed first, so the header reflects the detail row as it stands now rather than as last
    // read.
    module.refreshInventoryDetail();
    const WdMSQuery& detail = module.qryEvidenceInvDetail();
    const QString key = detail.text(QStringLiteral("UniqueKey"));
    WdSqlDatabase& db = module.dbEvidence();

    reports::InventoryReportHeader h;
    h.title = kind == InventoryReportKind::ScannedItems ? QStringLiteral("Evidence Inventory - Scanned Items")
                                                        : QStringLiteral("Evidence Inventory - Exception Items");
    h.description = detail.text(QStringLiteral("Description"));
    h.partial = detail.boolean(QStringLiteral("IsPartial"));
    // The label gets the partial flag with two counts: the locations this inventory includes, and
    // every row of EVP_LOC.
    h.partialLabel = reports::partialLabelText(
        h.partial,
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM EvidenceInvLocations WHERE EvidenceInvKey = :K"), {{QStringLiteral("K"), key}}).toInt(),
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM EVP_LOC")).toInt());
    h.dateStarted = momentText(detail.value(QStringLiteral("DateStart")));
    h.dateFinished = momentText(detail.value(QStringLiteral("DateEnd")));
    h.approvedBy = db.scalar(QStringLiteral("SELECT NAME FROM EmpMast..EMPMAST (READUNCOMMITTED) WHERE PERNO = :P"),
                             {{QStringLiteral("P"), detail.text(QStringLiteral("ApprovedBy"))}})
                       .toString()
                       .trimmed();
    h.dateApproved = momentText(detail.value(QStringLiteral("DateApproved")));
    const TotalResults t = module.totalResults(key);
    // Kept in the order the report lays the totals out.
    h.totals = {t.totalItems, t.scannedItems, t.matchingItems, t.wrongLocationItems, t.missingItems, t.archivedItems, t.notInCustodyItems};
    h.printedBy = QStringLiteral("Printed by: ") + officerName.trimmed();
    return h;
}

QVariant InventoryReportRows::value(const QString& column) const
{
    // Only the scan date is reformatted; its NULL gives empty text like the header dates.
    if (column == reports::inventoryitem::scanDate)
        return momentText(DataSetRows::value(column));
    return DataSetRows::value(column);
}

} // namespace ek::inventory
