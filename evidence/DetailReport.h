#pragma once

#include "reports/DetailReportLayout.h"
#include "reports/ReportRows.h"

#include <QDateTime>
#include <QString>

namespace ek {

class EvidenceModule;

// What the detail report or the receipt prints.
struct DetailReportRequest
{
    QString evpNo;                     // the item; the heading and the status line are its own
    bool allExhibitsOfOffense = false; // every item of the item's offense, each with its persons and entries
    QString receiptCocKey;             // not empty: the receipt of this custody entry of the item
};

struct DetailReport
{
    reports::DetailReportTexts texts;
    reports::VectorRows rows{{}, {}};
    int items = 0; // 0: the item is not there, or not one the login may see
};

// Reads the items with their persons and custody entries, the values already as the report prints
// them. The items are read on their own statement, so the main list keeps its search, its rows and
// its current row; they are those of the login's agency, like the main list's. Raises DbError, and
// Error when the custody entry of a receipt is no longer the item's.
DetailReport readDetailReport(EvidenceModule& module, const DetailReportRequest& request, const QDateTime& now);

} // namespace ek
