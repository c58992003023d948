#pragma once

#include "reports/ReportRows.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QVariant>

namespace ek {

class EvidenceModule;

// The rows of the evidence and location labels (columns of reports/LabelLayouts.h), read afresh on
// the module's evidence connection and formatted as the label prints them.
namespace labels {

// The label of the item with that property number (letter case ignored, as everywhere). Raises
// Error when there is no such item, DbError when the database fails.
reports::VectorRows evidenceLabelRows(EvidenceModule& module, const QString& evpNo);
// The label of the storage location with that number. Raises Error when there is no such location.
reports::VectorRows locationLabelRows(EvidenceModule& module, qint64 locNo);

// "EVIDENCE" or "FOUND PROPERTY".
QString kindCaption(bool evidence);
// The date as m/d/yyyy: month and day without leading zeros, four-digit year, separated by the
// separator of the locale's short date format ("/" when it has none). Empty for no date.
QString labelDate(const QDateTime& moment, const QLocale& locale);
// The separator between the fields of the locale's short date format; "/" when it has none.
QString dateSeparator(const QLocale& locale);
// The drug type alone when the quantity is missing or not above 0; else "type / quantity
// measurement", the quantity as the shortest decimal in the locale's number format.
QString drugText(const QString& drugType, const QVariant& quantity, const QString& measurement,
                 const QLocale& locale);

} // namespace labels
} // namespace ek
