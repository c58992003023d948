#pragma once

#include "db/Barcodes.h"

#include <QString>

namespace ek {
class WdSqlDatabase;
}

// Wrappers around the server routines that create and fill property items, and the routines that
// read and build barcodes.
namespace ek::evidencelib {

// Returns the new property number; a non-zero return value of the procedure raises DbError.
QString execAddNewEvidenceRecord(WdSqlDatabase& db, const QString& userName, const QString& agency,
                                 const QString& serverKey);
// Holds the item's record lock while the procedure rewrites it; a lock held elsewhere raises
// WdDbLockError and runs nothing.
void execImportOffenseProperty(WdSqlDatabase& db, const QString& evpNo, const QString& offPrpUniqueKey);
int selectNextExhibitNo(WdSqlDatabase& db, const QString& offenseNo);

// The barcode rules live in db/ so that windows below the evidence module can read scans too.
using barcode::BarcodeKind;
using barcode::barcodeToLocNo;
using barcode::getBarcodeKind;
using barcode::locationBarcodeLength;
using barcode::locNoToBarcode;

// Agency prefixes are one to four letters.
bool isValidAgencyPrefix(const QString& abbrev);

} // namespace ek::evidencelib
