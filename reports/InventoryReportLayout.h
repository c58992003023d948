#pragma once

#include "reports/ReportLayout.h"

#include <QString>

// The printed result of a finished inventory on landscape letter paper: a title band with the
// inventory and its totals, then three lines per item. The scanned-items report and the exceptions
// report share it; only their rows and their title differ. Whoever fills the rows and the header
// formats the values, so every text below is printed exactly as it is given.
namespace ek::reports {

// The columns of an item's row.
namespace inventoryitem {
inline const QString status = QStringLiteral("Status");     // "Match", "Missing", ...
inline const QString scanDate = QStringLiteral("ScanDate"); // the date as printed; empty on a missing row
inline const QString evpNo = QStringLiteral("Evpno");
inline const QString expected = QStringLiteral("Expected"); // the expected location written out
inline const QString found = QStringLiteral("Found");       // the found location; empty on a missing row
inline const QString archive = QStringLiteral("ARCHIVE");   // flag, printed as a check box
inline const QString article = QStringLiteral("ARTICLE");
inline const QString descript = QStringLiteral("DESCRIPT");
inline const QString serNo = QStringLiteral("SERNO");
inline const QString oan = QStringLiteral("OAN");
inline const QString modelNo = QStringLiteral("MODELNO");
inline const QString brand = QStringLiteral("BRAND");
inline const QString scannedBy = QStringLiteral("ScannedBy");
} // namespace inventoryitem

// The inventory's counts, in the order the title band prints them.
struct InventoryReportTotals
{
    int totalItems = 0;
    int scannedItems = 0;
    int matchingItems = 0;
    int wrongLocationItems = 0;
    int missingItems = 0;
    int archivedItems = 0;
    int notInCustodyItems = 0;
};

// What the title band and the footer print, already as text.
struct InventoryReportHeader
{
    QString title; // "Evidence Inventory - Scanned Items" or "Evidence Inventory - Exception Items"
    QString description;
    bool partial = false; // ticks the box before the partial label
    QString partialLabel; // see partialLabelText
    QString dateStarted;
    QString dateFinished;
    QString approvedBy;
    QString dateApproved;
    InventoryReportTotals totals;
    QString printedBy; // "Printed by: " and the officer's name
};

// "Partial (3 locations out of 40)" for a partial inventory, "Partial" for a full one, whose box
// stays unticked beside it.
QString partialLabelText(bool partial, int locations, int allLocations);

// The footer counts the rows printed ("Number of listed Items:"), which for the exceptions report
// is not one of the totals.
ReportLayout inventoryReportLayout(const InventoryReportHeader& header);

} // namespace ek::reports
