// The scanning window on both engines, driven by keys as a scanner or a person types them: what each
// barcode shows and records, the move of an item found elsewhere, the scanning lock held for the
// window's life, the end of scanning on a failure without losing what was scanned, and texts no
// barcode holds.
#include "inventory/ScanningLocks.h"
#include "inventory/ScanningWindow.h"
#include "tests/inventory/InventoryWindowFixture.h"
#include "tests/support/ScriptedPrompter.h"
#include "ui/ScanSounds.h"

#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace ek;
using namespace ek::inventory;
using namespace ek::test;

namespace {

// Start of the error text shown when a failure ends scanning; the failure's own message follows
// it.
const QString scanModeEnded = QStringLiteral("The program will exit the BARCODE SCAN MODE due to the following error: ");
// Status colours read back from the label: green for normal states, red for warnings and errors.
const QColor green(0, 128, 0);
const QColor red(Qt::red);

// Characters as a keyboard delivers them, one key each, whatever they are.
void typeText(QWidget& window, const QString& text)
{
    // Each key goes as a press and release with Key_unknown and only the text, so the window sees
    // the character and no key code; a surrogate pair goes as one two-unit key, and a high
    // surrogate at the very end goes alone.
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text.mid(i, n));
        QApplication::sendEvent(&window, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text.mid(i, n));
        QApplication::sendEvent(&window, &release);
        i += n;
    }
}

// A template so the plain engine suite and the tuple-parameter suites share one fixture; members
// of the dependent base are reached through this->.
template <class Param> class ScanningFixture : public InventoryWindowTest<Param>
{
protected:
    void TearDown() override
    {
        window.reset();
        InventoryWindowTest<Param>::TearDown();
    }

    ScanningWindow& open()
    {
        window = std::make_unique<ScanningWindow>(this->setup);
        window->show();
        return *window;
    }

    // A barcode typed and entered; "{shelf}" and "{annex}" stand for those location numbers.
    void scan(const QString& barcode)
    {
        // Characters are typed one by one and Return ends the barcode, as a scanner that ends with
        // Enter would send them.
        QTest::keyClicks(window.get(), withLocations(barcode));
        QTest::keyClick(window.get(), Qt::Key_Return);
    }

    QString withLocations(QString text) const
    {
        // If shelf were 7 and annex 8, "LOCNO{shelf}" would become "LOCNO7" and "LOCNO{annex}"
        // "LOCNO8".
        return text.replace(QStringLiteral("{shelf}"), QString::number(this->shelf)).replace(QStringLiteral("{annex}"), QString::number(this->annex));
    }

    QString status() const { return window->statusLabel()->text(); }
    // The colour is the WindowText role of the status label's palette.
    QColor statusColour() const { return window->statusLabel()->palette().color(QPalette::WindowText); }

    int itemRows()
    {
        return this->db().scalar("SELECT COUNT(*) FROM EvidenceInvItems WHERE EvidenceInvKey = :K", {{"K", this->inventoryKey}}).toInt();
    }
    // Returns the query on the item's row of this inventory; tests read it by index: found
    // location 0, expected location 1, archive 2, custody 3, user 4, scan date 5.
    QSqlQuery itemRow(const char* evpNo)
    {
        QSqlQuery q = this->db().exec("SELECT FoundLocno, ExpectedLocno, Archive, Custody, UserID, ScanDate FROM EvidenceInvItems "
                                      "WHERE EvidenceInvKey = :K AND Evpno = :E",
                                      {{"K", this->inventoryKey}, {"E", QLatin1String(evpNo)}});
        // When no row exists the expectation fails and the query is returned without a valid row.
        EXPECT_TRUE(q.next()) << evpNo;
        return q;
    }
    qint64 locationOf(const char* evpNo)
    {
        return this->db().scalar("SELECT LOCNO FROM EVP_PRP WHERE EVPNO = :E", {{"E", QLatin1String(evpNo)}}).toLongLong();
    }

    std::unique_ptr<ScanningWindow> window;
};

using ScanningWindowTest = ScanningFixture<Engine>;

