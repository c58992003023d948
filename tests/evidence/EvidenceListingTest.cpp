// The evidence listing: which items each option lists (on both engines, every value bound), the lines
// of its title, and the PDF as a reader and a scanner see it.
#include "db/RowReader.h"
#include "db/WdMSQuery.h"
#include "evidence/EvidenceExport.h"
#include "evidence/EvidenceListing.h"
#include "evidence/MainList.h"
#include "evidence/PrintedBy.h"
#include "reports/ListingLayout.h"
#include "reports/ReportRenderer.h"
#include "search/FilterDates.h"
#include "tests/evidence/EvidenceFixture.h"
#include "tests/reports/PdfTools.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>

using namespace ek;
using namespace ek::test;
using ek::reports::test::PdfTools;

namespace {

// Agency SO property number for item n, padded to six digits, so 1 gives SO26EVP000001.
QString number(int n)
{
    return QStringLiteral("SO26EVP%1").arg(n, 6, 10, QLatin1Char('0'));
}

// Items of agencies ABC and AB check that an abbreviation must match the whole agency part of the
// number, not just its first letters.
const QString otherAgencyItem = QStringLiteral("ABC26EVP000001");
const QString shorterAgencyItem = QStringLiteral("AB26EVP000001");

// One row of the room as inserted into EVP_PRP; location indexes locNos, so 1 is L1 and 2 is L2.
struct Item
{
    QString evpNo;
    int location = 0; // 1 or 2; 0: none
    bool evidence = true;
    bool archive = false;
    QDateTime entered;
    QString propertyType; // key; empty: none
    QString offenseNo;
    QString offense;
    QString officer;
};

// The room: four items of agency SO (one archived, one without location), one each of ABC and AB.
const Item roomItems[] = {
    {number(1), 1, true, false, QDateTime(QDate(2026, 3, 1), QTime(10, 0)), "PT1", "SO26OFF000001", "13A ASSAULT", " 12"},
    {number(2), 2, false, false, QDateTime(QDate(2026, 3, 5), QTime(23, 59)), "PT2", "SO26OFF000002", "23C SHOPLIFTING", "34"},
    {number(3), 0, true, true, QDateTime(QDate(2026, 3, 6), QTime(0, 0)), "PT1", "SO26OFF000001", "13A ASSAULT", "12"},
    {number(4), 1, true, false, QDateTime(QDate(2026, 2, 28), QTime(23, 59, 59)), "", "SO26OFF000003", "", ""},
    {otherAgencyItem, 1, true, false, QDateTime(QDate(2026, 3, 2), QTime(9, 0)), "PT1", "ABC26OFF000001", "", ""},
    {shorterAgencyItem, 2, true, false, QDateTime(QDate(2026, 3, 2), QTime(9, 0)), "PT1", "AB26OFF000001", "", ""},
};

// Per engine, fills the databases with the room and opens the module logged in for agency SO.
class ListingFixture : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
        data = std::make_unique<EvidenceDatabases>(GetParam());
        fillRoom();
        module = std::make_unique<EvidenceModule>(data->connectionStrings());
        module->openReferenceData();
        module->applyLogin(QStringLiteral("JDOE"), QStringLiteral("SO"));
    }
    void TearDown() override
    {
        module.reset();
        data.reset();
    }

    void fillRoom()
    {
        auto cfg = data->dbs.connect(QStringLiteral("Cfg"));
        // Property types give the Article column its text; item 4 has none.
        cfg->exec(QStringLiteral("INSERT INTO CfgPropertyType (UniqueKey, Description) VALUES ('PT1', 'Bicycle'), ('PT2', 'Radio')"));
        data->evidence().exec(QStringLiteral("INSERT INTO EVP_LOC (UNIQUEKEY, BUILDING, ROOM) VALUES ('L1', 'MAIN', 'A1')"));
        data->evidence().exec(QStringLiteral("INSERT INTO EVP_LOC (UNIQUEKEY, BUILDING, ROOM, SUBLOC1) VALUES ('L2', 'ANNEX', 'B2', 'SHELF 3')"));
        // LOCNO is assigned on insert, so both numbers are read back by key in the order L1, L2
        // that Item::location relies on.
        for (const char* key : {"L1", "L2"})
            locNos << data->evidence().scalar(QStringLiteral("SELECT LOCNO FROM EVP_LOC WHERE UNIQUEKEY = :K"), {{"K", QString::fromLatin1(key)}})
                          .toLongLong();
        for (const Item& item : roomItems) {
            // Empty text is bound as a typed null, so an item without property type stores NULL
            // rather than an empty key.
            const auto textOrNull = [](const QString& text) {
                return text.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(text);
            };
            data->evidence().exec(
                QStringLiteral("INSERT INTO EVP_PRP (UNIQUEKEY, EVPNO, LOCNO, EVIDENCE, CUSTODY, ARCHIVE, PreventArchive, ENTERD, "
                               "FK_PropertyType, OFFENSENO, OFFENSE, OFFREPNO, BRAND, MODELNO, SERNO) "
                               "VALUES (:K, :N, :L, :E, 1, :A, 0, :D, :T, :O, :OD, :R, 'ACME', 'M-1', 'SN1')"),
                {{"K", newUniqueKey()},
                 {"N", item.evpNo},
                 {"L", item.location ? QVariant(QString::number(locNos[item.location - 1])) : QVariant(QMetaType(QMetaType::QString))},
                 {"E", item.evidence ? 1 : 0},
                 {"A", item.archive ? 1 : 0},
                 {"D", toStoredForm(item.entered)},
                 {"T", textOrNull(item.propertyType)},
                 {"O", item.offenseNo},
                 {"OD", item.offense},
                 {"R", item.officer}});
        }
        // Item 1's last event is TO LAB and item 2's last event has empty text; items 3 and 4 get
        // no events at all.
        data->addEntry(number(1), QStringLiteral("RECEIVED"), QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
        data->addEntry(number(1), QStringLiteral("TO LAB"), QDateTime(QDate(2026, 3, 2), QTime(8, 0)));
        data->addEntry(number(2), QStringLiteral("RECEIVED"), QDateTime(QDate(2026, 3, 5), QTime(23, 59)));
        data->addEntry(number(2), QString(""), QDateTime(QDate(2026, 3, 6), QTime(7, 0)));
    }

    // Opens the query, collects each row's trimmed EVPNO in query order, and closes it again, so
    // the next case can prepare the same query.
    QStringList listed(WdMSQuery& listing)
    {
        listing.open();
        QStringList numbers;
        for (listing.first(); !listing.eof(); listing.next())
            numbers << listing.text(QStringLiteral("EVPNO")).trimmed();
        listing.close();
        return numbers;
    }

    std::unique_ptr<EvidenceDatabases> data;
    std::unique_ptr<EvidenceModule> module;
    QVector<qint64> locNos;
};

