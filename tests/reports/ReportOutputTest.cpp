/*
 * Exercises ReportOutput, which takes a layout and its rows to a printer, a PDF file or a print
 * preview. Dialogs are replaced by injected choosers and runners, and message boxes are answered
 * by ScriptedPrompter. Printers write PDF files into the fixture's temporary folder, so every
 * output can be read back with PdfTools. The tests check that each rendering restarts the rows,
 * that barcodes left out are named in one warning, and that cancelled or failed saves leave the
 * folder as it was. They also check how the preview opens and what its commands do.
 */
#include "reports/ReportOutput.h"
#include "reports/PrinterSink.h"
#include "reports/ReportRows.h"
#include "tests/reports/PdfTools.h"
#include "tests/support/Printers.h"
#include "tests/support/ScriptedPrompter.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ek::reports;
using ek::reports::test::PdfTools;
using ek::test::ScriptedPrompter;

namespace {

class ReportOutputTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Checked once per test; needTools marks the test skipped when this is not empty.
        m_missing = PdfTools::missingTools();
    }
    // setReportPreviewRunner installs a runner that outlives the test, so it is cleared here for
    // the next test.
    void TearDown() override { setReportPreviewRunner({}); }

    void needTools()
    {
        if (!m_missing.isEmpty())
            GTEST_SKIP() << "not installed: " << m_missing.toStdString();
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }
    // Lists plain files only, so a stray file left by a save shows up in the comparisons.
    QStringList files() const { return QDir(m_dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot); }

    // A 4 x 3 inch label per row: the barcode of the number, the number and a caption.
    static ReportLayout labels()
    {
        ReportLayout layout;
        layout.title = QStringLiteral("Evidence labels");
        // A 4 × 3 inch page with 0.2 inch margins. The 64.6 mm detail fits in the 66.04 mm left,
        // and the page counts below show one row per page.
        layout.pageSizeMm = {101.6, 76.2};
        layout.marginsMm = {5.08, 5.08, 5.08, 5.08};
        ReportBand& detail = layout.band(BandKind::Detail, 64.6);
        detail.elements << ReportElement::barcode({0, 0, 45.2, 10.8}, QStringLiteral("EVPNO"), 0.254)
                        << ReportElement::field({0, 10.8, 60, 5.8}, QStringLiteral("EVPNO"), {QStringLiteral("Arial"), 14})
                        << ReportElement::label({59.8, 0.5, 32, 3.8}, QStringLiteral("EVIDENCE"),
                                                {QStringLiteral("Arial"), 9, true}, Qt::AlignRight | Qt::AlignTop);
        return layout;
    }

    static VectorRows numbers(const QStringList& values)
    {
        QVector<QVariantList> rows;
        for (const QString& v : values)
            rows.append({v});
        // One column, EVPNO, which every bound element of labels() reads.
        return VectorRows({QStringLiteral("EVPNO")}, rows);
    }

    // A printer that writes a PDF file, so that what it printed can be read back.
    static void toFile(QPrinter& printer, const QString& file)
    {
        // A PdfFormat printer writes its pages to the named file instead of a device.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
    }

    // A number whose barcode is left out; the warnings in the tests below must name it.
    const QString m_bad = QStringLiteral("SO26EVP\u20AC00002");
    QTemporaryDir m_dir;
    QString m_missing;
};

// The printer gets the layout's paper and no margins of its own: its pages carry the texts where the
// PDF of the same layout has them.
TEST_F(ReportOutputTest, PrinterPrintsThePagesOfThePdf)
{
    VectorRows rows = numbers({QStringLiteral("SO26EVP000001"), QStringLiteral("SO26EVP000002")});
    QPrinter printer(QPrinter::HighResolution);
    toFile(printer, path(QStringLiteral("printed.pdf")));
    PrinterSink sink(printer);
    // Renders straight through a PrinterSink, without ReportOutput.
    const RenderResult printed = ReportRenderer(labels()).render(rows, sink);
    EXPECT_EQ(printed.pageCount, 2);
    EXPECT_TRUE(printed.problems.isEmpty());

    // The first render read the rows to their end, so the second render of the same rows needs a
    // rewind before it.
    rows.rewind();
    renderToPdf(labels(), rows, path(QStringLiteral("direct.pdf")));

    needTools();
    EXPECT_EQ(PdfTools::pageCount(path(QStringLiteral("printed.pdf"))), 2);
    const auto printedWords = PdfTools::words(path(QStringLiteral("printed.pdf")));
    const auto directWords = PdfTools::words(path(QStringLiteral("direct.pdf")));
    // Words are compared by index, so both PDFs must list the same words in the same order.
    // Positions may differ by up to 1 pt.
    ASSERT_EQ(printedWords.size(), directWords.size());
    for (qsizetype i = 0; i < printedWords.size(); ++i) {
        SCOPED_TRACE(directWords[i].text.toStdString());
        EXPECT_EQ(printedWords[i].page, directWords[i].page);
        EXPECT_EQ(printedWords[i].text, directWords[i].text);
        EXPECT_NEAR(printedWords[i].boxPt.left(), directWords[i].boxPt.left(), 1.0);
        EXPECT_NEAR(printedWords[i].boxPt.top(), directWords[i].boxPt.top(), 1.0);
    }
}

