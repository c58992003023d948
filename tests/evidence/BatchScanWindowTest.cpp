// The batch-scan window driven as a user drives it: codes scanned or typed, the location scan that
// moves, the buttons, and what a user without full access may do.
#include "db/Barcodes.h"
#include "evidence/BatchScanWindow.h"
#include "tests/evidence/CustodyFixture.h"
#include "tests/evidence/LocationFixture.h"
#include "tests/support/ScriptedPrompter.h"
#include "ui/BarcodeScanner.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace ek;
using namespace ek::test;

namespace {

// Window fixture: two items on the shelf, a third item with no location, and a module. Each test
// builds its own window through open.
class BatchScanWindowTest : public CustodyEngineTest
{
protected:
    void SetUp() override
    {
        CustodyEngineTest::SetUp();
        if (IsSkipped())
            return;
        locations = std::make_unique<Locations>(*data);
        shelf = locations->add(QStringLiteral("HQ"), QStringLiteral("SHELF A"));
        vault = locations->add(QStringLiteral("HQ"), QStringLiteral("VAULT"));
        for (const char* n : {"SO26EVP000001", "SO26EVP000002"}) {
            data->addItem(QString::fromLatin1(n));
            locations->put(QString::fromLatin1(n), shelf);
        }
        // This item gets no location, so a shelf scan collects only the first two.
        data->addItem(QStringLiteral("SO26EVP000003"));
        createModule();
    }
    void TearDown() override
    {
        // The window holds the module, so it is destroyed before the locations and the base
        // teardown.
        window.reset();
        locations.reset();
        CustodyEngineTest::TearDown();
    }

    // Builds the window with or without full access, shows it and activates it, so the key clicks
    // in the tests go to a visible window.
    BatchScanWindow& open(bool fullAccess)
    {
        window = std::make_unique<BatchScanWindow>(*module, fullAccess);
        window->show();
        window->activateWindow();
        return *window;
    }

    QStringList shownNumbers() const
    {
        QStringList numbers;
        // Reads column 0 of each grid row as the property number, in the order the rows are shown.
        const QAbstractItemModel* model = window->grid()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            numbers << model->index(row, 0).data().toString();
        return numbers;
    }

    std::unique_ptr<Locations> locations;
    std::unique_ptr<BatchScanWindow> window;
    qint64 shelf = -1;
    qint64 vault = -1;
};

} // namespace

TEST_P(BatchScanWindowTest, AUserWhoMayOnlyUseTheModuleCollectsButMovesNothing)
{
    // The prompter checks, in the order they were scripted, each message the window shows and the
    // answer it gives.
    ScriptedPrompter prompts;
    BatchScanWindow& w = open(false);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Scan Multiple Items"));
    w.handleScan(barcode::locNoToBarcode(shelf));
    EXPECT_EQ(shownNumbers(), (QStringList{"SO26EVP000001", "SO26EVP000002"}));
    // Without full access the move and custody buttons stay disabled even with items listed. Clear
    // stays enabled.
    EXPECT_FALSE(w.moveButton()->isEnabled());
    EXPECT_FALSE(w.cocButton()->isEnabled());
    EXPECT_TRUE(w.clearButton()->isEnabled());

    // The move a location scan offers is refused, and so are the commands when they run anyway.
    prompts.expectError(QStringLiteral("You do not have sufficient rights to change evidence records."));
    w.handleScan(barcode::locNoToBarcode(vault));
    prompts.expectError(QStringLiteral("You do not have sufficient rights to change evidence records."));
    w.moveItems();
    prompts.expectError(QStringLiteral("You do not have sufficient rights to change evidence records."));
    w.addCustodyEntry();
    // After the three refusals, the location, the custody entries and the list are all as they
    // were.
    EXPECT_EQ(locations->of(QStringLiteral("SO26EVP000001")), QString::number(shelf));
    EXPECT_EQ(data->entriesOf(QStringLiteral("SO26EVP000001")), 0);
    EXPECT_EQ(shownNumbers().size(), 2);
}