TEST_P(ScanningWindowTest, ALocationAndAnItemTypedAtTheKeyboardAreShownAndTheItemIsRecorded)
{
    ScriptedPrompter prompts;
    open();
    EXPECT_EQ(window->windowTitle(), "Scanning Barcode");
    EXPECT_EQ(status(), "Please scan location");
    EXPECT_EQ(statusColour(), green);
    // The move button stays hidden until an item is found at another location.
    EXPECT_TRUE(window->moveButton()->isHidden());
    EXPECT_EQ(window->moveButton()->text(), "Move current item to this location  (F5)");

    scan("LOCNO{shelf}");
    EXPECT_EQ(status(), "Location found.");
    EXPECT_EQ(statusColour(), green);
    EXPECT_EQ(window->value("Barcode"), withLocations("LOCNO{shelf}"));
    EXPECT_EQ(window->value("Building"), "MAIN");
    EXPECT_EQ(window->value("Room"), "A1");
    // A location scan alone records no item row.
    EXPECT_EQ(itemRows(), 0);

    scan("SO26EVP000001");
    EXPECT_EQ(status(), "Item found at expected location.");
    EXPECT_EQ(statusColour(), green);
    EXPECT_EQ(window->value("Item Barcode"), "SO26EVP000001");
    // Enter empties the pending barcode once it has been handled.
    EXPECT_EQ(window->pendingBarcode(), "");
    QSqlQuery row = itemRow("SO26EVP000001");
    EXPECT_EQ(row.value(0).toLongLong(), shelf);
    EXPECT_EQ(row.value(1).toLongLong(), shelf);
    // The user recorded is the setup's perNo, 1001.
    EXPECT_EQ(row.value(4).toString(), "1001");
    EXPECT_FALSE(row.value(5).isNull());

    // A new location clears the item it was scanned with.
    scan("LOCNO{annex}");
    EXPECT_EQ(window->value("Building"), "ANNEX");
    EXPECT_EQ(window->value("Item Barcode"), "");
}

TEST_P(ScanningWindowTest, AnItemFoundElsewhereIsMovedWithF5AndTheNextScanHidesTheButtonAgain)
{
    ScriptedPrompter prompts;
    open();
    // With no location or item scanned yet, F5 leaves the status as it was.
    QTest::keyClick(window.get(), Qt::Key_F5); // nothing to move yet
    EXPECT_EQ(status(), "Please scan location");

    scan("LOCNO{shelf}");
    // Item 2 is stored at annex, so scanning it at shelf shows the move button.
    scan("SO26EVP000002");
    ASSERT_FALSE(window->moveButton()->isHidden());
    QTest::keyClick(window.get(), Qt::Key_F5);
    EXPECT_EQ(status(), "Location updated for current item.");
    EXPECT_EQ(statusColour(), green);
    EXPECT_TRUE(window->moveButton()->isHidden());
    // F5 changes the item's own location to shelf, and the inventory row's found and expected
    // locations both become shelf.
    EXPECT_EQ(locationOf("SO26EVP000002"), shelf);
    QSqlQuery row = itemRow("SO26EVP000002");
    EXPECT_EQ(row.value(0).toLongLong(), shelf);
    EXPECT_EQ(row.value(1).toLongLong(), shelf);

    // Found elsewhere again, then the next scan hides the button; the button does what F5 does.
    scan("LOCNO{annex}");
    scan("SO26EVP000002");
    EXPECT_FALSE(window->moveButton()->isHidden());
    // An unknown item hides the button, and the F5 after it moves nothing, so item 2 stays at
    // shelf.
    scan("SO26EVP999999");
    EXPECT_TRUE(window->moveButton()->isHidden());
    QTest::keyClick(window.get(), Qt::Key_F5);
    EXPECT_EQ(locationOf("SO26EVP000002"), shelf);
    scan("SO26EVP000002");
    // Clicking the button moves item 2 to the current location, annex.
    QTest::mouseClick(window->moveButton(), Qt::LeftButton);
    EXPECT_EQ(locationOf("SO26EVP000002"), annex);
}

