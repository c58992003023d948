/*
 * Connects a ReportRenderer to the user's three ways out: the Qt print preview, a printer and a
 * PDF file. Each output rewinds the shared ReportRows and renders through the same layout, so all
 * three show the same pages. An Error thrown while rendering becomes a prompter error, and
 * barcodes the renderer could not encode become one warning after a success. showReport builds a
 * ReportOutput on the stack, then its preview, and runs the preview modally or through a
 * replaceable runner. The file-name and print-dialog steps are std::function members so they can
 * be swapped.
 */
#include "reports/ReportOutput.h"

#include "db/Error.h"
#include "db/Prompter.h"
#include "reports/PrinterSink.h"
#include "reports/ReportRows.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QToolBar>

namespace ek::reports {

namespace {

// One runner for the whole program, kept in a function-local static; while it is an empty
// std::function, showReport falls back to exec().
ReportPreviewRunner& previewRunner()
{
    static ReportPreviewRunner runner;
    return runner;
}

QString askPdfFileName(QWidget* parent, const QString& suggestion)
{
    return QFileDialog::getSaveFileName(parent, ReportOutput::saveAsPdfText(), suggestion,
                                        QStringLiteral("PDF files (*.pdf)"));
}

// The default print-dialog step: true only when the user accepts, and the dialog writes the chosen
// settings into `printer`.
bool runPrintDialog(QPrinter& printer, QWidget* parent)
{
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace

// Both user dialogs start as the file-local defaults above; setFileNameChooser and
// setPrintDialogRunner replace them.
ReportOutput::ReportOutput(ReportLayout layout, ReportRows& rows, QWidget* parent, QString pdfSuggestion)
    : m_renderer(std::move(layout)),
      m_rows(rows),
      m_parent(parent),
      m_pdfSuggestion(std::move(pdfSuggestion)),
      m_chooseFileName(askPdfFileName),
      m_runPrintDialog(runPrintDialog)
{
}

RenderResult ReportOutput::renderInto(QPrinter& printer) const
{
    // Rewinding first lets the preview repaint as often as it likes, each time from the first row.
    m_rows.rewind();
    PrinterSink sink(printer);
    return m_renderer.render(m_rows, sink);
}

void ReportOutput::reportProblems(const RenderResult& result, const QString& done) const
{
    // Nothing to warn about when every barcode was encoded.
    if (result.problems.isEmpty())
        return;
    prompter().warning(QStringLiteral("%1, but these barcodes could not be encoded and were left out:\n%2")
                           .arg(done, result.problems.join(QLatin1Char('\n'))));
}

bool ReportOutput::print()
{
    // Checked before any dialog, so a computer with no printer gets a pointer to the PDF command
    // instead of an empty print dialog.
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        prompter().error(QStringLiteral("No printer is installed on this computer. Install a printer, "
                                        "or use \"%1\" and print the file elsewhere.").arg(saveAsPdfText()));
        return false;
    }
    QPrinter printer(QPrinter::HighResolution);
    // Full page puts the device origin at the paper's corner; the renderer applies the layout's
    // margins itself through contentMm.
    printer.setFullPage(true);
    printer.setPageLayout(m_renderer.pageLayout());
    printer.setDocName(m_renderer.layout().title);
    // A cancelled print dialog returns false without rendering anything.
    if (!m_runPrintDialog(printer, m_parent))
        return false;
    return printOn(printer);
}

bool ReportOutput::printOn(QPrinter& printer)
{
    try {
        reportProblems(renderInto(printer), QStringLiteral("The report was printed"));
        return true;
    } catch (const Error& error) {
        prompter().error(error.message());
        return false;
    }
}

bool ReportOutput::saveAsPdf()
{
    QString path = m_chooseFileName(m_parent, m_pdfSuggestion);
    if (path.isEmpty())
        return false;
    // A name typed without an extension gets ".pdf", so "stock" becomes "stock.pdf"; a name with
    // any suffix, such as "stock.old", is kept as typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    try {
        m_rows.rewind();
        // renderToPdf renders through its own renderer built from the same layout, into a PDF sink
        // for `path`.
        const RenderResult result = renderToPdf(m_renderer.layout(), m_rows, path);
        reportProblems(result, QStringLiteral("\"%1\" was saved").arg(QDir::toNativeSeparators(path)));
        return true;
    } catch (const Error& error) {
        prompter().error(error.message());
        return false;
    }
}

std::unique_ptr<QPrintPreviewDialog> ReportOutput::createPreview()
{
    auto preview = std::make_unique<QPrintPreviewDialog>(m_parent);
    QPrintPreviewDialog* dialog = preview.get();
    const QString title = m_renderer.layout().title;
    dialog->setWindowTitle(title.isEmpty() ? QStringLiteral("Print Preview") : title);
    dialog->printer()->setFullPage(true);
    dialog->printer()->setPageLayout(m_renderer.pageLayout());

    // The dialog is the connection's context, so the lambda is no longer called once the dialog is
    // destroyed; `this` must stay alive while the dialog exists.
    QObject::connect(dialog, &QPrintPreviewDialog::paintRequested, dialog, [this](QPrinter* printer) {
        try {
            renderInto(*printer);
        } catch (const Error& error) {
            // The preview repaints on every zoom; one message is enough.
            if (!m_previewFailureShown)
                prompter().error(error.message());
            // Set after the first failure, so later repaints of this preview stay silent; nothing
            // in this object clears it again.
            m_previewFailureShown = true;
        }
    });

    // The dialog's own print command would print without checking for a printer and without naming the
    // barcodes left out; it goes through print() instead.
    const QString printText = QCoreApplication::translate("QPrintPreviewDialog", "Print");
    // Every action carrying the dialog's translated "Print" text is rerouted.
    for (QAction* action : dialog->findChildren<QAction*>()) {
        if (action->text() != printText)
            continue;
        // Dropping the dialog's own handlers first keeps one trigger from printing twice.
        QObject::disconnect(action, &QAction::triggered, dialog, nullptr);
        QObject::connect(action, &QAction::triggered, dialog, [this, dialog] {
            // The preview closes only after a print that succeeded; a cancelled print dialog or a
            // failure leaves it open.
            if (print())
                dialog->accept();
        });
    }

    // Parented to the dialog, so it is deleted along with it.
    auto* save = new QAction(QIcon::fromTheme(QStringLiteral("document-save-as")), saveAsPdfText(), dialog);
    save->setShortcut(QKeySequence::Save);
    save->setToolTip(QStringLiteral("%1 (%2)").arg(saveAsPdfText(), save->shortcut().toString(QKeySequence::NativeText)));
    QObject::connect(save, &QAction::triggered, dialog, [this] { saveAsPdf(); });
    if (auto* toolBar = dialog->findChild<QToolBar*>()) {
        toolBar->addSeparator();
        toolBar->addAction(save);
    }
    // Also added to the dialog itself, so its shortcut still works when no tool bar was found.
    dialog->addAction(save);

    // Opens maximised at the zoom the report is read at, through the dialog's own zoom command so that
    // its tool bar shows the zoom in use.
    // The screen's room is given first too: a desktop without a window manager ignores the state.
    if (const QScreen* screen = m_parent ? m_parent->screen() : QGuiApplication::primaryScreen())
        dialog->setGeometry(screen->availableGeometry());
    dialog->setWindowState(dialog->windowState() | Qt::WindowMaximized);
    const QString fitText = QCoreApplication::translate("QPrintPreviewDialog",
                                                        m_renderer.layout().previewFitsWidth ? "Fit width" : "Fit page");
    // Triggering the dialog's own zoom action keeps its tool bar in step with the zoom shown.
    for (QAction* action : dialog->findChildren<QAction*>()) {
        if (action->text() == fitText)
            action->trigger();
    }
    return preview;
}

void showReport(const ReportLayout& layout, ReportRows& rows, QWidget* parent, const QString& pdfSuggestion)
{
    // `output` is declared before `preview`, so the preview is destroyed first and never outlives
    // the object its callbacks refer to.
    ReportOutput output(layout, rows, parent, pdfSuggestion);
    std::unique_ptr<QPrintPreviewDialog> preview = output.createPreview();
    // A non-empty runner takes over showing the window; otherwise exec() blocks until the preview
    // closes.
    if (previewRunner())
        previewRunner()(*preview, output);
    else
        preview->exec();
}

void setReportPreviewRunner(ReportPreviewRunner runner)
{
    previewRunner() = std::move(runner);
}

} // namespace ek::reports
