/*
 * Shows the label of an evidence item or a storage location in the print preview. The label rows
 * are read first under a busy cursor, and then the report is shown with a PDF file name built from
 * the item's number. Both steps run through runShowingRefusals, and a failed read returns false
 * without opening any preview.
 */
#include "evidence/LabelPrinting.h"

#include "db/Barcodes.h"
#include "db/BusyCursor.h"
#include "evidence/EvidenceLabels.h"
#include "reports/LabelLayouts.h"
#include "reports/ReportOutput.h"
#include "ui/CommandFailures.h"

#include <QRegularExpression>
#include <functional>
#include <optional>

namespace ek {

namespace {

// The file name offered for "Save as PDF": the number may hold characters a file name must not.
QString pdfSuggestion(const QString& number)
{
    // Each character outside letters, digits, space, underscore and hyphen becomes "_", for
    // example "AB/12:3" gives "Label AB_12_3.pdf".
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9 _-]"));
    QString name = number.trimmed();
    name.replace(unsafe, QStringLiteral("_"));
    return QStringLiteral("Label %1.pdf").arg(name);
}

bool preview(const reports::ReportLayout& layout, const std::function<reports::VectorRows()>& readRows,
             const QString& number, QWidget* parent)
{
    // The optional holds rows only when the read succeeded; the second step runs only in that
    // case.
    std::optional<reports::VectorRows> rows;
    const bool read = runShowingRefusals([&] {
        BusyCursor busy;
        rows.emplace(readRows());
    });
    if (!read)
        return false;
    return runShowingRefusals([&] { reports::showReport(layout, *rows, parent, pdfSuggestion(number)); });
}

} // namespace

bool printEvidenceLabel(EvidenceModule& module, const QString& evpNo, QWidget* parent)
{
    return preview(
        reports::evidenceLabelLayout(), [&] { return labels::evidenceLabelRows(module, evpNo); }, evpNo,
        parent);
}

bool printLocationLabel(EvidenceModule& module, qint64 locNo, QWidget* parent)
{
    return preview(
        reports::locationLabelLayout(), [&] { return labels::locationLabelRows(module, locNo); },
        barcode::locNoToBarcode(locNo), parent);
}

} // namespace ek