TEST_P(ScanningWindowTest, AnItemEditedElsewhereIsNotMovedAndTheScanningGoesOn)
{
    ScriptedPrompter prompts;
    auto other = data->dbs.connect("Evidence");
    const QString itemKey = db().scalar("SELECT UNIQUEKEY FROM EVP_PRP WHERE EVPNO = 'SO26EVP000002'").toString();
    // Another connection holds the item's EVP_PRP record lock, so the move cannot take the row.
    ASSERT_TRUE(recordlocks::lockRecordByKey(*other, "EVP_PRP", itemKey));
    open();
    scan("LOCNO{shelf}");
    scan("SO26EVP000002");
    prompts.expectError();
    // F5 shows one error, the window stays open, the button stays shown and the item keeps annex.
    QTest::keyClick(window.get(), Qt::Key_F5);
    EXPECT_TRUE(prompts.scriptDone());
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->moveButton()->isHidden());
    EXPECT_EQ(locationOf("SO26EVP000002"), annex);

    recordlocks::unlockRecordByKey(*other, "EVP_PRP", itemKey);
    // Once the other connection lets go, the same F5 moves the item.
    QTest::keyClick(window.get(), Qt::Key_F5);
    EXPECT_EQ(status(), "Location updated for current item.");
    EXPECT_EQ(locationOf("SO26EVP000002"), shelf);
}

TEST_P(ScanningWindowTest, ALocationOutsideAPartialInventoryIsWarnedOfAndStillCurrent)
{
    ScriptedPrompter prompts;
    // Only annex is in the inventory, so shelf is outside it.
    makePartial({annex});
    open();
    scan("LOCNO{shelf}");
    EXPECT_EQ(status(), "The current inventory does not include this location!");
    EXPECT_EQ(statusColour(), red);
    EXPECT_EQ(window->value("Building"), "MAIN");
    // The warned location is still current, so the item is recorded with shelf as its found
    // location.
    scan("SO26EVP000001");
    EXPECT_EQ(status(), "Item found at expected location.");
    EXPECT_EQ(itemRow("SO26EVP000001").value(0).toLongLong(), shelf);
    scan("LOCNO{annex}");
    EXPECT_EQ(status(), "Location found.");
}

TEST_P(ScanningWindowTest, EveryKeyButEnterLineFeedAndEscapeBelongsToTheBarcode)
{
    ScriptedPrompter prompts;
    open();
    scan("LOCNO{shelf}");
    QTest::keyClicks(window.get(), "SO26EVP000001X");
    QTest::keyClick(window.get(), Qt::Key_Backspace);
    // Backspace is no editing key here: it is kept in the pending barcode as a \b character.
    EXPECT_EQ(window->pendingBarcode(), QStringLiteral("SO26EVP000001X\b"));
    // A line feed ends the barcode as Return does; the text is unknown, so nothing is recorded.
    typeText(*window, "\n"); // a scanner set to end with a line feed
    EXPECT_EQ(status(), "Unknown item!");
    EXPECT_EQ(window->pendingBarcode(), "");
    QTest::keyClick(window.get(), Qt::Key_Return); // nothing pending: nothing happens
    EXPECT_EQ(status(), "Unknown item!");
    EXPECT_EQ(itemRows(), 0);

    // Escape closes the window as a rejection.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->result(), QDialog::Rejected);
}

TEST_P(ScanningWindowTest, TheScanningLockLivesExactlyAsLongAsTheWindow)
{
    ScriptedPrompter prompts;
    auto other = data->dbs.connect("Evidence");
    EXPECT_FALSE(scanningInProgress(*other, inventoryKey));
    open();
    EXPECT_TRUE(window->scanningLock().isHeld());
    EXPECT_TRUE(scanningInProgress(*other, inventoryKey));
    // Closing only hides the window; the scanning lock stays until the window is destroyed.
    QTest::mouseClick(window->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(scanningInProgress(*other, inventoryKey));
    window.reset();
    EXPECT_FALSE(scanningInProgress(*other, inventoryKey));
}

TEST_P(ScanningWindowTest, AnInventoryDeletedElsewhereEndsTheScanningAndKeepsWhatWasScanned)
{
    ScriptedPrompter prompts;
    open();
    scan("LOCNO{shelf}");
    scan("SO26EVP000001");
    auto other = data->dbs.connect("Evidence");
    // The inventory is deleted through another connection while the window is open.
    other->exec("DELETE FROM EvidenceInv WHERE UniqueKey = :K", {{"K", inventoryKey}});

    prompts.expectError(scanModeEnded + "Inventory has been deleted.");
    // The next scan shows the error with the end-of-scanning prefix, rejects the window, and keeps
    // the one row recorded before.
    scan("SO26EVP000002");
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->result(), QDialog::Rejected);
    EXPECT_EQ(itemRows(), 1);
    // Keys still arriving after the end change nothing.
    scan("SO26EVP000002");
    EXPECT_TRUE(prompts.scriptDone());
}