// One set of options, the agency it runs for, and the items it lists in print order.
struct ConditionCase
{
    const char* label;
    // Sets options on a default ListingOptions; the location numbers are passed in because L1 and
    // L2 are only known at run time.
    std::function<void(ListingOptions&, const QVector<qint64>& locNos)> options;
    ListingAgency agency;
    QStringList listed;
};

// Agency SO alone; the first member is false here and true for the EveryAgency case, which lists
// every agency.
const ListingAgency so{false, QStringLiteral("SO")};
const auto defaults = [](ListingOptions&, const QVector<qint64>&) {};

// Rows sort by LocNo then EvpNo. Defaults give items 1 and 4 at L1, then 2 at L2, while 3 is
// archived. Once archived items are included, 3 comes first because it has no location. A From
// date of 3/1 drops item 4, entered 2/28 at 23:59:59. A To date of 3/5 keeps item 2, entered 3/5
// at 23:59. The wildcards % and _, and an empty abbreviation, list nothing.
const ConditionCase conditionCases[] = {
    // Items without location sort first; archived ones only when asked for.
    {"DefaultsListTheAgencysItemsNotArchived", defaults, so, {number(1), number(4), number(2)}},
    {"IncludingArchivedAddsNoArchiveCondition", [](ListingOptions& o, auto&) { o.includeArchived = true; }, so,
     {number(3), number(1), number(4), number(2)}},
    {"Location", [](ListingOptions& o, const QVector<qint64>& l) { o.locNo = l[1]; }, so, {number(2)}},
    {"LocationWithoutItems", [](ListingOptions& o, auto&) { o.locNo = 999999; }, so, {}},
    {"ArticleInAnyLetterCase", [](ListingOptions& o, auto&) { o.article = QStringLiteral("BICYCLE"); }, so, {number(1)}},
    {"OffenseNumber",
     [](ListingOptions& o, auto&) {
         // Items 1 and 3 share this offense number, and 3 only appears with archived items
         // included.
         o.offenseNo = QStringLiteral("SO26OFF000001");
         o.includeArchived = true;
     },
     so, {number(3), number(1)}},
    {"OffenseDescription", [](ListingOptions& o, auto&) { o.offenseDescription = QStringLiteral("23C SHOPLIFTING"); }, so, {number(2)}},
    {"QuotesInAValueAreText", [](ListingOptions& o, auto&) { o.offenseDescription = QStringLiteral("X' OR ''='"); }, so, {}},
    {"CallNumberAloneFiltersIgnoringStoredBlanks", [](ListingOptions& o, auto&) { o.officerCallNo = QStringLiteral("12"); }, so,
     {number(1)}},
    {"Evidence", [](ListingOptions& o, auto&) { o.propertyType = ListingPropertyType::Evidence; }, so, {number(1), number(4)}},
    {"FoundProperty", [](ListingOptions& o, auto&) { o.propertyType = ListingPropertyType::FoundProperty; }, so, {number(2)}},
    {"FromDateOn", [](ListingOptions& o, auto&) { o.enteredFrom = QDate(2026, 3, 1); }, so, {number(1), number(2)}},
    {"ToDateIncludesItsLastMinute", [](ListingOptions& o, auto&) { o.enteredTo = QDate(2026, 3, 5); }, so,
     {number(1), number(4), number(2)}},
    {"ToDateIncludesItsLastSecond", [](ListingOptions& o, auto&) { o.enteredTo = QDate(2026, 2, 28); }, so, {number(4)}},
    {"OneDay",
     [](ListingOptions& o, auto&) {
         // From and To on the same day cover that whole day, so item 3, entered at midnight on
         // 3/6, is listed.
         o.enteredFrom = QDate(2026, 3, 6);
         o.enteredTo = QDate(2026, 3, 6);
         o.includeArchived = true;
     },
     so, {number(3)}},
    {"EveryAgency", defaults, {true, QString()}, {otherAgencyItem, number(1), number(4), shorterAgencyItem, number(2)}},
    {"ShorterAbbreviationIsNoPrefixOfALongerOne", defaults, {false, QStringLiteral("AB")}, {shorterAgencyItem}},
    {"AbbreviationInOtherLetterCase", defaults, {false, QStringLiteral("abc")}, {otherAgencyItem}},
    {"PercentInAbbreviationListsNothing", defaults, {false, QStringLiteral("%")}, {}},
    {"UnderscoreInAbbreviationListsNothing", defaults, {false, QStringLiteral("S_")}, {}},
    {"EmptyAbbreviationOfOneAgencyListsNothing", defaults, {false, QString()}, {}},
};