// The preview repaints whenever it is zoomed or its window changes: every rendering starts again from
// the first row, whatever an earlier one left behind.
TEST_F(ReportOutputTest, EveryRenderingStartsFromTheFirstRow)
{
    VectorRows rows = numbers({QStringLiteral("SO26EVP000001"), QStringLiteral("SO26EVP000002"), QStringLiteral("SO26EVP000003")});
    ReportOutput output(labels(), rows, nullptr, {});
    for (const QString& name : {QStringLiteral("first.pdf"), QStringLiteral("second.pdf")}) {
        SCOPED_TRACE(name.toStdString());
        QPrinter printer(QPrinter::HighResolution);
        toFile(printer, path(name));
        // Both renderings must give three pages, which shows that the second one also started at
        // the first row.
        EXPECT_EQ(output.renderInto(printer).pageCount, 3);
    }
    needTools();
    EXPECT_EQ(PdfTools::pageCount(path(QStringLiteral("second.pdf"))), 3);
}

TEST_F(ReportOutputTest, SaveAsPdfWritesTheFileAndNamesTheBarcodesLeftOut)
{
    VectorRows rows = numbers({QStringLiteral("SO26EVP000001"), m_bad, QStringLiteral("SO26EVP000003")});
    ReportOutput output(labels(), rows, nullptr, QStringLiteral("labels.pdf"));
    QString offered;
    // Without an extension the file still becomes a PDF.
    output.setFileNameChooser([&](QWidget*, const QString& suggestion) {
        offered = suggestion;
        return path(QStringLiteral("labels"));
    });
    rows.next(); // a half-read state left by someone else must not lose the first page

    ScriptedPrompter prompts;
    // Exactly one warning is expected, the one naming m_bad, and scriptDone confirms it was shown.
    prompts.expectWarning();
    EXPECT_TRUE(output.saveAsPdf());
    EXPECT_TRUE(prompts.scriptDone());
    EXPECT_EQ(offered, QStringLiteral("labels.pdf"));
    // Only labels.pdf exists, so ".pdf" was added to the chosen name and nothing else was left in
    // the folder.
    EXPECT_EQ(files(), QStringList{QStringLiteral("labels.pdf")});
    ASSERT_EQ(prompts.prompts().size(), 1u);
    EXPECT_TRUE(prompts.prompts().front().text.contains(m_bad)) << prompts.prompts().front().text.toStdString();

    needTools();
    // Three rows give three pages even though one barcode was left out.
    EXPECT_EQ(PdfTools::pageCount(path(QStringLiteral("labels.pdf"))), 3);
}