TEST_P(ScanningWindowTest, ADatabaseFailureEndsTheScanningWithTheErrorAndKeepsWhatWasScanned)
{
    ScriptedPrompter prompts;
    open();
    scan("LOCNO{shelf}");
    scan("SO26EVP000001");
    // Every insert into the inventory's item rows now fails.
    data->failOn("noscan", "INSERT", "EvidenceInvItems");
    prompts.expectError();
    scan("SO26EVP000002");
    // Exactly one prompt is shown, and its text starts with the end-of-scanning prefix.
    ASSERT_EQ(prompts.prompts().size(), 1u);
    EXPECT_TRUE(prompts.prompts()[0].text.startsWith(scanModeEnded)) << prompts.prompts()[0].text.toStdString();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(itemRows(), 1);
}

TEST_P(ScanningWindowTest, NoWindowIsOpenedOnAnInventoryDeletedBeforehand)
{
    ScriptedPrompter prompts;
    auto other = data->dbs.connect("Evidence");
    other->exec("DELETE FROM EvidenceInv WHERE UniqueKey = :K", {{"K", inventoryKey}});
    prompts.expectError("Inventory has been deleted.");
    // Starting a scan on an inventory already gone shows the error and takes no scanning lock.
    scanInventory(setup, nullptr);
    EXPECT_FALSE(scanningInProgress(*other, inventoryKey));
}

INSTANTIATE_TEST_SUITE_P(Engines, ScanningWindowTest, ::testing::ValuesIn(allEngines()), engineParamName);

// --- what each barcode, or series of barcodes, tells the user and records

struct ScanCase
{
    const char* name;
    QStringList barcodes;
    QString message;
    bool error;
    bool moveShown;
    int recorded; // item rows of the inventory afterwards
};
// Lets gtest print a case by its name alone.
void PrintTo(const ScanCase& c, std::ostream* os)
{
    *os << c.name;
}

// Each case is typed in order after the window opens; an unknown location clears the current one,
// so a later item asks for a location again; archived and out-of-custody items are still recorded
// while unknown ones are not; SameItemTwice keeps one row and names shelf as expected, the item's
// stored location.
const ScanCase scanCases[] = {
    {"ItemBeforeAnyLocation", {"SO26EVP000001"}, "Location not scanned!", true, false, 0},
    {"UnknownLocation", {"LOCNO999999"}, "Unknown location!", true, false, 0},
    {"LocationNumberWithLetters", {"LOCNO12X"}, "Unknown location!", true, false, 0},
    {"ItemAfterAnUnknownLocation", {"LOCNO{shelf}", "LOCNO999999", "SO26EVP000001"}, "Location not scanned!", true, false, 0},
    {"LowerCaseLocation", {"locno{shelf}"}, "Location found.", false, false, 0},
    {"LowerCaseItem", {"LOCNO{shelf}", "so26evp000001"}, "Item found at expected location.", false, false, 1},
    {"UnknownItem", {"LOCNO{shelf}", "SO26EVP999999"}, "Unknown item!", true, false, 0},
    {"ArchivedAtItsLocation", {"LOCNO{shelf}", "SO26EVP000003"}, "Item is archived!", true, false, 1},
    {"NotInCustody", {"LOCNO{shelf}", "SO26EVP000004"}, "Item is not in custody!", true, false, 1},
    {"WrongLocation", {"LOCNO{shelf}", "SO26EVP000002"}, "Item found at wrong location!\nExpected: ANNEX/B2\nFound: MAIN/A1", true, true, 1},
    {"SameItemTwice", {"LOCNO{shelf}", "SO26EVP000001", "LOCNO{annex}", "SO26EVP000001"},
     "Item found at wrong location!\nExpected: MAIN/A1\nFound: ANNEX/B2", true, true, 1},
};

class ScanOutcomeTest : public ScanningFixture<std::tuple<Engine, ScanCase>>
{
};