// One fixture per engine serves the whole table: the cases only read.
TEST_P(ListingFixture, EachOptionListsItsItemsInLocationAndNumberOrder)
{
    // One query object is prepared again for each case; listed closes it between cases, so no
    // state carries over.
    WdMSQuery& listing = module->qryEvidenceListingRpt();
    for (const ConditionCase& c : conditionCases) {
        SCOPED_TRACE(c.label);
        ListingOptions options;
        c.options(options, locNos);
        listing::prepare(listing, GetParam(), options, c.agency);
        EXPECT_EQ(listed(listing), c.listed);
    }
}

// Every option gets a distinctive value, and none may appear in the final SQL text, so each must
// be bound as a parameter. The result is empty because no item matches them all.
TEST_P(ListingFixture, NoValueIsWrittenIntoTheStatement)
{
    ListingOptions o;
    o.locNo = locNos[0];
    o.article = QStringLiteral("ART'ICLE");
    o.offenseNo = QStringLiteral("SO26OFF000077");
    o.offenseDescription = QStringLiteral("99Z ODD");
    o.officerCallNo = QStringLiteral("4711");
    o.enteredFrom = QDate(2031, 1, 2);
    o.enteredTo = QDate(2031, 1, 3);
    WdMSQuery& listing = module->qryEvidenceListingRpt();
    listing::prepare(listing, GetParam(), o, {false, QStringLiteral("QQ")});
    const QString sql = listing.finalSql();
    // The location number is searched with '= ' before it, as its bare digits could also occur
    // elsewhere in the statement.
    EXPECT_FALSE(sql.contains(QStringLiteral("= ") + QString::number(locNos[0]))) << sql.toStdString();
    for (const QString& value : {QStringLiteral("ART"), QStringLiteral("SO26OFF000077"), QStringLiteral("99Z"),
                                 QStringLiteral("4711"), QStringLiteral("2031"), QStringLiteral("QQ")})
        EXPECT_FALSE(sql.contains(value)) << value.toStdString() << " in " << sql.toStdString();
    EXPECT_EQ(listing.orderBy(), "F.LocNo, F.EvpNo");
    EXPECT_TRUE(listed(listing).isEmpty());
}

