#pragma once

#include "reports/ReportLayout.h"

#include <QString>

// The two barcode labels of the property room, on 4 x 3 inch label stock: the tag of an item and the
// tag of a storage location. The layouts only place the values; whoever fills the rows formats them
// (dates, the kind caption, the drug text, the location's barcode text), so each column below holds
// the text exactly as it is printed.
namespace ek::reports {

// The columns of an evidence label's row.
namespace evidencelabel {
inline const QString evpNo = QStringLiteral("EVPNO");         // barcode and 14-point text
inline const QString kind = QStringLiteral("KIND");           // "EVIDENCE" or "FOUND PROPERTY"
inline const QString entered = QStringLiteral("ENTERD");      // the date as printed
inline const QString recovered = QStringLiteral("RECOVERED"); // the date as printed
inline const QString offenseNo = QStringLiteral("OFFENSENO");
inline const QString exhibitNo = QStringLiteral("EXHIBITNO");
inline const QString article = QStringLiteral("ARTICLE");
inline const QString brand = QStringLiteral("BRAND");
inline const QString serNo = QStringLiteral("SERNO");
inline const QString modelNo = QStringLiteral("MODELNO");
inline const QString oan = QStringLiteral("OAN");
inline const QString descript = QStringLiteral("DESCRIPT"); // may hold line breaks
inline const QString drugText = QStringLiteral("DRUGTEXT"); // type, and the quantity when there is one
inline const QString offRepNo = QStringLiteral("OFFREPNO");
inline const QString offRepName = QStringLiteral("OFFREPNAME");
} // namespace evidencelabel

// The columns of a location label's row.
namespace locationlabel {
inline const QString barcode = QStringLiteral("LOCNO_BARCODE"); // barcode and 9-point text
inline const QString building = QStringLiteral("BUILDING");
inline const QString room = QStringLiteral("ROOM");
inline const QString subLoc1 = QStringLiteral("SUBLOC1");
inline const QString subLoc2 = QStringLiteral("SUBLOC2");
inline const QString subLoc3 = QStringLiteral("SUBLOC3");
} // namespace locationlabel

// One label per row, one label per sheet.
ReportLayout evidenceLabelLayout();
ReportLayout locationLabelLayout();

} // namespace ek::reports