TEST_P(BatchScanWindowTest, ALocationScannedOverTheListMovesItThereWhenConfirmed)
{
    ScriptedPrompter prompts;
    BatchScanWindow& w = open(true);
    // Listing one item switches the label to the move wording.
    w.handleScan(QStringLiteral("SO26EVP000002"));
    EXPECT_EQ(w.instructionLabel()->text(), QStringLiteral("Scan the item barcodes you wish to perform a batch operation on or scan "
                                                           "a location barcode to move the scanned items to that location."));
    // Answering No leaves the item where it was.
    prompts.expectConfirm(PromptAnswer::No, QStringLiteral("Update storage location of the selected property item(s) to HQ/VAULT?"));
    w.handleScan(barcode::locNoToBarcode(vault));
    EXPECT_EQ(locations->of(QStringLiteral("SO26EVP000002")), QString::number(shelf));
    prompts.expectConfirm(PromptAnswer::Yes, QStringLiteral("Update storage location of the selected property item(s) to HQ/VAULT?"))
        .expectInformation(QStringLiteral("1 storage location(s) updated."));
    w.handleScan(barcode::locNoToBarcode(vault));
    EXPECT_EQ(locations->of(QStringLiteral("SO26EVP000002")), QString::number(vault));
    // Only the listed item moves. Item 1 was never scanned and stays on the shelf, and the list
    // empties after the move.
    EXPECT_EQ(locations->of(QStringLiteral("SO26EVP000001")), QString::number(shelf));
    EXPECT_TRUE(shownNumbers().isEmpty());

    prompts.expectWarning(QStringLiteral("Evidence record not found."));
    w.handleScan(QStringLiteral("SO26EVP000099"));
    // This expectation is set before two scans. Scanning item 1 adds it without a prompt, so the
    // warning belongs to the unknown location scanned over a list that is no longer empty.
    prompts.expectWarning(QStringLiteral("Unknown location."));
    w.handleScan(QStringLiteral("SO26EVP000001"));
    w.handleScan(barcode::locNoToBarcode(vault + 100));
}

TEST_P(BatchScanWindowTest, TheButtonsMoveEnterRemoveAndClear)
{
    ScriptedPrompter prompts;
    BatchScanWindow& w = open(true);
    int askedFor = -1;
    // The chooser receives the number of listed items and answers with the vault, so the move
    // button needs no dialog.
    w.setLocationChooser([&](int count) {
        askedFor = count;
        return vault;
    });
    // Captures this so the dialog can build its entry with the fixture's entry helper.
    w.setCocEntryDialog([this] { return entry("TO LAB", 3); });
    w.handleScan(barcode::locNoToBarcode(shelf));
    prompts.expectInformation(QStringLiteral("2 storage location(s) updated."));
    w.moveButton()->click();
    EXPECT_EQ(askedFor, 2);
    EXPECT_EQ(locations->of(QStringLiteral("SO26EVP000001")), QString::number(vault));
    EXPECT_TRUE(shownNumbers().isEmpty());
    // With the list empty again, the move button turns disabled.
    EXPECT_FALSE(w.moveButton()->isEnabled());

    w.handleScan(QStringLiteral("SO26EVP000001"));
    w.handleScan(QStringLiteral("SO26EVP000002"));
    // Delete removes the current row, so the first row, item 1, is set current before the key.
    w.grid()->setCurrentIndex(w.grid()->model()->index(0, 0));
    QTest::keyClick(w.grid(), Qt::Key_Delete);
    EXPECT_EQ(shownNumbers(), (QStringList{"SO26EVP000002"}));
    // Without text the expectation accepts any information message.
    prompts.expectInformation();
    w.cocButton()->click();
    EXPECT_EQ(data->entriesOf(QStringLiteral("SO26EVP000002")), 1);
    EXPECT_EQ(data->entriesOf(QStringLiteral("SO26EVP000001")), 0);
    EXPECT_TRUE(shownNumbers().isEmpty());

    w.handleScan(QStringLiteral("SO26EVP000001"));
    w.clearButton()->click();
    EXPECT_TRUE(shownNumbers().isEmpty());
}

// A code typed by hand into the field, and a scanner's burst anywhere in the window, both collect.
TEST_P(BatchScanWindowTest, TypedAndScannedCodesBothCollect)
{
    ScriptedPrompter prompts;
    BatchScanWindow& w = open(false);
    // Typed in lowercase and ended with Return, the code is collected under its stored number and
    // the field is cleared.
    QTest::keyClicks(w.codeEdit(), QStringLiteral("so26evp000001"));
    QTest::keyClick(w.codeEdit(), Qt::Key_Return);
    EXPECT_EQ(shownNumbers(), (QStringList{"SO26EVP000001"}));
    EXPECT_TRUE(w.codeEdit()->text().isEmpty());

    // The scanner's signal is what a burst delivers; a first key that went into the field as typing
    // belongs to the scan.
    Q_EMIT w.scanner()->scanned(QStringLiteral("SO26EVP000002"));
    EXPECT_EQ(shownNumbers(), (QStringList{"SO26EVP000001", "SO26EVP000002"}));
    // The field already holds the first character of the burst. The signal carries the rest, and
    // the two are joined to name item 3 before the field is cleared.
    w.codeEdit()->setText(QStringLiteral("S"));
    Q_EMIT w.scanner()->scanned(QStringLiteral("O26EVP000003"));
    EXPECT_EQ(shownNumbers(), (QStringList{"SO26EVP000001", "SO26EVP000002", "SO26EVP000003"}));
    EXPECT_TRUE(w.codeEdit()->text().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Engines, BatchScanWindowTest, ::testing::ValuesIn(allEngines()), engineParamName);
