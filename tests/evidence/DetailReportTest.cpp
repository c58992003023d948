/*
 * Tests the detail report and the receipt: reading one item, or every exhibit of its offense, into
 * rows and texts, rendering them to PDF, and checking the extracted words. The fixture builds a
 * suite per engine with fixed items, persons, person types and custody entries, opens a module
 * logged in as JDOE of SO, and fixes the locale and the print time so that the printed texts are
 * predictable. Further tests check the restriction to the login's agency, the refusal of a receipt
 * for another item's entry, the warning for a missing item, and the dialog's print path through a
 * replaced preview runner.
 */
#include "db/Error.h"
#include "db/RowReader.h"
#include "evidence/DetailRecordDialog.h"
#include "evidence/DetailReport.h"
#include "evidence/MainList.h"
#include "reports/ReportOutput.h"
#include "reports/ReportRenderer.h"
#include "search/FilterDates.h"
#include "tests/evidence/EvidenceFixture.h"
#include "tests/reports/PdfTools.h"
#include "tests/support/ScriptedPrompter.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>

using namespace ek;
using namespace ek::test;
using ek::reports::test::PdfTools;

namespace {

// The offense shared by SO26EVP000001, SO26EVP000002 and the other agency's XX26EVP000001.
const QString offenseA = QStringLiteral("SO26OFF000001");

// Three items of one offense (one of another agency), one of another offense; persons and custody
// entries on some of them.
class DetailReportTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
        // The temporary folder must exist, because every rendered PDF is written into it.
        ASSERT_TRUE(folder.isValid());
        // To look at the PDFs: EK_KEEP_REPORTS=1 keeps the folder and prints where it is.
        if (qEnvironmentVariableIsSet("EK_KEEP_REPORTS")) {
            folder.setAutoRemove(false);
            std::cout << "PDFs in " << folder.path().toStdString() << std::endl;
        }
        // US English makes the report print dates and times in the form the expectations spell.
        // TearDown restores the system locale.
        filterdates::setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        data = std::make_unique<EvidenceDatabases>(GetParam());
        fillFixture();
        module = std::make_unique<EvidenceModule>(data->connectionStrings());
        module->openReferenceData();
        module->applyLogin(QStringLiteral("JDOE"), QStringLiteral("SO"));
        // The name is given with surrounding blanks; the expected "Printed by: DOE, JOHN" line
        // shows it trimmed.
        module->setUserDetails(QStringLiteral("P100"), QStringLiteral("  DOE, JOHN  "), QStringLiteral("PROPERTY"));
    }
    void TearDown() override
    {
        // Clears any replaced preview runner, so a test's capturing lambda does not outlive the
        // test.
        reports::setReportPreviewRunner({});
        module.reset();
        data.reset();
        filterdates::setLocale(QLocale::system());
    }

    // Inserts an item row directly, with fixed description, value and drug fields and never
    // archived. The serial number is 'SER' joined to the exhibit number. The default recovered
    // value is a null string, which leaves RECOVERED null.
    void addItem(const QString& evpNo, const QString& offenseNo, const QString& exhibitNo, bool evidence, bool custody,
                 const QVariant& recovered = QVariant(QMetaType(QMetaType::QString)))
    {
        data->evidence().exec(
            QStringLiteral("INSERT INTO EVP_PRP (UNIQUEKEY, EVPNO, OFFENSENO, EXHIBITNO, OFFENSE, DESCRIPT, BRAND, MODELNO, SERNO, OAN, "
                           "VALUE, VALRECOVER, RECOVERED, YEAR, COURTNO, STATENO, FEDERALNO, OFFREPNO, OFFREPNAME, DrugType, "
                           "DrugQuantity, DrugMeasurement, NOTE, EVIDENCE, CUSTODY, ARCHIVE, PreventArchive) VALUES (:K, :N, :O, :X, "
                           "'THEFT', 'RED BIKE', 'ACME', 'M-7', 'SER' || :X, 'OAN1', 250, 100.5, :R, '2020', 'CC1', 'ST1', 'FD1', "
                           "'12', 'SMITH, JOHN', 'COCAINE', 1.25, 'GR', :NOTE, :E, :C, 0, 0)"),
            {{"K", newUniqueKey()}, {"N", evpNo}, {"O", offenseNo}, {"X", exhibitNo}, {"R", recovered},
             {"NOTE", QStringLiteral("note of %1").arg(evpNo)}, {"E", evidence ? 1 : 0}, {"C", custody ? 1 : 0}});
    }

    void addPerson(const QString& evpNo, const QString& type, const QString& name)
    {
        data->evidence().exec(QStringLiteral("INSERT INTO EVP_PER (UNIQUEKEY, EVPNO, PERSONTYPE, NAME) VALUES (:K, :N, :T, :M)"),
                              {{"K", newUniqueKey()}, {"N", evpNo}, {"T", type}, {"M", name}});
    }

    // The date and time are converted with the same stored-form helpers that custody entries use,
    // so the report reads them as it would read real entries.
    void addEntry(const QString& key, const QString& evpNo, const QDate& date, const QTime& time, const QString& event, bool sealed)
    {
        data->evidence().exec(QStringLiteral("INSERT INTO EVP_COC (UNIQUEKEY, EVPNO, DATE, TIME, PERSON, EVENT, LOCATION, SEALED, "
                                             "SEALBROKE, RESEALED) VALUES (:K, :N, :D, :T, 'JDOE', :E, 'SHELF 4', :S, 0, 0)"),
                              {{"K", key}, {"N", evpNo}, {"D", toStoredForm(cocStoredDate(date))},
                               {"T", toStoredForm(cocStoredTime(time))}, {"E", event}, {"S", sealed ? 1 : 0}});
    }

    void fillFixture()
    {
        // The person type codes OW and SU get the descriptions OWNER and SUSPECT, which the report
        // prints.
        auto cfg = data->dbs.connect(QStringLiteral("Cfg"));
        cfg->exec(QStringLiteral("INSERT INTO CfgOffenseReportPersonType (UniqueKey, Code, Description, Enabled) "
                                 "VALUES ('T1', 'OW', 'OWNER', 1), ('T2', 'SU', 'SUSPECT', 1)"));
        // Item 1 is evidence, in custody and has a recovered date. Item 2 is not evidence and not
        // in custody. Item 3 belongs to another offense.
        addItem(QStringLiteral("SO26EVP000001"), offenseA, QStringLiteral("2"), true, true,
                toStoredForm(QDateTime(QDate(2026, 3, 4), QTime(0, 0))));
        addItem(QStringLiteral("SO26EVP000002"), offenseA, QStringLiteral("10"), false, false);
        addItem(QStringLiteral("SO26EVP000003"), QStringLiteral("SO26OFF000002"), QStringLiteral("1"), true, false);
        // Another agency's item of the same offense number: never printed for this login.
        addItem(QStringLiteral("XX26EVP000001"), offenseA, QStringLiteral("1"), true, false);
        addPerson(QStringLiteral("SO26EVP000001"), QStringLiteral("SU"), QStringLiteral("ROE, RICHARD"));
        addPerson(QStringLiteral("SO26EVP000001"), QStringLiteral("OW"), QStringLiteral("DOE, JANE"));
        addPerson(QStringLiteral("SO26EVP000002"), QStringLiteral("OW"), QStringLiteral("POE, EDGAR"));
        // C2 is inserted before C1, the older entry, so printing oldest first must come from date
        // and time, not from insertion order.
        addEntry(QStringLiteral("C2"), QStringLiteral("SO26EVP000001"), QDate(2026, 3, 5), QTime(9, 5), QStringLiteral("TO LAB"), true);
        addEntry(QStringLiteral("C1"), QStringLiteral("SO26EVP000001"), QDate(2026, 3, 4), QTime(14, 30), QStringLiteral("RECEIVED"), false);
        addEntry(QStringLiteral("C3"), QStringLiteral("SO26EVP000002"), QDate(2026, 3, 6), QTime(8, 0), QStringLiteral("RELEASED"), false);
    }

    QString render(const DetailReport& report, const QString& name)
    {
        const QString pdf = folder.filePath(name);
        reports::VectorRows rows = report.rows;
        reports::renderToPdf(reports::detailReportLayout(report.texts), rows, pdf);
        return pdf;
    }

    DetailReport read(const DetailReportRequest& request)
    {
        // A fixed print time, which the expected Printed by line repeats.
        return readDetailReport(*module, request, QDateTime(QDate(2026, 12, 13), QTime(15, 4)));
    }

    void needTools()
    {
        // Skips the test when the PDF text or page tools are not installed.
        if (const QString missing = PdfTools::missingTools(); !missing.isEmpty())
            GTEST_SKIP() << "not installed: " << missing.toStdString();
    }

    // The PDF's words joined by single blanks.
    static QString textOf(const QString& pdf) { return PdfTools::text(pdf).simplified(); }

    std::unique_ptr<EvidenceDatabases> data;
    std::unique_ptr<EvidenceModule> module;
    QTemporaryDir folder;
};

