#pragma once

#include <QString>

// What a scanned barcode names: a storage location ("LOCNO" and the number as ten digits) or a
// property item (a property number). Pure text rules, shared by every window that reads scans.
namespace ek::barcode {

enum class BarcodeKind
{
    Unknown,
    Property,
    Location
};

inline constexpr int locationBarcodeLength = 15;

BarcodeKind getBarcodeKind(const QString& text);
// The location number of a location barcode, or -1.
qint64 barcodeToLocNo(const QString& text);
QString locNoToBarcode(qint64 locNo);

} // namespace ek::barcode