// LOCDESC joins building, room and sub-location with slashes, and Article is the property type
// upper-cased. The last event column gives UNKNOWN EVENT for a blank event and empty text where an
// item has no events.
TEST_P(ListingFixture, RowsCarryTheLocationAndTheLastEventAsPrinted)
{
    ListingOptions o;
    o.includeArchived = true;
    listing::prepare(*module, o);
    WdMSQuery& listing = module->qryEvidenceListingRpt();
    listing.open();
    ListingRows rows(listing);
    QMap<QString, QStringList> printed;
    while (rows.next())
        printed.insert(rows.value(QStringLiteral("EVPNO")).toString().trimmed(),
                       {rows.value(QStringLiteral("LOCDESC")).toString(), rows.value(ListingRows::lastEventColumn()).toString(),
                        rows.value(QStringLiteral("Article")).toString()});
    listing.close();
    EXPECT_EQ(printed.value(number(1)), (QStringList{"MAIN/A1", "TO LAB", "BICYCLE"}));
    EXPECT_EQ(printed.value(number(2)), (QStringList{"ANNEX/B2/SHELF 3", "UNKNOWN EVENT", "RADIO"}));
    EXPECT_EQ(printed.value(number(3)), (QStringList{"", "", "BICYCLE"}));
    EXPECT_EQ(printed.value(number(4)), (QStringList{"MAIN/A1", "", ""}));
}

TEST_P(ListingFixture, AllSearchResultsListExactlyTheMainListsRows)
{
    // Evidence items not archived leave items 1 and 4 on the main list. The listing for all search
    // results must hold exactly those, compared sorted since the two need not share an order.
    module->mainList().setArchivedShown(false);
    module->mainList().setCondition(QStringLiteral("F.EVIDENCE = 1"));
    module->mainList().run();
    WdMSQuery& list = module->tblEvpPrp();
    QStringList shown;
    for (list.first(); !list.eof(); list.next())
        shown << list.text(QStringLiteral("EVPNO")).trimmed();
    prepareListingForAllSearchResults(*module);
    QStringList printed = listed(module->qryEvidenceListingRpt());
    EXPECT_EQ(printed, (QStringList{number(1), number(4)}));
    shown.sort();
    printed.sort();
    EXPECT_EQ(printed, shown);
}

INSTANTIATE_TEST_SUITE_P(Engines, ListingFixture, ::testing::ValuesIn(allEngines()), engineParamName);

// The lines under the title for one set of options.
struct CriteriaCase
{
    const char* label;
    std::function<void(ListingOptions&)> options;
    QStringList lines;
};

// Names a failing criteria case by its label.
void PrintTo(const CriteriaCase& c, std::ostream* os)
{
    *os << c.label;
}

