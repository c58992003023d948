// The evidence listing's options dialog and its two commands, driven headless: the fields, the
// officer pair, and what OK prints or says.
#include "config/MastCfgModule.h"
#include "db/UniqueKey.h"
#include "db/WardlineIni.h"
#include "db/WdMSQuery.h"
#include "evidence/EvidenceListing.h"
#include "evidence/EvidenceListingDialog.h"
#include "reports/ReportOutput.h"
#include "search/LookupComboBox.h"
#include "search/OptionalDateEdit.h"
#include "tests/access/AccessSuite.h"
#include "tests/evidence/EvidenceFixture.h"
#include "tests/support/ScriptedPrompter.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace ek;
using namespace ek::test;

namespace {

// Agency SO property number for item n, padded to six digits, so 1 gives SO26EVP000001; it matches
// the numbers addItem inserts.
QString number(int n)
{
    return QStringLiteral("SO26EVP%1").arg(n, 6, 10, QLatin1Char('0'));
}

// What one preview showed: the items listed, the lines under the title and the number of pages.
struct Preview
{
    QStringList items;
    QStringList titleLines;
    int pages = 0;
};

// Runs each test once per database engine, against a room of three items and a preview runner that
// records what a print would show.
class ListingDialog : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        // Skips rather than fails where this engine's server cannot be reached.
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
        data = std::make_unique<EvidenceDatabases>(GetParam());
        auto cad = data->dbs.connect(QStringLiteral("CAD"));
        // Offense codes for the offense description box; items 1 and 3 use 13A and item 2 uses
        // 23C.
        cad->exec(QStringLiteral("INSERT INTO DISPCOD1 (UNIQUEKEY, CODE, DESCRIPT) VALUES ('C1', '13A', 'ASSAULT'), ('C2', '23C', 'SHOPLIFTING')"));
        data->evidence().exec(QStringLiteral("INSERT INTO EVP_LOC (UNIQUEKEY, BUILDING, ROOM) VALUES ('L1', 'MAIN', 'A1')"));
        // LOCNO is assigned by the database, so it is read back; the expected location box text
        // and title line are built from it.
        locNo = data->evidence().scalar(QStringLiteral("SELECT LOCNO FROM EVP_LOC")).toString();
        // Item 1 has location and evidence with a call number stored with a leading blank, item 2
        // has no location, and item 3 is not evidence. This leaves exactly one item for most
        // filters below.
        addItem(number(1), locNo, "13A ASSAULT", " 812", true);
        addItem(number(2), QString(), "23C SHOPLIFTING", "834", true);
        addItem(number(3), locNo, "13A ASSAULT", "834", false);
        module = std::make_unique<EvidenceModule>(data->connectionStrings());
        module->openReferenceData();
        module->applyLogin(QStringLiteral("JDOE"), QStringLiteral("SO"));
        module->setUserDetails(QStringLiteral("P100"), QStringLiteral("JOHN Q DOE"), QStringLiteral("PROPERTY"));

        suite = std::make_unique<AccessSuite>(GetParam());
        suite->addEmployee(QStringLiteral("7001"), QStringLiteral("JOHN"), QString(), QStringLiteral("XAVERIUS"), QStringLiteral("SO"));
        suite->addEmployee(QStringLiteral("7002"), QStringLiteral("ANNA"), QString(), QStringLiteral("YNGVE"), QStringLiteral("SO"));
        // The call numbers match the items' officers: 7001 gets ' 812' with the same leading
        // blank, and 7002 gets '834'.
        suite->db().exec(QStringLiteral("UPDATE EmpMast..EMPMAST SET CALLNO = ' 812' WHERE PERNO = '7001'"));
        suite->db().exec(QStringLiteral("UPDATE EmpMast..EMPMAST SET CALLNO = '834' WHERE PERNO = '7002'"));
        // Points the configuration at the suite's ini file, so the employee query reads the
        // employees added above.
        auto config = std::make_unique<WdConfigInfo>(nullptr, false);
        config->setOverrideIniFileName(true);
        config->setWardlineIni(suite->iniPath());
        config->loaded();
        mastCfg = std::make_unique<MastCfgModule>(std::move(config));

