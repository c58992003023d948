/*
 * Tells what scanned text names: a storage location or a property item. It also converts between
 * location numbers and location barcodes.
 */
#include "db/Barcodes.h"

#include "db/ReportNumbers.h"

namespace ek::barcode {

namespace {
const QString locationPrefix = QStringLiteral("LOCNO");
} // namespace

BarcodeKind getBarcodeKind(const QString& text)
{
    // A location barcode is the five-letter prefix, in any case, plus ten characters, 15 in all.
    // The characters are not checked here.
    if (text.size() == locationBarcodeLength && text.startsWith(locationPrefix, Qt::CaseInsensitive))
        return BarcodeKind::Location;
    reportnumber::Parts parts;
    // Property text is any report number that splits with type EVP, in any case.
    if (reportnumber::split(text, &parts) &&
        parts.type.compare(QLatin1String("EVP"), Qt::CaseInsensitive) == 0)
        return BarcodeKind::Property;
    return BarcodeKind::Unknown;
}

qint64 barcodeToLocNo(const QString& text)
{
    if (getBarcodeKind(text) != BarcodeKind::Location)
        return -1;
    const QString digits = text.mid(locationPrefix.size());
    // The kind check looked only at length and prefix, so text like "LOCNOABCDEFGHIJ" still gets
    // here and must give -1.
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
    }
    return digits.toLongLong();
}

QString locNoToBarcode(qint64 locNo)
{
    // Pads to ten digits, so 42 gives "LOCNO0000000042".
    return QString::asprintf("%s%10.10lld", qPrintable(locationPrefix), static_cast<long long>(locNo));
}

} // namespace ek::barcode
