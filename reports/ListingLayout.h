#pragma once

#include "reports/ReportLayout.h"

#include <QString>
#include <QStringList>

namespace ek::reports {

// The evidence listing: the property room's shelf list on landscape letter paper, one 16.4 mm line
// per item with its property number as a Code 128 barcode.
//
// The rows give the columns LOCDESC (the location written out), EVPNO, OffenseNo, OFFENSE, Article,
// BRAND, MODELNO, SERNO, CUSTODY and ARCHIVE (flags), and LastEvent (the text printed for the last
// custody event). `criteriaLines` are printed under the title on the first page, one line each, in
// the order given; `printedBy` at the left of every page's footer, beside the number of items.
ReportLayout evidenceListingLayout(const QStringList& criteriaLines, const QString& printedBy);

} // namespace ek::reports