class ListingCriteria : public ::testing::TestWithParam<CriteriaCase>
{
protected:
    // US English fixes the title dates as month/day/year; TearDown restores the default locale so
    // later tests are not affected.
    void SetUp() override { filterdates::setLocale(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { filterdates::setLocale(QLocale()); }
};

TEST_P(ListingCriteria, PrintsTheChosenOptionsInOrder)
{
    ListingOptions o;
    GetParam().options(o);
    EXPECT_EQ(listing::criteriaLines(o), GetParam().lines);
}

// Lines come in a fixed order: location, property type, article, offense description, officer,
// archived, then dates. An officer's name is printed when only a call number was chosen, and a
// location prints as Location: and its number.
const CriteriaCase criteriaCases[] = {
    {"Defaults", [](ListingOptions&) {}, {"All Locations", "All Property Types"}},
    {"IncludingArchived", [](ListingOptions& o) { o.includeArchived = true; },
     {"All Locations", "All Property Types", "All Property (Including Archived)"}},
    {"LocationAndType",
     [](ListingOptions& o) {
         o.locNo = 42;
         o.propertyType = ListingPropertyType::FoundProperty;
     },
     {"Location: 42", "Found Property"}},
    {"CallNumberAlonePrintsTheOfficersName",
     [](ListingOptions& o) {
         o.officerCallNo = QStringLiteral("12");
         o.officerName = QStringLiteral("SMITH, JOHN");
     },
     {"All Locations", "All Property Types", "SMITH, JOHN"}},
    {"EveryOption",
     [](ListingOptions& o) {
         o.propertyType = ListingPropertyType::Evidence;
         o.article = QStringLiteral("BICYCLE");
         o.offenseDescription = QStringLiteral("13A ASSAULT");
         o.officerCallNo = QStringLiteral("12");
         o.officerName = QStringLiteral("SMITH, JOHN");
         o.offenseNo = QStringLiteral("SO26OFF000001");
         o.includeArchived = true;
         o.enteredFrom = QDate(2026, 3, 1);
         o.enteredTo = QDate(2026, 3, 5);
     },
     {"All Locations", "Evidence", "BICYCLE", "13A ASSAULT", "SMITH, JOHN", "All Property (Including Archived)",
      "Entered 3/1/2026 through 3/5/2026"}},
    {"FromDateOnly", [](ListingOptions& o) { o.enteredFrom = QDate(2026, 12, 24); },
     {"All Locations", "All Property Types", "Entered on or after 12/24/2026"}},
    {"ToDateOnly", [](ListingOptions& o) { o.enteredTo = QDate(2026, 1, 2); },
     {"All Locations", "All Property Types", "Entered on or before 1/2/2026"}},
};

INSTANTIATE_TEST_SUITE_P(Options, ListingCriteria, ::testing::ValuesIn(criteriaCases),
                         [](const ::testing::TestParamInfo<CriteriaCase>& info) { return std::string(info.param.label); });

// A missing or null event prints nothing, and a blank one prints UNKNOWN EVENT. The Printed by
// name is trimmed, and the date and 12-hour time follow the US locale; only the prefix up to the
// minutes is compared.
TEST(ListingTexts, LastEventAndPrintedBy)
{
    EXPECT_EQ(listing::lastEventText(QVariant()), "");
    EXPECT_EQ(listing::lastEventText(QVariant(QMetaType(QMetaType::QString))), "");
    EXPECT_EQ(listing::lastEventText(QStringLiteral("  ")), "UNKNOWN EVENT");
    EXPECT_EQ(listing::lastEventText(QStringLiteral("TO LAB")), "TO LAB");
    filterdates::setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString printed = printedByText(QStringLiteral(" JOHN Q SMITH "), QDateTime(QDate(2026, 3, 5), QTime(14, 7)));
    filterdates::setLocale(QLocale());
    EXPECT_TRUE(printed.startsWith(QStringLiteral("Printed by: JOHN Q SMITH 3/5/2026 2:07"))) << printed.toStdString();
}

// The listing as printed: read back from the PDF as a reader and a scanner see it.
class ListingPdf : public ListingFixture
{
protected:
    // Skips when the PDF tools are missing, before the fixture's own SetUp fills the databases.
    void SetUp() override
    {
        const QString missing = PdfTools::missingTools();
        if (!missing.isEmpty())
            GTEST_SKIP() << "missing " << missing.toStdString();
        ListingFixture::SetUp();
        ASSERT_TRUE(folder.isValid());
        // To look at the listings: EK_KEEP_REPORTS=1 keeps the folder and prints where it is.
        if (qEnvironmentVariableIsSet("EK_KEEP_REPORTS")) {
            folder.setAutoRemove(false);
            std::cout << "PDFs in " << folder.path().toStdString() << std::endl;
        }
    }

    // Renders the prepared listing to listing.pdf in the folder with a fixed printed-by line, and
    // reports any renderer problems as a failure. When asked, it also gives the page count the
    // renderer computes for the rows, to compare with the PDF's pages.
    QString print(const QStringList& criteria, int* expectedPages = nullptr)
    {
        WdMSQuery& listing = module->qryEvidenceListingRpt();
        listing.open();
        ListingRows rows(listing);
        const reports::ReportLayout layout = reports::evidenceListingLayout(criteria, QStringLiteral("Printed by: JOHN DOE 3/5/2026 2:07 PM"));
        const QString path = folder.filePath(QStringLiteral("listing.pdf"));
        const reports::RenderResult result = reports::renderToPdf(layout, rows, path);
        EXPECT_TRUE(result.problems.isEmpty()) << result.problems.join(QLatin1Char('\n')).toStdString();
        if (expectedPages)
            *expectedPages = reports::ReportRenderer(layout).countPages(rows);
        listing.close();
        return path;
    }

    QTemporaryDir folder;
};

// Looks for each piece after the end of the one before, so the text must hold them in this order,
// though other text may lie between them.
void expectInOrder(const QString& text, const QStringList& expected)
{
    qsizetype at = 0;
    for (const QString& piece : expected) {
        const qsizetype found = text.indexOf(piece, at);
        ASSERT_GE(found, 0) << "'" << piece.toStdString() << "' missing after position " << at << " in\n" << text.toStdString();
        at = found + piece.size();
    }
}

TEST_P(ListingPdf, PrintsEveryItemWithItsBarcodeAndTheCount)
{
    ListingOptions o;
    o.includeArchived = true;
    listing::prepare(*module, o);
    const QString pdf = print(listing::criteriaLines(o));
    EXPECT_EQ(PdfTools::pageCount(pdf), 1);
    const QString text = PdfTools::text(pdf);
    // Line by line as the page reads: each item's top line, its model, its property number under the
    // barcode, then its offense.
    expectInOrder(text, {"Evidence Listing", "All Locations", "All Property Types", "All Property (Including Archived)",
                         "Evidence Number:", "Reason Not In Custody:", "Location Description:", "Archived:",
                         "BICYCLE", "ACME", "SN1", "M-1", number(3), "SO26OFF000001", "13A ASSAULT",
                         "MAIN/A1", "BICYCLE", "TO LAB", number(1),
                         "MAIN/A1", number(4), "SO26OFF000003",
                         "ANNEX/B2/SHELF 3", "RADIO", "UNKNOWN EVENT", number(2), "SO26OFF000002", "23C SHOPLIFTING",
                         "Printed by: JOHN DOE", "Number of Items: 4"});
    // Barcodes are compared in number order, not in the print order 3, 1, 4, 2.
    EXPECT_EQ(PdfTools::barcodes(pdf), (QStringList{number(1), number(2), number(3), number(4)}));
}

TEST_P(ListingPdf, LongListingsCountEveryItemOnEveryPage)
{
    // Thirty more SO items plus the room's unarchived 1, 2 and 4 make 33, enough to need more than
    // one page.
    for (int i = 10; i < 40; ++i)
        data->addItem(number(i));
    ListingOptions o;
    listing::prepare(*module, o);
    int expectedPages = 0;
    const QString pdf = print(listing::criteriaLines(o), &expectedPages);
    const int pages = PdfTools::pageCount(pdf);
    EXPECT_GT(pages, 1);
    EXPECT_EQ(pages, expectedPages);
    const QString text = PdfTools::text(pdf);
    EXPECT_EQ(text.count(QStringLiteral("Evidence Listing")), 1); // the title on the first page only
    // The column headings and the item count repeat on every page, and the count is always the
    // total of 33, not the page's share.
    EXPECT_EQ(text.count(QStringLiteral("Location Description:")), pages);
    EXPECT_EQ(text.count(QStringLiteral("Number of Items:")), pages);
    EXPECT_EQ(text.count(QStringLiteral("Number of Items: 33")), pages) << text.toStdString();
    EXPECT_EQ(PdfTools::barcodes(pdf).size(), 33);
}

INSTANTIATE_TEST_SUITE_P(Engines, ListingPdf, ::testing::ValuesIn(allEngines()), engineParamName);

} // namespace
