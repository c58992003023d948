#pragma once

#include "reports/ReportLayout.h"

namespace ek::reports {

// One item on a letter page: its fields, the persons tied to it and its chain of custody; printed
// for one item, for every item of an offense, or as the receipt of one custody entry.
//
// The rows come in the order they print, each naming its kind in the column KIND: an item row (the
// item's columns, values already as text), then "personsTitle", a "person" row per person
// (PERSONTYPE, NAME), "personsEnd", "custodyTitle" and a "custody" row per entry (DATE, TIME,
// PERSON, EVENT, LOCATION as text; SEALED, SEALBROKE, RESEALED as flags).
namespace detailkinds {
inline constexpr const char* column = "KIND";
inline constexpr const char* item = "item";
inline constexpr const char* personsTitle = "personsTitle";
inline constexpr const char* person = "person";
inline constexpr const char* personsEnd = "personsEnd";
inline constexpr const char* custodyTitle = "custodyTitle";
inline constexpr const char* custody = "custody";
} // namespace detailkinds

struct DetailReportTexts
{
    QString heading;    // "Evidence Detail Report", "Found Property Detail Report" or "Evidence Receipt"
    QString statusLine; // "Status: In Custodian Custody" ...
    QString printedBy;
    bool receipt = false; // the receipt ends every page with a signature line
};

ReportLayout detailReportLayout(const DetailReportTexts& texts);

} // namespace ek::reports
