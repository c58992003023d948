#pragma once

#include "reports/ReportRenderer.h"

#include <QString>
#include <functional>
#include <memory>

class QPrinter;
class QPrintPreviewDialog;
class QWidget;

namespace ek::reports {

class ReportRows;

// A report on its way to the user: the print preview, printing and "Save as PDF". Every page goes
// through ReportRenderer, so the preview, the printer and the PDF show the same pages. Failures and
// barcodes that could not be encoded are told through the program's prompter.
class ReportOutput
{
public:
    // `rows` must outlive this; they are rewound for every rendering.
    ReportOutput(ReportLayout layout, ReportRows& rows, QWidget* parent, QString pdfSuggestion);

    const ReportRenderer& renderer() const { return m_renderer; }

    // Renders every page into `printer`, from the first row on; the preview calls it for each repaint.
    // Throws Error.
    RenderResult renderInto(QPrinter& printer) const;

    // The print command: says so when no printer is installed, else asks for the printer and prints.
    // True when the report was printed.
    bool print();
    // Prints on a printer already chosen, then names the barcodes left out. True when printed.
    bool printOn(QPrinter& printer);
    // Asks for a file name and writes the PDF whole (or not at all), then names the barcodes left out.
    // True when the file was written; false when the user cancelled or writing failed.
    bool saveAsPdf();

    // The preview window with its print and "Save as PDF" commands, not yet shown. It refers to this
    // object, which must outlive it.
    std::unique_ptr<QPrintPreviewDialog> createPreview();

    // Asks for the PDF's file name; an empty answer cancels. Tests replace it to avoid the modal dialog.
    using FileNameChooser = std::function<QString(QWidget* parent, const QString& suggestion)>;
    void setFileNameChooser(FileNameChooser chooser) { m_chooseFileName = std::move(chooser); }
    // Lets the user set up `printer`; false cancels.
    using PrintDialogRunner = std::function<bool(QPrinter& printer, QWidget* parent)>;
    void setPrintDialogRunner(PrintDialogRunner runner) { m_runPrintDialog = std::move(runner); }

    static QString saveAsPdfText() { return QStringLiteral("Save as PDF"); }

private:
    void reportProblems(const RenderResult& result, const QString& done) const;

    ReportRenderer m_renderer;
    ReportRows& m_rows;
    QWidget* m_parent;
    QString m_pdfSuggestion;
    FileNameChooser m_chooseFileName;
    PrintDialogRunner m_runPrintDialog;
    bool m_previewFailureShown = false;
};

// The entry point of the report commands: shows the report in the print preview, from where the user
// prints it or saves it as PDF (`pdfSuggestion` is the file name offered). Returns when the preview
// has closed.
void showReport(const ReportLayout& layout, ReportRows& rows, QWidget* parent, const QString& pdfSuggestion);

// Runs the preview window built by showReport and returns when it has closed (exec() by default).
// Tests replace it to drive the window without a modal loop; an empty runner restores the default.
using ReportPreviewRunner = std::function<void(QPrintPreviewDialog& preview, ReportOutput& output)>;
void setReportPreviewRunner(ReportPreviewRunner runner);

} // namespace ek::reports