        context.employees = mastCfg->qryEmpMast();
        context.agencyAbbrev = [] { return QStringLiteral("SO"); };
        // Replaces the preview window for each print. It records the listing query's trimmed EVPNO
        // values and the Title band's elements after index 0. It also records the page count the
        // renderer gives for the same rows, so tests check the output without showing anything.
        reports::setReportPreviewRunner([this](QPrintPreviewDialog&, reports::ReportOutput& output) {
            Preview p;
            WdMSQuery& listing = module->qryEvidenceListingRpt();
            for (int row = 0; row < listing.recordCount(); ++row)
                p.items << listing.valueAt(row, listing.fieldIndexOrThrow(QStringLiteral("EVPNO"))).toString().trimmed();
            const reports::ReportBand* title = output.renderer().layout().findBand(reports::BandKind::Title);
            for (qsizetype i = 1; title && i < title->elements.size(); ++i)
                p.titleLines << title->elements[i].text;
            ListingRows rows(listing);
            p.pages = output.renderer().countPages(rows);
            previews.push_back(p);
        });
    }

    void TearDown() override
    {
        // The runner captures this, so it is cleared before the objects it reads are freed; these
        // are freed in reverse order of creation.
        reports::setReportPreviewRunner({});
        mastCfg.reset();
        suite.reset();
        module.reset();
        data.reset();
    }

    // An empty location is bound as a typed null string, so LOCNO is NULL rather than empty text.
    void addItem(const QString& evpNo, const QString& location, const char* offense, const char* officer, bool evidence)
    {
        data->evidence().exec(QStringLiteral("INSERT INTO EVP_PRP (UNIQUEKEY, EVPNO, LOCNO, OFFENSENO, OFFENSE, OFFREPNO, EVIDENCE, CUSTODY, "
                                             "ARCHIVE, PreventArchive) VALUES (:K, :N, :L, 'SO26OFF000001', :O, :R, :E, 1, 0, 0)"),
                              {{"K", newUniqueKey()},
                               {"N", evpNo},
                               {"L", location.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(location)},
                               {"O", QString::fromLatin1(offense)},
                               {"R", QString::fromLatin1(officer)},
                               {"E", evidence ? 1 : 0}});
    }

    // Delivers a focus event straight to the widget, so its focus handling runs without the dialog
    // being shown.
    static void focus(QWidget* widget, QEvent::Type type)
    {
        QFocusEvent event(type, Qt::TabFocusReason);
        QApplication::sendEvent(widget, &event);
    }

    std::unique_ptr<EvidenceDatabases> data;
    std::unique_ptr<EvidenceModule> module;
    std::unique_ptr<AccessSuite> suite;
    std::unique_ptr<MastCfgModule> mastCfg;
    EvidenceListingContext context;
    QString locNo;
    std::vector<Preview> previews;
};

TEST_P(ListingDialog, OffersTheOptionsWithTheirDefaults)
{
    EvidenceListingDialog dialog(*module, context);
    EXPECT_EQ(dialog.windowTitle(), "Evidence Listing Options");
    ASSERT_EQ(dialog.locationBox()->count(), 2);
    EXPECT_EQ(dialog.locationBox()->currentText(), "All Locations");
    // A location entry reads the LOCNO, two spaces, then building and room.
    EXPECT_EQ(dialog.locationBox()->itemText(1), locNo + QStringLiteral("  MAIN A1"));
    EXPECT_EQ(dialog.archivedBox()->currentText(), "No");
    EXPECT_EQ(dialog.propertyTypeBox()->currentText(), "All Property Types");
    EXPECT_TRUE(dialog.fromEdit()->isEmpty());
    EXPECT_TRUE(dialog.toEdit()->isEmpty());
    EXPECT_TRUE(dialog.okButton()->isDefault());
    EXPECT_TRUE(dialog.officerNameBox()->lookupValue().isEmpty());
}

// Location 1 with Evidence and archived included leaves item 1 only: item 2 has no location and
// item 3 is not evidence. The title lines then follow the options in order.
TEST_P(ListingDialog, OkPrintsTheChosenItemsAndCloses)
{
    EvidenceListingDialog dialog(*module, context);
    dialog.locationBox()->setCurrentIndex(1);
    dialog.propertyTypeBox()->setCurrentIndex(1); // Evidence
    dialog.archivedBox()->setCurrentIndex(0);     // Yes
    ASSERT_TRUE(dialog.offenseDescriptionBox()->selectRowByValue(QStringLiteral("13A")));
    EXPECT_EQ(dialog.offenseDescriptionBox()->currentText(), "13A ASSAULT");
    dialog.accept();
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews[0].items, (QStringList{number(1)}));
    EXPECT_EQ(previews[0].titleLines,
              (QStringList{QStringLiteral("Location: ") + locNo, "Evidence", "13A ASSAULT", "All Property (Including Archived)"}));
    EXPECT_EQ(previews[0].pages, 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The listing query is closed again once the print is done.
    EXPECT_FALSE(module->qryEvidenceListingRpt().isActive());
}