TEST_P(DetailReportTest, DetailReportPrintsTheItemItsPersonsAndEveryEntryOldestFirst)
{
    needTools();
    // The request gives the property number, whether to print all exhibits of the offense, and an
    // entry key, which makes a receipt of that entry when one is given.
    const DetailReport report = read({QStringLiteral("SO26EVP000001"), false, {}});
    ASSERT_EQ(report.items, 1);
    EXPECT_EQ(report.texts.heading, QStringLiteral("Evidence Detail Report"));
    EXPECT_EQ(report.texts.statusLine, QStringLiteral("Status: In Custodian Custody"));
    EXPECT_EQ(report.texts.printedBy, QStringLiteral("Printed by: DOE, JOHN 12/13/2026 3:04 PM"));
    const QString pdf = render(report, QStringLiteral("detail.pdf"));
    EXPECT_EQ(PdfTools::pageCount(pdf), 1);
    const QString text = textOf(pdf);
    for (const char* expected :
         {"Evidence Detail Report Status: In Custodian Custody EVP#: SO26EVP000001 Offense: SO26OFF000001 THEFT",
          "Exhibit #: 2", "Court Case #: CC1", "Value: 250.00", "Rec Value : 100.50", "Recovered: 3/4/2026", "Officer Reporting: 12 SMITH, JOHN",
          "Drug Type: COCAINE Drug Quantity: 1.25 Drug Measurement: GR Notes: note of SO26EVP000001",
          "Persons OWNER DOE, JANE SUSPECT ROE, RICHARD Chain of Custody",
          "3/4/2026 14:30 JDOE RECEIVED SHELF 4 3/5/2026 9:05 JDOE TO LAB SHELF 4",
          "Printed by: DOE, JOHN 12/13/2026 3:04 PM"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << "\nin: " << text.toStdString();
    // The signature line belongs to receipts only.
    EXPECT_FALSE(text.contains(QStringLiteral("Signature")));
}

TEST_P(DetailReportTest, FoundPropertyItemHasItsOwnHeadingAndNoRecoveredDate)
{
    needTools();
    const DetailReport report = read({QStringLiteral("SO26EVP000002"), false, {}});
    EXPECT_EQ(report.texts.heading, QStringLiteral("Found Property Detail Report"));
    EXPECT_EQ(report.texts.statusLine, QStringLiteral("Status: Not In Custodian Custody"));
    const QString text = textOf(render(report, QStringLiteral("found.pdf")));
    // Item 2 has no recovered date, so the Recovered label is followed straight by the next label.
    EXPECT_TRUE(text.contains(QStringLiteral("Rec Value : 100.50 Recovered: Officer Reporting:"))) << text.toStdString();
}

TEST_P(DetailReportTest, ItemWithoutPersonsOrEntriesPrintsTheTitlesOnly)
{
    needTools();
    const QString text = textOf(render(read({QStringLiteral("SO26EVP000003"), false, {}}), QStringLiteral("bare.pdf")));
    // With no persons and no entries, the section titles and the entry column headings are still
    // printed.
    EXPECT_TRUE(text.contains(QStringLiteral("Persons Chain of Custody Date Time Person Event Location Sealed Seal Broken Resealed")))
        << text.toStdString();
}

TEST_P(DetailReportTest, ReceiptPrintsTheChosenEntryOnlyAndASignatureLine)
{
    needTools();
    const DetailReport report = read({QStringLiteral("SO26EVP000001"), false, QStringLiteral("C2")});
    EXPECT_EQ(report.texts.heading, QStringLiteral("Evidence Receipt"));
    const QString text = textOf(render(report, QStringLiteral("receipt.pdf")));
    EXPECT_TRUE(text.contains(QStringLiteral("Evidence Receipt Status: In Custodian Custody"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("3/5/2026 9:05 JDOE TO LAB SHELF 4")));
    // The receipt prints only entry C2, so C1's RECEIVED is absent.
    EXPECT_FALSE(text.contains(QStringLiteral("RECEIVED")));
    EXPECT_TRUE(text.contains(QStringLiteral("Signature Printed by: DOE, JOHN")));
}

TEST_P(DetailReportTest, ReceiptOfAnEntryThatIsNotTheItemsIsRefused)
{
    // C3 is an entry of SO26EVP000002, not of the requested item.
    EXPECT_THROW(read({QStringLiteral("SO26EVP000001"), false, QStringLiteral("C3")}), Error);
}

TEST_P(DetailReportTest, AllExhibitsOfTheOffensePrintEachWithItsOwnLinesAndLeaveTheListAlone)
{
    needTools();
    // The main list is filtered to the other offense first, so the test can show that the report
    // reads its own rows and leaves the list's SQL and content untouched.
    WdMSQuery& list = module->tblEvpPrp();
    module->mainList().setCondition(QStringLiteral("F.OFFENSENO = 'SO26OFF000002'"));
    list.open();
    ASSERT_EQ(list.recordCount(), 1);
    const QString sqlBefore = list.finalSql();

    const DetailReport report = read({QStringLiteral("SO26EVP000001"), true, {}});
    // Items 1 and 2 of the offense. The XX item is another agency's, and item 3 belongs to another
    // offense.
    EXPECT_EQ(report.items, 2);
    // The heading and status are the chosen item's, for every page.
    EXPECT_EQ(report.texts.heading, QStringLiteral("Evidence Detail Report"));
    const QString pdf = render(report, QStringLiteral("offense.pdf"));
    const QString text = textOf(pdf);
    // By exhibit number as a number would sort: 2 before 10.
    const qsizetype first = text.indexOf(QStringLiteral("EVP#: SO26EVP000001"));
    const qsizetype second = text.indexOf(QStringLiteral("EVP#: SO26EVP000002"));
    ASSERT_GE(first, 0);
    ASSERT_GT(second, first);
    // Each item's persons print within its own section: ROE is item 1's, and POE and RELEASED are
    // item 2's.
    EXPECT_TRUE(text.mid(first, second - first).contains(QStringLiteral("ROE, RICHARD")));
    EXPECT_FALSE(text.mid(first, second - first).contains(QStringLiteral("POE, EDGAR")));
    EXPECT_TRUE(text.mid(second).contains(QStringLiteral("POE, EDGAR")));
    EXPECT_TRUE(text.mid(second).contains(QStringLiteral("RELEASED")));
    EXPECT_FALSE(text.contains(QStringLiteral("XX26EVP000001")));
    EXPECT_FALSE(text.contains(QStringLiteral("SO26EVP000003")));

    EXPECT_TRUE(list.isActive());
    EXPECT_EQ(list.recordCount(), 1);
    EXPECT_EQ(list.finalSql(), sqlBefore);
}

TEST_P(DetailReportTest, AnotherAgencysOrAMissingItemIsNotFound)
{
    // Another agency's item and a missing number both read as no items.
    EXPECT_EQ(read({QStringLiteral("XX26EVP000001"), false, {}}).items, 0);
    EXPECT_EQ(read({QStringLiteral("SO26EVP999999"), false, {}}).items, 0);
    // The property number is a value, never part of the statement.
    EXPECT_EQ(read({QStringLiteral("SO26EVP000001' OR '1'='1"), false, {}}).items, 0);
}

TEST_P(DetailReportTest, MissingItemSaysSoAndPrintsNothing)
{
    bool previewed = false;
    // The runner only records whether a preview would have been shown.
    reports::setReportPreviewRunner([&](QPrintPreviewDialog&, reports::ReportOutput&) { previewed = true; });
    ScriptedPrompter prompts;
    // The prompter expects exactly this warning, and scriptDone confirms that it was shown.
    prompts.expectWarning(QStringLiteral("Cannot find the record."));
    printDetailReport(*module, {QStringLiteral("SO26EVP999999"), false, {}}, nullptr);
    EXPECT_FALSE(previewed);
    EXPECT_TRUE(prompts.scriptDone());
}

TEST_P(DetailReportTest, DialogPrintsTheOffensesExhibitsWhenAsked)
{
    int pages = 0;
    QString title;
    // The replaced runner renders the preview's output into a PDF printer with the renderer's own
    // page layout and keeps the page count and the window title.
    reports::setReportPreviewRunner([&](QPrintPreviewDialog& preview, reports::ReportOutput& output) {
        title = preview.windowTitle();
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(folder.filePath(QStringLiteral("dialog.pdf")));
        printer.setPageLayout(output.renderer().pageLayout());
        pages = output.renderInto(printer).pageCount;
    });
    ScriptedPrompter prompts;
    // The dialog opens on item 1 with its offense shown read-only and the all-exhibits box
    // unchecked.
    DetailRecordDialog dialog(*module, QStringLiteral("SO26EVP000001"), offenseA);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Detail Record Report"));
    EXPECT_EQ(dialog.offenseField()->text(), offenseA);
    EXPECT_TRUE(dialog.offenseField()->isReadOnly());
    EXPECT_FALSE(dialog.allExhibitsBox()->isChecked());
    dialog.allExhibitsBox()->setChecked(true);
    // Accepting with the box checked prints the offense's exhibits through the replaced runner.
    dialog.accept();
    EXPECT_EQ(title, QStringLiteral("Evidence Detail Report"));
    EXPECT_EQ(pages, 2); // one item does not fit under the other on a letter page
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

INSTANTIATE_TEST_SUITE_P(Engines, DetailReportTest, ::testing::ValuesIn(allEngines()), engineParamName);

} // namespace