TEST_P(ScanOutcomeTest, TheStatusTellsWhatTheBarcodeWasAndOnlyKnownItemsAtALocationAreRecorded)
{
    // The engine is the tuple's first element and is read by the fixture; the case is the second.
    const ScanCase& c = std::get<1>(GetParam());
    ScriptedPrompter prompts;
    open();
    for (const QString& barcode : c.barcodes)
        scan(barcode);
    EXPECT_EQ(status(), c.message);
    EXPECT_EQ(statusColour(), c.error ? red : green);
    EXPECT_EQ(!window->moveButton()->isHidden(), c.moveShown);
    EXPECT_EQ(itemRows(), c.recorded);
    // None of these outcomes closes the window.
    EXPECT_TRUE(window->isVisible());
}

// Names each instance after its engine and case, joined by an underscore.
INSTANTIATE_TEST_SUITE_P(Cases, ScanOutcomeTest, ::testing::Combine(::testing::ValuesIn(allEngines()), ::testing::ValuesIn(scanCases)),
                         [](const auto& info) {
                             return engineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                         });

// --- texts no barcode holds, typed into the window: told as unknown, never a database error

struct HostileText
{
    const char* name;
    QString text;
    QString message;
};
void PrintTo(const HostileText& c, std::ostream* os)
{
    *os << c.name;
}

// Each text is typed key by key after a valid location and must come back as an unknown item or
// location, with no prompt and no change to the stored items.
const HostileText hostileTexts[] = {
    {"Quotes", "O'BRIEN'; DROP TABLE EVP_PRP; --", "Unknown item!"},
    {"DoubleQuotesAndBackslash", "\"SO26\\EVP\"", "Unknown item!"},
    {"Wildcards", "SO26EVP%", "Unknown item!"},
    {"Underscores", "SO26EVP00000_", "Unknown item!"},
    {"ControlCharacters", QStringLiteral("SO26\x01\x02\x7F\tEVP"), "Unknown item!"},
    {"NulCharacter", QString(QChar(0)) + "SO26EVP000001", "Unknown item!"},
    {"FiveThousandCharacters", QString(5000, QLatin1Char('A')), "Unknown item!"},
    {"Emoji", QString::fromUtf8("\xF0\x9F\x93\xA6 PARCEL"), "Unknown item!"},
    {"LocationWithQuote", "LOCNO1' OR '1'='1", "Unknown location!"},
    {"LocationTooLargeANumber", "LOCNO99999999999999999999999", "Unknown location!"},
    {"LocationWithSign", "LOCNO-1", "Unknown location!"},
};

class HostileTextTest : public ScanningFixture<std::tuple<Engine, HostileText>>
{
};

TEST_P(HostileTextTest, IsAnUnknownBarcodeAndTheScanningGoesOn)
{
    const HostileText& c = std::get<1>(GetParam());
    ScriptedPrompter prompts; // any error box fails the test
    open();
    scan("LOCNO{shelf}");
    typeText(*window, c.text);
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_EQ(status(), c.message);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(itemRows(), 0);
    // The item table still holds the four items the fixture added.
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM EVP_PRP").toInt(), 4);
    // Scanning goes on as usual after the odd text.
    scan("LOCNO{shelf}");
    scan("SO26EVP000001");
    EXPECT_EQ(status(), "Item found at expected location.");
}

INSTANTIATE_TEST_SUITE_P(Texts, HostileTextTest, ::testing::Combine(::testing::ValuesIn(allEngines()), ::testing::ValuesIn(hostileTexts)),
                         [](const auto& info) {
                             return engineName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
                         });

// --- the sounds

TEST(ScanSoundsTest, TheBundledTonesAreShortWaveFilesAndPlayingNeverFails)
{
    // The bundled tones are read straight from the resources; the object itself is only used to
    // play them.
    ScanSounds sounds;
    for (const char* name : {":/sounds/scan-success.wav", ":/sounds/scan-error.wav"}) {
        QFile file(QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        const QByteArray wave = file.readAll();
        // A wave file starts with RIFF and names WAVE at byte 8; each tone is also kept under 8
        // KiB.
        EXPECT_TRUE(wave.startsWith("RIFF") && wave.mid(8, 4) == "WAVE") << name;
        EXPECT_LT(wave.size(), 8 * 1024) << name;
    }
    // Without a sound device (as here, headless) the beep stands in; with one the tones play.
    sounds.success();
    sounds.error();
}

} // namespace