TEST_P(ListingDialog, OfficerNameAndCallNumberFollowEachOther)
{
    EvidenceListingDialog dialog(*module, context);
    // Choosing the name whose call number is ' 812' shows the call number trimmed, and choosing
    // 834 fills the other officer's name as surname, first name.
    ASSERT_TRUE(dialog.officerNameBox()->selectRowByText(QStringLiteral("XAVERIUS"), false));
    EXPECT_EQ(dialog.officerCallNoBox()->currentText(), "812");
    ASSERT_TRUE(dialog.officerCallNoBox()->selectRowByText(QStringLiteral("834"), true));
    EXPECT_EQ(dialog.officerNameBox()->currentText(), "YNGVE, ANNA");
    // Clearing the name and locating the empty text must clear the call number too, so the pair
    // never names two officers.
    dialog.officerNameBox()->setEditText(QString());
    dialog.officerNameBox()->locateTyped();
    EXPECT_TRUE(dialog.officerCallNoBox()->lookupValue().isEmpty());
    EXPECT_TRUE(dialog.officerCallNoBox()->currentText().isEmpty());

    // A call number alone filters the listing and prints the officer's name.
    dialog.officerCallNoBox()->setEditText(QStringLiteral("812"));
    dialog.accept();
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews[0].items, (QStringList{number(1)}));
    EXPECT_TRUE(previews[0].titleLines.contains(QStringLiteral("XAVERIUS, JOHN")));
}

TEST_P(ListingDialog, OffenseNumberIsPrefilledAndAnEmptyOneCleared)
{
    EvidenceListingDialog dialog(*module, context);
    QLineEdit* edit = dialog.offenseNoEdit();
    focus(edit, QEvent::FocusIn);
    // On entry, an empty edit is prefilled with the agency, the current two-digit year and OFF,
    // and leaving it unchanged clears it again. A short typed number such as so26off1 is
    // upper-cased and its digits padded to six.
    EXPECT_EQ(edit->text(), QStringLiteral("SO") + QDate::currentDate().toString(QStringLiteral("yy")) + QStringLiteral("OFF"));
    focus(edit, QEvent::FocusOut);
    EXPECT_TRUE(edit->text().isEmpty());
    focus(edit, QEvent::FocusIn);
    edit->setText(QStringLiteral("so26off1"));
    focus(edit, QEvent::FocusOut);
    EXPECT_EQ(edit->text(), "SO26OFF000001");
}

TEST_P(ListingDialog, ADatabaseErrorIsShownAndTheDialogStaysOpen)
{
    // Dropping EVP_COC makes the print fail in the database. Exactly one error is expected,
    // nothing is previewed, the dialog stays open and the query is left closed.
    data->evidence().exec(QStringLiteral("DROP TABLE EVP_COC"));
    EvidenceListingDialog dialog(*module, context);
    ScriptedPrompter prompts;
    prompts.expectError();
    dialog.accept();
    EXPECT_TRUE(prompts.scriptDone());
    EXPECT_TRUE(previews.empty());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(module->qryEvidenceListingRpt().isActive());
}

TEST_P(ListingDialog, NothingToListIsSaidAndNothingPrinted)
{
    EvidenceListingDialog dialog(*module, context);
    // No item has this offense number, so only the no-items information is expected and no preview
    // is made.
    dialog.offenseNoEdit()->setText(QStringLiteral("SO26OFF000099"));
    ScriptedPrompter prompts;
    prompts.expectInformation(noItemsToListText());
    dialog.accept();
    EXPECT_TRUE(prompts.scriptDone());
    EXPECT_TRUE(previews.empty());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
}

TEST_P(ListingDialog, DatesThatAreNoneOrReversedAreRefused)
{
    EvidenceListingDialog dialog(*module, context);
    ScriptedPrompter prompts;
    // An impossible date gets a warning, and a From date after the To date gets its own warning;
    // neither accept prints.
    dialog.fromEdit()->setText(QStringLiteral("31.31.31"));
    prompts.expectWarning();
    dialog.accept();
    dialog.fromEdit()->setDate(QDate(2026, 3, 5));
    dialog.toEdit()->setDate(QDate(2026, 3, 1));
    prompts.expectWarning(QStringLiteral("The From date is after the To date."));
    dialog.accept();
    EXPECT_TRUE(prompts.scriptDone());
    EXPECT_TRUE(previews.empty());
}

TEST_P(ListingDialog, AllSearchResultsPrintTheMainListsItems)
{
    // The main list must be open first. All three of its items print in location then number
    // order, so item 2, which has no location, comes first.
    module->tblEvpPrp().open();
    printListingForAllSearchResults(*module, nullptr);
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews[0].items, (QStringList{number(2), number(1), number(3)}));
    EXPECT_EQ(previews[0].titleLines, (QStringList{"For All Search Results"}));
}

INSTANTIATE_TEST_SUITE_P(Engines, ListingDialog, ::testing::ValuesIn(allEngines()), engineParamName);

} // namespace