TEST_F(ReportOutputTest, CancellingTheFileDialogWritesNothing)
{
    VectorRows rows = numbers({m_bad});
    ReportOutput output(labels(), rows, nullptr, QStringLiteral("labels.pdf"));
    // An empty name from the chooser stands for a cancelled dialog.
    output.setFileNameChooser([](QWidget*, const QString&) { return QString(); });
    ScriptedPrompter prompts; // no prompt at all: not even the barcode warning
    // saveAsPdf gives false and no file is written.
    EXPECT_FALSE(output.saveAsPdf());
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(ReportOutputTest, AFailedSaveIsAnErrorAndLeavesTheOldFile)
{
    // Label stock without rows: the renderer refuses it.
    VectorRows rows = numbers({});
    ReportLayout layout = labels();
    // A one-label stock with no rows at all, which the renderer refuses.
    layout.labels = LabelStock{90, 60, 1, 1, 0, 0, 1};
    ScriptedPrompter prompts;
    prompts.expectError();
    const QString target = path(QStringLiteral("labels.pdf"));
    {
        // A file with known content already at the target, to show whether the failed save
        // replaces it.
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    ReportOutput output(layout, rows, nullptr, {});
    output.setFileNameChooser([&](QWidget*, const QString&) { return target; });
    EXPECT_FALSE(output.saveAsPdf());
    EXPECT_TRUE(prompts.scriptDone());
    // Still only the one file: nothing was written beside it.
    EXPECT_EQ(files(), QStringList{QStringLiteral("labels.pdf")});
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old"));
}

TEST_F(ReportOutputTest, PrintingNamesTheBarcodesLeftOut)
{
    VectorRows rows = numbers({QStringLiteral("SO26EVP000001"), m_bad});
    ReportOutput output(labels(), rows, nullptr, {});
    QPrinter printer(QPrinter::HighResolution);
    toFile(printer, path(QStringLiteral("printed.pdf")));
    ScriptedPrompter prompts;
    prompts.expectWarning();
    // printOn prints on the given printer directly, with no print dialog.
    EXPECT_TRUE(output.printOn(printer));
    EXPECT_TRUE(prompts.scriptDone());
    ASSERT_EQ(prompts.prompts().size(), 1u);
    EXPECT_TRUE(prompts.prompts().front().text.contains(m_bad));
}

TEST_F(ReportOutputTest, PrintingWithoutAPrinterSaysSo)
{
    // The test depends on there being no printer, so it cannot run where one is installed.
    if (!QPrinterInfo::availablePrinters().isEmpty())
        GTEST_SKIP() << "a printer is installed here";
    VectorRows rows = numbers({QStringLiteral("SO26EVP000001")});
    ReportOutput output(labels(), rows, nullptr, {});
    bool dialogShown = false;
    // Records a call and returns true. The printer check must come first, so this runner must
    // never be called.
    output.setPrintDialogRunner([&](QPrinter&, QWidget*) { return dialogShown = true; });
    ScriptedPrompter prompts;
    prompts.expectError();
    EXPECT_FALSE(output.print());
    EXPECT_TRUE(prompts.scriptDone());
    EXPECT_FALSE(dialogShown);
    EXPECT_TRUE(prompts.prompts().front().text.contains(QStringLiteral("No printer")));
}

// Labels open whole on the screen, reports of lines at page width; both maximised.
TEST_F(ReportOutputTest, PreviewOpensMaximisedAtTheLayoutsZoom)
{
    VectorRows rows = numbers({QStringLiteral("SO26EVP000001")});
    for (const bool fitsWidth : {false, true}) {
        ReportLayout layout = labels();
        layout.previewFitsWidth = fitsWidth;
        ReportOutput output(layout, rows, nullptr, {});
        const std::unique_ptr<QPrintPreviewDialog> preview = output.createPreview();
        // Both layouts must open maximised; only the zoom mode depends on previewFitsWidth.
        EXPECT_TRUE(preview->windowState() & Qt::WindowMaximized);
        // The zoom mode belongs to the QPrintPreviewWidget inside the dialog.
        auto* pages = preview->findChild<QPrintPreviewWidget*>();
        ASSERT_NE(pages, nullptr);
        EXPECT_EQ(pages->zoomMode(), fitsWidth ? QPrintPreviewWidget::FitToWidth : QPrintPreviewWidget::FitInView) << fitsWidth;
    }
}

// The preview window of showReport offers "Save as PDF" next to its own commands.
TEST_F(ReportOutputTest, PreviewWindowSavesAsPdf)
{
    VectorRows rows = numbers({QStringLiteral("SO26EVP000001"), QStringLiteral("SO26EVP000002")});
    bool ran = false;
    // showReport hands the dialog and the output to this runner instead of showing the dialog, so
    // the test drives the preview from here.
    setReportPreviewRunner([&](QPrintPreviewDialog& preview, ReportOutput& output) {
        ran = true;
        EXPECT_EQ(preview.windowTitle(), QStringLiteral("Evidence labels"));
        output.setFileNameChooser([&](QWidget*, const QString& suggestion) {
            EXPECT_EQ(suggestion, QStringLiteral("labels.pdf"));
            return path(QStringLiteral("saved.pdf"));
        });
        QAction* save = nullptr;
        // Finds the added command by the same text that ReportOutput gives it.
        for (QAction* action : preview.findChildren<QAction*>())
            if (action->text() == ReportOutput::saveAsPdfText())
                save = action;
        ASSERT_NE(save, nullptr);
        // Triggering the action saves through the chooser above, which answers with saved.pdf.
        save->trigger();
    });
    ScriptedPrompter prompts;
    showReport(labels(), rows, nullptr, QStringLiteral("labels.pdf"));
    EXPECT_TRUE(ran);
    EXPECT_EQ(files(), QStringList{QStringLiteral("saved.pdf")});
    needTools();
    EXPECT_EQ(PdfTools::pageCount(path(QStringLiteral("saved.pdf"))), 2);
}

// The preview's own print command goes through the printer check too, and the preview stays open.
TEST_F(ReportOutputTest, PreviewPrintCommandWithoutAPrinterSaysSo)
{
    if (!QPrinterInfo::availablePrinters().isEmpty())
        GTEST_SKIP() << "a printer is installed here";
    VectorRows rows = numbers({QStringLiteral("SO26EVP000001")});
    ScriptedPrompter prompts;
    prompts.expectError();
    setReportPreviewRunner([&](QPrintPreviewDialog& preview, ReportOutput&) {
        // Looks up the Print action's text through Qt's translation context, so it matches
        // whatever language the application runs in.
        const QString printText = QCoreApplication::translate("QPrintPreviewDialog", "Print");
        QAction* print = nullptr;
        for (QAction* action : preview.findChildren<QAction*>())
            if (action->text() == printText)
                print = action;
        ASSERT_NE(print, nullptr);
        print->trigger();
        // 0 is the value of QDialog::Rejected, so the print command did not accept and close the
        // preview.
        EXPECT_EQ(preview.result(), 0);
    });
    showReport(labels(), rows, nullptr, QStringLiteral("labels.pdf"));
    EXPECT_TRUE(prompts.scriptDone());
    // The failed print wrote no file.
    EXPECT_TRUE(files().isEmpty());
}

} // namespace
