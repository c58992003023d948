// The evidence and location labels: their values read from real engines and formatted, and the PDFs
// they print read back from the outside (texts, where they stand, the barcode as a scanner reads it),
// and the Label commands through the print preview.
#include "evidence/EvidenceLabels.h"
#include "db/Error.h"
#include "db/RowReader.h"
#include "evidence/LabelPrinting.h"
#include "reports/LabelLayouts.h"
#include "reports/ReportOutput.h"
#include "tests/evidence/CustodyFixture.h"
#include "tests/reports/PdfTools.h"
#include "tests/search/DateLocaleScope.h"
#include "tests/support/ScriptedPrompter.h"

#include <QImage>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <iostream>

using namespace ek;
using namespace ek::test;
using ek::reports::test::PdfTools;

namespace {

namespace evcol = reports::evidencelabel;
namespace loccol = reports::locationlabel;

// Checks the label feature from three sides: the pure formatting helpers for drug text and dates,
// the rows that labels::evidenceLabelRows and labels::locationLabelRows read from each database
// engine, and the PDFs rendered from those rows, read back with external PDF tools for text, word
// positions, barcodes and bar width. LabelsTest seeds one fully filled item in SetUp, and each
// test adds its own items or locations before building rows. Rows are always rendered into the
// fixture's temporary folder before needTools runs, so render-side checks still run when the PDF
// tools are absent and only the read-back part is skipped. LabelCommandsTest swaps the preview
// runner for a recorder so the print commands can be driven without a visible dialog.
const QLocale us(QLocale::English, QLocale::UnitedStates);
const QLocale german(QLocale::German, QLocale::Germany);

// Converts millimetres, in which the layouts are given, to PDF points (72 per inch, 25.4 mm per
// inch). For example, the 5.08 mm margin gives 5.08 * 72 / 25.4 = 14.4 pt.
double mmToPt(double mm)
{
    return mm * 72.0 / 25.4;
}

// ---------------------------------------------------------------------------------------------------
// The drug text, as a table.

struct DrugCase
{
    // Used both as the readable case name and as the gtest name suffix, so each must be unique and
    // made only of letters, digits and underscores.
    const char* name;
    const char* type;
    // A QVariant holding a null double (typed but empty) is distinct from a default, invalid
    // QVariant; the cases use both to show that neither adds a quantity.
    QVariant quantity;
    const char* measurement;
    // The workstation locale that decides the decimal separator, for example "2,5" under German.
    QLocale locale;
    const char* expected;
};

// gtest picks up this overload so a failing case prints its name instead of a byte dump of the
// struct.
void PrintTo(const DrugCase& c, std::ostream* os)
{
    *os << c.name;
}

class DrugTextTest : public testing::TestWithParam<DrugCase>
{
};

// Across the cases, a quantity is appended as " / <number> <measurement>" only when it is present
// and positive. Zero, null and negative quantities leave just the drug type, and the number is
// written without thousands groups.
TEST_P(DrugTextTest, QuantityOnlyWhenThereIsOne)
{
    const DrugCase& c = GetParam();
    EXPECT_EQ(
        labels::drugText(QString::fromUtf8(c.type), c.quantity, QString::fromUtf8(c.measurement), c.locale),
        QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DrugTextTest,
    testing::Values(DrugCase{"ZeroQuantity", "COCAINE", 0.0, "GR", us, "COCAINE"},
                    DrugCase{"MissingQuantity", "COCAINE", QVariant(QMetaType(QMetaType::Double)), "GR", us,
                             "COCAINE"},
                    DrugCase{"NegativeQuantity", "COCAINE", -2.0, "GR", us, "COCAINE"},
                    DrugCase{"NoDrugAtAll", "", QVariant(), "", us, ""},
                    DrugCase{"TwoDecimals", "COCAINE", 1.25, "GR", us, "COCAINE / 1.25 GR"},
                    DrugCase{"OneDecimal", "Cocaine", 2.5, "grams", us, "Cocaine / 2.5 grams"},
                    DrugCase{"WholeNumber", "MARIJUANA", 3.0, "OZ", us, "MARIJUANA / 3 OZ"},
                    // The shortest decimal that reads back as the stored number, not 0.10000000000000001.
                    DrugCase{"ShortestDecimal", "HEROIN", 0.1, "GR", us, "HEROIN / 0.1 GR"},
                    DrugCase{"NoThousandsGroups", "MARIJUANA", 1200.5, "GR", us, "MARIJUANA / 1200.5 GR"},
                    DrugCase{"WorkstationDecimalComma", "Kokain", 2.5, "g", german, "Kokain / 2,5 g"}),
    [](const testing::TestParamInfo<DrugCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------------
// Dates: m/d/yyyy whatever the workstation's order, with its separator.

TEST(LabelDateTest, MonthDayFourDigitYearWithTheWorkstationsSeparator)
{
    // Each case pairs a locale and a moment with the expected text. The time of day never appears,
    // and the year is always four digits, so year 987 becomes "0987". An invalid QDateTime gives
    // an empty string.
    const struct
    {
        QLocale locale;
        QDateTime moment;
        const char* expected;
    } cases[] = {
        {us, QDateTime(QDate(2026, 3, 4), QTime(10, 15)), "3/4/2026"},
        {us, QDateTime(QDate(2026, 12, 25), QTime(0, 0)), "12/25/2026"},
        {us, QDateTime(QDate(987, 1, 9), QTime(0, 0)), "1/9/0987"},
        {german, QDateTime(QDate(2026, 3, 4), QTime(23, 59)), "3.4.2026"},
        {QLocale(QLocale::Swedish, QLocale::Sweden), QDateTime(QDate(2026, 3, 4), QTime(0, 0)), "3-4-2026"},
        {us, QDateTime(), ""},
    };
    // SCOPED_TRACE tags any failure with the expected text, so the failing case can be told apart
    // in the loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(labels::labelDate(c.moment, c.locale), QString::fromLatin1(c.expected));
    }
}

TEST(LabelDateTest, SeparatorOfTheShortDateFormat)
{
    // The separator is taken from the locale's short date format, while the order stays month/day
    // regardless.
    EXPECT_EQ(labels::dateSeparator(us), QStringLiteral("/"));
    EXPECT_EQ(labels::dateSeparator(german), QStringLiteral("."));
    // Quoted literal text of a format is not a separator.
    EXPECT_EQ(labels::dateSeparator(QLocale(QLocale::Japanese, QLocale::Japan)), QStringLiteral("/"));
}

// ---------------------------------------------------------------------------------------------------
// Labels from the database.

const QString fullItem = QStringLiteral("SO26EVP000001");

// Fixture run once per database engine, from CustodyEngineTest. Each test gets a fresh temporary
// folder for its PDFs and the fixed item fullItem, whose article type resolves through the Cfg
// table.
class LabelsTest : public CustodyEngineTest
{
  protected:
    void SetUp() override
    {
        // The base class may skip the test, for example for an engine that is not available.
        // Returning then keeps the setup from touching a database that was never opened.
        CustodyEngineTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(m_dir.isValid());
        // To look at the labels: EK_KEEP_REPORTS=1 keeps the folder and prints where it is.
        if (qEnvironmentVariableIsSet("EK_KEEP_REPORTS")) {
            // With auto-remove off, the folder and the PDFs in it outlive the test so they can be
            // opened by hand.
            m_dir.setAutoRemove(false);
            std::cout << "PDFs in " << m_dir.path().toStdString() << std::endl;
        }
        // The item below refers to PT1 through FK_PropertyType. The label is expected to show its
        // description upper-cased as "BICYCLE".
        data->dbs.connect(QStringLiteral("Cfg"))
            ->exec(QStringLiteral(
                "INSERT INTO CfgPropertyType (UniqueKey, Description) VALUES ('PT1', 'Bicycle')"));
        // The fixed item fills every text and date column except the drug columns. Most layout and
        // text tests read their expected values from it.
        addItem({{"EVPNO", fullItem},
                 {"OFFENSENO", "SO26OFF000123"},
                 {"EXHIBITNO", "7"},
                 {"PT", "PT1"},
                 {"BRAND", "TREK"},
                 {"SERNO", "SN-4411"},
                 {"MODELNO", "FX3"},
                 {"OAN", "OAN77"},
                 {"DESCRIPT", "RED BICYCLE WITH A BENT FRONT WHEEL AND A BASKET"},
                 {"OFFREPNO", "12"},
                 {"OFFREPNAME", "SMITH, JOHN"},
                 {"ENTERD", QDateTime(QDate(2026, 3, 4), QTime(10, 15))},
                 {"RECOVERED", QDateTime(QDate(2026, 11, 9), QTime(0, 0))}});
        createModule();
    }

    // An item with the given values; the rest stays empty. EVIDENCE is set unless given.
    void addItem(const QVariantMap& given)
    {
        // Every column the INSERT binds. Any column the caller does not give is bound as a null
        // string, so the statement always receives all its parameters.
        static const char* const columns[] = {"EVPNO",       "OFFENSENO", "EXHIBITNO", "PT",       "BRAND",
                                              "SERNO",       "MODELNO",   "OAN",       "DESCRIPT", "OFFREPNO",
                                              "OFFREPNAME",  "ENTERD",    "RECOVERED", "DRUGTYPE", "DRUGQTY",
                                              "DRUGMEASURE", "EVIDENCE"};
        QVariantMap values;
        for (const char* c : columns) {
            const QString name = QString::fromLatin1(c);
            QVariant v = given.value(name);
            // Dates are converted with the fixture's toStoredForm before binding, presumably so
            // each engine stores them in the form the label code reads back.
            if (v.typeId() == QMetaType::QDateTime)
                v = toStoredForm(v);
            // A given value that is valid but null, such as a null double, is kept as given. Only
            // absent values become null strings.
            values.insert(name, v.isValid() ? v : QVariant(QMetaType(QMetaType::QString)));
        }
        // EVIDENCE defaults to 1, which the kind test shows prints as "EVIDENCE". Passing 0 gives
        // "FOUND PROPERTY".
        if (!given.contains(QStringLiteral("EVIDENCE")))
            values.insert(QStringLiteral("EVIDENCE"), 1);
        // This overrides the null string put there by the loop, so an absent quantity is bound as
        // a typed null double for the numeric DrugQuantity column.
        if (!given.contains(QStringLiteral("DRUGQTY")))
            values.insert(QStringLiteral("DRUGQTY"), QVariant(QMetaType(QMetaType::Double)));
        // Each row gets a new unique key, so a test can add several items without the keys
        // clashing.
        values.insert(QStringLiteral("K"), newUniqueKey());
        data->evidence().exec(
            QStringLiteral("INSERT INTO EVP_PRP (UNIQUEKEY, EVPNO, OFFENSENO, EXHIBITNO, FK_PropertyType, BRAND, "
                           "SERNO, MODELNO, OAN, DESCRIPT, OFFREPNO, OFFREPNAME, ENTERD, RECOVERED, DrugType, "
                           "DrugQuantity, DrugMeasurement, EVIDENCE, CUSTODY, ARCHIVE, PreventArchive) "
                           "VALUES (:K, :EVPNO, :OFFENSENO, :EXHIBITNO, :PT, :BRAND, :SERNO, :MODELNO, :OAN, "
                           ":DESCRIPT, :OFFREPNO, :OFFREPNAME, :ENTERD, :RECOVERED, :DRUGTYPE, :DRUGQTY, "
                           ":DRUGMEASURE, :EVIDENCE, 0, 0, 0)"),
            values);
    }

    // Adds a storage location with only building and room set. The sub-location columns are left
    // to the table's defaults or to a later UPDATE.
    void addLocation(qint64 locNo, const QString& building, const QString& room)
    {
        data->evidence().exec(
            QStringLiteral("INSERT INTO EVP_LOC (UNIQUEKEY, LOCNO, BUILDING, ROOM) VALUES (:K, :L, :B, :R)"),
            {{"K", newUniqueKey()}, {"L", locNo}, {"B", building}, {"R", room}});
    }

    // Renders the rows with the given layout into the temporary folder and returns the path even
    // if rendering reported problems. When requested, the render result (page count and problem
    // list) is copied out for the caller to check.
    QString pdf(const reports::ReportLayout& layout, reports::ReportRows& rows, const QString& name,
                reports::RenderResult* result = nullptr)
    {
        const QString path = m_dir.filePath(name);
        const reports::RenderResult rendered = reports::renderToPdf(layout, rows, path);
        if (result)
            *result = rendered;
        return path;
    }

    // Skips the rest of a test that reads PDFs from the outside when the tools are not installed.
    void needTools()
    {
        // Any missing tool names are reported in the skip message. GTEST_SKIP only leaves this
        // helper, so every caller checks IsSkipped right after calling it.
        const QString missing = PdfTools::missingTools();
        if (!missing.isEmpty())
            GTEST_SKIP() << "not installed: " << missing.toStdString();
    }

    // Reads a column from the first row. The rows are rewound first, so repeated calls on the same
    // rows all see that row. An empty result is recorded as a failure, but the value is still
    // read.
    static QString value(reports::ReportRows& rows, const QString& column)
    {
        rows.rewind();
        EXPECT_TRUE(rows.next());
        return rows.value(column).toString();
    }

    // Returns the first word whose text matches exactly, as the PDF tools split the page into
    // words. When none matches it records a failure and returns null, so callers guard before
    // using the pointer.
    static const PdfTools::Word* findWord(const QVector<PdfTools::Word>& words, const QString& text)
    {
        for (const PdfTools::Word& w : words)
            if (w.text == text)
                return &w;
        ADD_FAILURE() << "no word " << text.toStdString();
        return nullptr;
    }

    // The texts appear in this order, reading the page line by line.
    static void expectInOrder(const QString& text, const QStringList& expected)
    {
        // Each search starts just after the previous match. A missing piece records a failure
        // without moving the start, so the pieces after it are still checked. For example, with "A
        // B C" and pieces {"A","X","C"}, only "X" fails.
        qsizetype from = 0;
        for (const QString& piece : expected) {
            const qsizetype at = text.indexOf(piece, from);
            EXPECT_GE(at, 0) << "\"" << piece.toStdString() << "\" missing after position " << from << " in\n"
                             << text.toStdString();
            if (at >= 0)
                from = at + piece.size();
        }
    }

    // The narrowest black bar across the middle of the barcode, as printed at 1000 dpi.
    double narrowestBarMm(const QString& file) const
    {
        const QString prefix = m_dir.filePath(QStringLiteral("bars"));
        // pdftoppm renders the first page as a grayscale PNG at 1000 dpi. With -singlefile it
        // writes exactly prefix + ".png". Returning -1 when the tool fails makes the caller's
        // EXPECT_NEAR fail.
        if (QProcess::execute(QStringLiteral("pdftoppm"),
                              {QStringLiteral("-r"), QStringLiteral("1000"), QStringLiteral("-gray"),
                               QStringLiteral("-png"), QStringLiteral("-singlefile"), file, prefix}) != 0)
            return -1;
        const QImage page(prefix + QStringLiteral(".png"));
        const double dotsPerMm = 1000 / 25.4;
        // The scanned row lies 5.4 mm below the 5.08 mm margin: 10.48 mm * (1000 / 25.4) dots per
        // mm ≈ 412.6, truncated to pixel row 412.
        const int y = int((5.08 + 5.4) * dotsPerMm);
        int narrowest = page.width();
        int run = 0;
        for (int x = 0; x < page.width(); ++x) {
            // A pixel darker than mid-gray counts as bar. A run is measured only when a light
            // pixel closes it, so a dark run touching the right edge is ignored. If the row holds
            // no closed run at all, the result is the page width.
            if (qGray(page.pixel(x, y)) < 128) {
                ++run;
            } else if (run > 0) {
                narrowest = std::min(narrowest, run);
                run = 0;
            }
        }
        // Converts dots back to millimetres. For example, a 10-dot bar gives 10 / 39.37 ≈ 0.254
        // mm.
        return narrowest / dotsPerMm;
    }

    // Created per test and, unless EK_KEEP_REPORTS is set, removed with it, taking every rendered
    // PDF and PNG along.
    QTemporaryDir m_dir;
};

TEST_P(LabelsTest, EvidenceLabelPrintsEveryValueWhereItsTableSays)
{
    // Sets the workstation date locale for this scope, so the dates come out as "3/4/2026" and
    // "11/9/2026" with slashes.
    const DateLocaleScope dates(us);
    reports::VectorRows rows = labels::evidenceLabelRows(*module, fullItem);
    reports::RenderResult result;
    const QString file = pdf(reports::evidenceLabelLayout(), rows, QStringLiteral("label.pdf"), &result);
    // These render-side checks come before needTools, so they still run on machines without the
    // PDF tools.
    EXPECT_EQ(result.pageCount, 1);
    EXPECT_TRUE(result.problems.isEmpty());
    needTools();
    if (IsSkipped())
        return;
    EXPECT_EQ(PdfTools::pageCount(file), 1);
    // The scanned barcode must match the stored number exactly, which also rules out a second
    // barcode on the page.
    EXPECT_EQ(PdfTools::barcodes(file), QStringList{fullItem})
        << "the number as stored, and no other barcode";
    expectInOrder(PdfTools::text(file), {"EVIDENCE",
                                         "Entered:",
                                         "3/4/2026",
                                         fullItem,
                                         "Recovered:",
                                         "11/9/2026",
                                         "Offense #:",
                                         "SO26OFF000123",
                                         "Exhibit #:",
                                         "7",
                                         "Article Type:",
                                         "BICYCLE",
                                         "Brand:",
                                         "TREK",
                                         "Serial #:",
                                         "SN-4411",
                                         "Model:",
                                         "FX3",
                                         "OAN #:",
                                         "OAN77",
                                         "Description:",
                                         "RED BICYCLE WITH A BENT FRONT",
                                         "Drug Type/Qty:",
                                         "Officer:",
                                         "12",
                                         "SMITH, JOHN",
                                         "Officer Initials:"});

    const QVector<PdfTools::Word> words = PdfTools::words(file);
    // The page margin in millimetres. The layout coordinates below are measured from the content
    // area, so every expected position adds it.
    const double margin = 5.08;
    // Right-aligned: the kind, both dates and their captions.
    for (const auto& [text, rightMm] :
         std::initializer_list<std::pair<const char*, double>>{{"EVIDENCE", 67.9 + 23.9},
                                                               {"3/4/2026", 75.4 + 16.4},
                                                               {"11/9/2026", 75.4 + 16.4},
                                                               {"Entered:", 63.5 + 11.6},
                                                               {"Recovered:", 59.8 + 15.3}}) {
        SCOPED_TRACE(text);
        if (const PdfTools::Word* w = findWord(words, QString::fromLatin1(text))) {
            // Each expected right edge is the element's left position plus its width, in mm from
            // the content area, converted to points. The 2 pt tolerance absorbs font side
            // bearings.
            EXPECT_NEAR(w->boxPt.right(), mmToPt(margin + rightMm), 2.0);
        }
    }
    // Left-aligned values start at their column.
    for (const auto& [text, leftMm] :
         std::initializer_list<std::pair<const char*, double>>{{"BICYCLE", 18.8},
                                                               {"TREK", 9.5},
                                                               {"SN-4411", 51.9},
                                                               {"FX3", 9.8},
                                                               {"OAN77", 51.9},
                                                               {"RED", 18.0},
                                                               {"SMITH,", 27.5}}) {
        SCOPED_TRACE(text);
        if (const PdfTools::Word* w = findWord(words, QString::fromLatin1(text))) {
            EXPECT_NEAR(w->boxPt.left(), mmToPt(margin + leftMm), 2.0);
        }
    }
    // The number in 14 points just below the barcode, the offense number in 26 points; captions in 8.
    const PdfTools::Word* number = findWord(words, fullItem);
    const PdfTools::Word* offense = findWord(words, QStringLiteral("SO26OFF000123"));
    const PdfTools::Word* brand = findWord(words, QStringLiteral("Brand:"));
    ASSERT_TRUE(number && offense && brand);
    // The number must start no higher than 10.8 mm into the content area (with 1 pt of slack) and
    // end above 16.7 mm, that is, below the barcode and not overlapping what follows.
    EXPECT_GE(number->boxPt.top(), mmToPt(margin + 10.8) - 1);
    EXPECT_LT(number->boxPt.bottom(), mmToPt(margin + 16.7));
    // Word box heights scale with point size, so the ratio to an 8 pt caption stands in for the
    // font size. For the number that is 14 / 8 = 1.75 ± 0.15.
    EXPECT_NEAR(number->boxPt.height() / brand->boxPt.height(), 14.0 / 8, 0.15);
    EXPECT_NEAR(offense->boxPt.height() / brand->boxPt.height(), 26.0 / 8, 0.25);
}

// Nothing is cut off: every word of every text lies within its element's box, on the page as printed
// (the renderer clips a text at its box).
TEST_P(LabelsTest, EveryTextPrintsWholeWithinItsBox)
{
    const DateLocaleScope dates(us);
    // Numbers of the longest form, with a four-letter agency prefix.
    const QString longNumber = QStringLiteral("ABCD26EVP000013");
    // EVIDENCE 0, a drug text, late dates and the longest number and offense forms push every text
    // toward its widest printed form.
    addItem({{"EVPNO", longNumber},
             {"EVIDENCE", 0},
             {"DRUGTYPE", "COCAINE"},
             {"DRUGQTY", 12.75},
             {"DRUGMEASURE", "GRAMS"},
             {"OFFENSENO", "ABCD26OFF000456"},
             {"ENTERD", QDateTime(QDate(2026, 12, 28), QTime(9, 0))},
             {"RECOVERED", QDateTime(QDate(2026, 12, 27), QTime(0, 0))}});
    addLocation(42, QStringLiteral("HEADQUARTERS"), QStringLiteral("EVIDENCE ROOM"));
    // Fills all three sub-locations so the location label has no empty text to skip.
    data->evidence().exec(QStringLiteral(
        "UPDATE EVP_LOC SET SUBLOC1 = 'SHELF 12', SUBLOC2 = 'BIN 4', SUBLOC3 = 'TOP' WHERE LOCNO = 42"));

    const struct
    {
        const char* name;
        reports::ReportLayout layout;
        reports::VectorRows rows;
        QString barcode;
    } labelsToCheck[] = {
        {"full.pdf", reports::evidenceLabelLayout(), labels::evidenceLabelRows(*module, fullItem), fullItem},
        {"found.pdf", reports::evidenceLabelLayout(), labels::evidenceLabelRows(*module, longNumber),
         longNumber},
        {"location.pdf", reports::locationLabelLayout(), labels::locationLabelRows(*module, 42),
         QStringLiteral("LOCNO0000000042")},
    };
    needTools();
    if (IsSkipped())
        return;
    // Taken by value, so rewinding and reading the rows here changes only this copy of the case.
    for (auto label : labelsToCheck) {
        SCOPED_TRACE(label.name);
        const QString file = pdf(label.layout, label.rows, QString::fromLatin1(label.name));
        EXPECT_EQ(PdfTools::barcodes(file), QStringList{label.barcode});
        const QVector<PdfTools::Word> words = PdfTools::words(file);
        // Element rectangles are relative to the content area. Translating by its top-left corner
        // gives page millimetres, which are then converted to points to compare with the words the
        // tools report.
        const QRectF content = label.layout.contentMm();
        label.rows.rewind();
        ASSERT_TRUE(label.rows.next());
        for (const reports::ReportElement& e : label.layout.bands.at(reports::BandKind::Detail).elements) {
            if (e.kind != reports::ReportElement::Kind::Text)
                continue;
            // Column-bound texts take their value from the first row, and static texts use the
            // element's own text.
            const QString text =
                e.binding == reports::Binding::Column ? label.rows.value(e.column).toString() : e.text;
            const QRectF boxMm = e.rectMm.translated(content.topLeft());
            const QRectF boxPt(mmToPt(boxMm.left()), mmToPt(boxMm.top()), mmToPt(boxMm.width()),
                               mmToPt(boxMm.height()));
            for (const QString& word :
                 text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
                // A word passes if any occurrence of it lies inside the element's box grown by 0.5
                // pt on each side. A repeated word elsewhere on the page can therefore satisfy the
                // check.
                const bool inside = std::any_of(words.begin(), words.end(), [&](const PdfTools::Word& w) {
                    return w.text == word && boxPt.adjusted(-0.5, -0.5, 0.5, 0.5).contains(w.boxPt);
                });
                EXPECT_TRUE(inside) << "\"" << word.toStdString() << "\" of \"" << text.toStdString()
                                    << "\" is cut off";
            }
        }
    }
}

// Bars of the width the scanners are set up for, also for the longest numbers, which are wider than
// the usual barcode box: the symbol grows instead of being squeezed.
TEST_P(LabelsTest, BarcodesKeepTheirNarrowestBar)
{
    const QString longNumber = QStringLiteral("ABCD26EVP000014");
    addItem({{"EVPNO", longNumber}});
    // A location number well above the one used elsewhere, giving a location barcode with more
    // significant digits than 42 does.
    addLocation(4200000042, QStringLiteral("HQ"), QStringLiteral("VAULT"));
    reports::VectorRows item = labels::evidenceLabelRows(*module, longNumber);
    reports::VectorRows location = labels::locationLabelRows(*module, 4200000042);
    const QString itemFile = pdf(reports::evidenceLabelLayout(), item, QStringLiteral("long.pdf"));
    const QString locationFile =
        pdf(reports::locationLabelLayout(), location, QStringLiteral("location.pdf"));
    needTools();
    if (IsSkipped())
        return;
    for (const QString& file : {itemFile, locationFile}) {
        SCOPED_TRACE(file.toStdString());
        // Every bar must come out 0.254 mm wide within 0.03 mm, for both labels. A barcode
        // squeezed into its box would print narrower bars and fail.
        EXPECT_NEAR(narrowestBarMm(file), 0.254, 0.03);
    }
}

// The description wraps at word boundaries within its box and keeps the line breaks typed into it,
// empty lines too.
TEST_P(LabelsTest, DescriptionWrapsAndKeepsItsLines)
{
    reports::VectorRows described = labels::evidenceLabelRows(*module, fullItem);
    const QString wrappedFile = pdf(reports::evidenceLabelLayout(), described, QStringLiteral("wrapped.pdf"));
    // A description that starts with a line break. The row value must keep that leading newline
    // unchanged.
    addItem({{"EVPNO", "SO26EVP000002"}, {"DESCRIPT", "\nSEALED BAG"}});
    reports::VectorRows rows = labels::evidenceLabelRows(*module, QStringLiteral("SO26EVP000002"));
    EXPECT_EQ(value(rows, evcol::descript), QStringLiteral("\nSEALED BAG"));
    const QString emptyLineFile =
        pdf(reports::evidenceLabelLayout(), rows, QStringLiteral("description.pdf"));
    needTools();
    if (IsSkipped())
        return;

    const QVector<PdfTools::Word> full = PdfTools::words(wrappedFile);
    const PdfTools::Word* caption = findWord(full, QStringLiteral("Description:"));
    const PdfTools::Word* first = findWord(full, QStringLiteral("RED"));
    const PdfTools::Word* wrapped = findWord(full, QStringLiteral("BASKET"));
    ASSERT_TRUE(caption && first && wrapped);
    // The description's first line sits level with its caption, within 1.5 pt.
    EXPECT_NEAR(first->boxPt.top(), caption->boxPt.top(), 1.5);
    const double lineStep = wrapped->boxPt.top() - first->boxPt.top();
    // One line step is the vertical distance from "RED" to "BASKET". It must be at least about one
    // word height, which shows that "BASKET" went to a later line rather than overlapping the
    // first.
    EXPECT_GT(lineStep, first->boxPt.height() - 1) << "the long description goes on on its second line";
    // The wrapped line starts at the same left edge as the first line.
    EXPECT_NEAR(wrapped->boxPt.left(), first->boxPt.left(), 0.5);

    const QVector<PdfTools::Word> words = PdfTools::words(emptyLineFile);
    const PdfTools::Word* sealed = findWord(words, QStringLiteral("SEALED"));
    ASSERT_TRUE(sealed);
    // Both PDFs use the same layout, so positions compare across files. "SEALED" lands one line
    // step below where "RED" started, which shows the empty first line still took up its line.
    EXPECT_NEAR(sealed->boxPt.top(), first->boxPt.top() + lineStep, 1.0) << "below the empty first line";
}

// Evidence or found property, and the drug text, as the rows read them from the item.
TEST_P(LabelsTest, KindAndDrugTextFollowTheItem)
{
    const DateLocaleScope dates(us);
    const struct
    {
        const char* evpNo;
        int evidence;
        const char* drugType;
        QVariant quantity;
        const char* measurement;
        const char* kind;
        const char* drugText;
    } cases[] = {
        {"SO26EVP000010", 1, "COCAINE", 0.0, "GR", "EVIDENCE", "COCAINE"},
        {"SO26EVP000011", 0, "COCAINE", QVariant(), "GR", "FOUND PROPERTY", "COCAINE"},
        {"SO26EVP000012", 1, "COCAINE", 1.25, "GR", "EVIDENCE", "COCAINE / 1.25 GR"},
        {"SO26EVP000013", 0, "Cocaine", 2.5, "grams", "FOUND PROPERTY", "Cocaine / 2.5 grams"},
        {"SO26EVP000014", 1, "", QVariant(), "", "EVIDENCE", ""},
    };
    // All items are inserted before any is read, so each lookup has to pick its own item out of
    // several.
    for (const auto& c : cases) {
        QVariantMap item{{"EVPNO", c.evpNo},
                         {"EVIDENCE", c.evidence},
                         {"DRUGTYPE", c.drugType},
                         {"DRUGMEASURE", c.measurement}};
        // An invalid quantity is left out of the map, so addItem binds its typed null double.
        if (c.quantity.isValid())
            item.insert(QStringLiteral("DRUGQTY"), c.quantity);
        addItem(item);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.evpNo);
        reports::VectorRows rows = labels::evidenceLabelRows(*module, QString::fromLatin1(c.evpNo));
        EXPECT_EQ(value(rows, evcol::kind), QString::fromLatin1(c.kind));
        EXPECT_EQ(value(rows, evcol::drugText), QString::fromLatin1(c.drugText));
    }

    // Top right, in print.
    reports::VectorRows found = labels::evidenceLabelRows(*module, QStringLiteral("SO26EVP000013"));
    const QString file = pdf(reports::evidenceLabelLayout(), found, QStringLiteral("found.pdf"));
    needTools();
    if (IsSkipped())
        return;
    const QVector<PdfTools::Word> words = PdfTools::words(file);
    const PdfTools::Word* property = findWord(words, QStringLiteral("PROPERTY"));
    ASSERT_TRUE(property);
    // "FOUND PROPERTY" is right-aligned to the same edge as "EVIDENCE" in the first label test,
    // and near the top of the content area.
    EXPECT_NEAR(property->boxPt.right(), mmToPt(5.08 + 67.9 + 23.9), 2.0);
    EXPECT_LT(property->boxPt.top(), mmToPt(5.08 + 4.3));
    expectInOrder(PdfTools::text(file), {"FOUND PROPERTY", "Drug Type/Qty:", "Cocaine / 2.5 grams"});
}

TEST_P(LabelsTest, DatesFollowTheWorkstationsSeparator)
{
    {
        // The inner block limits the German scope, so the US scope below takes effect only after
        // the German one has ended.
        const DateLocaleScope dates(german);
        reports::VectorRows rows = labels::evidenceLabelRows(*module, fullItem);
        EXPECT_EQ(value(rows, evcol::entered), QStringLiteral("3.4.2026"))
            << "month first, whatever the workstation's order";
        EXPECT_EQ(value(rows, evcol::recovered), QStringLiteral("11.9.2026"));
    }
    addItem({{"EVPNO", "SO26EVP000003"}});
    const DateLocaleScope dates(us);
    // An item added with no dates. Null ENTERD and RECOVERED give empty strings rather than an
    // error.
    reports::VectorRows undated = labels::evidenceLabelRows(*module, QStringLiteral("SO26EVP000003"));
    EXPECT_EQ(value(undated, evcol::entered), QString());
    EXPECT_EQ(value(undated, evcol::recovered), QString());
}

// Property numbers are looked up without regard to letter case, as everywhere; the label carries the
// number as stored. A number that names no item is refused by name, whatever it holds.
TEST_P(LabelsTest, ItemIsFoundByItsNumberOrRefusedByName)
{
    // A lower-case number still finds the item, and the row carries the number as stored, in upper
    // case.
    reports::VectorRows rows = labels::evidenceLabelRows(*module, QStringLiteral("so26evp000001"));
    EXPECT_EQ(value(rows, evcol::evpNo), fullItem);
    EXPECT_EQ(value(rows, evcol::article), QStringLiteral("BICYCLE"));

    // The unknown numbers include a LIKE wildcard and quote-bearing text. Each must be treated as
    // a literal number, matching nothing.
    for (const QString& unknown :
         {QStringLiteral("SO26EVP999999"), QStringLiteral("SO26EVP00000%"), QStringLiteral("' OR 1=1 --"),
          QStringLiteral("SO26EVP000001' OR 'a'='a")}) {
        SCOPED_TRACE(unknown.toStdString());
        try {
            labels::evidenceLabelRows(*module, unknown);
            ADD_FAILURE() << "no error";
        } catch (const DbError& e) {
            ADD_FAILURE() << "a database error: " << e.what();
        } catch (const Error& e) {
            // The refusal message repeats the number exactly as given.
            EXPECT_EQ(e.message(),
                      QStringLiteral("There is no item with the property number %1.").arg(unknown));
        }
    }
}

// A number the barcode cannot carry (a character outside Latin-1) still prints as text; the barcode is
// left out and named.
TEST_P(LabelsTest, NumberTheBarcodeCannotCarryIsNamed)
{
    // The euro sign lies outside Latin-1, so this number cannot go into the barcode.
    const QString odd = QStringLiteral("SO26EVP\u20AC00002");
    addItem({{"EVPNO", odd}});
    reports::VectorRows rows = labels::evidenceLabelRows(*module, odd);
    reports::RenderResult result;
    const QString file = pdf(reports::evidenceLabelLayout(), rows, QStringLiteral("odd.pdf"), &result);
    EXPECT_EQ(result.pageCount, 1);
    // The render still yields its single page, with exactly one problem reported, and that problem
    // names the number.
    ASSERT_EQ(result.problems.size(), 1);
    EXPECT_TRUE(result.problems.front().contains(odd)) << result.problems.front().toStdString();
    needTools();
    if (IsSkipped())
        return;
    EXPECT_TRUE(PdfTools::barcodes(file).isEmpty());
    EXPECT_TRUE(PdfTools::text(file).contains(odd));
}

TEST_P(LabelsTest, LocationLabelCarriesTheLocationBarcode)
{
    addLocation(42, QStringLiteral("HQ"), QStringLiteral("EVIDENCE ROOM"));
    reports::VectorRows rows = labels::locationLabelRows(*module, 42);
    // The barcode text is "LOCNO" followed by the location number padded with zeros. For 42 that
    // is "LOCNO0000000042".
    EXPECT_EQ(value(rows, loccol::barcode), QStringLiteral("LOCNO0000000042"));
    reports::RenderResult result;
    const QString file = pdf(reports::locationLabelLayout(), rows, QStringLiteral("location.pdf"), &result);
    EXPECT_EQ(result.pageCount, 1);
    EXPECT_TRUE(result.problems.isEmpty());
    needTools();
    if (IsSkipped())
        return;
    EXPECT_EQ(PdfTools::pageCount(file), 1);
    EXPECT_EQ(PdfTools::barcodes(file), QStringList{QStringLiteral("LOCNO0000000042")});
    expectInOrder(PdfTools::text(file), {"STORAGE LOCATION", "LOCNO0000000042", "Building:", "HQ",
                                         "Room:", "EVIDENCE ROOM", "Subloc1:", "Subloc2:", "Subloc3:"});

    const QVector<PdfTools::Word> words = PdfTools::words(file);
    const PdfTools::Word* title = findWord(words, QStringLiteral("LOCATION"));
    const PdfTools::Word* text = findWord(words, QStringLiteral("LOCNO0000000042"));
    const PdfTools::Word* building = findWord(words, QStringLiteral("HQ"));
    ASSERT_TRUE(title && text && building);
    // The title is right-aligned at 58.8 + 33.0 mm, and the building value starts at 24.1 mm, both
    // measured from the content area.
    EXPECT_NEAR(title->boxPt.right(), mmToPt(5.08 + 58.8 + 33.0), 2.0);
    EXPECT_GE(text->boxPt.top(), mmToPt(5.08 + 10.8));
    EXPECT_NEAR(building->boxPt.left(), mmToPt(5.08 + 24.1), 2.0);
    // Empty sub-locations: their captions, and nothing beside them.
    for (const QString& caption :
         {QStringLiteral("Subloc1:"), QStringLiteral("Subloc2:"), QStringLiteral("Subloc3:")}) {
        SCOPED_TRACE(caption.toStdString());
        const PdfTools::Word* c = findWord(words, caption);
        ASSERT_TRUE(c);
        // No other word may sit within 2 pt of the caption's top. This proves the empty
        // sub-location prints nothing on the caption's line.
        for (const PdfTools::Word& w : words)
            EXPECT_FALSE(&w != c && qAbs(w.boxPt.top() - c->boxPt.top()) < 2)
                << "beside it: " << w.text.toStdString();
    }
}

TEST_P(LabelsTest, LocationThatIsNotThereIsRefused)
{
    try {
        // Location 4242 was never added, so the lookup must fail with the named message.
        labels::locationLabelRows(*module, 4242);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("There is no storage location with the number 4242."));
    }
}

// ---------------------------------------------------------------------------------------------------
// The Label commands through the print preview.

class LabelCommandsTest : public LabelsTest
{
  protected:
    // Clears the runner so later tests do not call a lambda that captured this fixture after it is
    // gone.
    void TearDown() override
    {
        reports::setReportPreviewRunner({});
        LabelsTest::TearDown();
    }

    // Records what the preview showed: its title, its pages and the PDF name it offers.
    void watchPreview()
    {
        // The runner receives the preview dialog instead of it being shown. updatePreview makes
        // the preview widget lay out its pages, so pageCount reflects what would be shown.
        reports::setReportPreviewRunner([this](QPrintPreviewDialog& preview, reports::ReportOutput& output) {
            ++previews;
            title = preview.windowTitle();
            auto* pages = preview.findChild<QPrintPreviewWidget*>();
            ASSERT_NE(pages, nullptr);
            pages->updatePreview();
            pageCount = pages->pageCount();
            // The chooser records the suggested file name and returns an empty name, so saveAsPdf
            // writes no file. The call only captures the suggestion.
            output.setFileNameChooser([this](QWidget*, const QString& suggestion) {
                pdfSuggestion = suggestion;
                return QString();
            });
            output.saveAsPdf();
        });
    }

    // Counts runner calls. Each print command that reaches the preview adds one.
    int previews = 0;
    int pageCount = 0;
    QString title;
    // The file name the save offered, for example "Label SO26EVP000001.pdf".
    QString pdfSuggestion;
};

TEST_P(LabelCommandsTest, EvidenceLabelOpensInThePreview)
{
    watchPreview();
    ScriptedPrompter prompts;
    // A null parent widget is passed, and the command reports true once the preview has run.
    EXPECT_TRUE(printEvidenceLabel(*module, fullItem, nullptr));
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(pageCount, 1);
    EXPECT_EQ(title, QStringLiteral("Evidence Label"));
    EXPECT_EQ(pdfSuggestion, QStringLiteral("Label SO26EVP000001.pdf"));
}

TEST_P(LabelCommandsTest, LocationLabelOpensInThePreview)
{
    addLocation(42, QStringLiteral("HQ"), QStringLiteral("VAULT"));
    watchPreview();
    ScriptedPrompter prompts;
    EXPECT_TRUE(printLocationLabel(*module, 42, nullptr));
    EXPECT_EQ(previews, 1);
    EXPECT_EQ(pageCount, 1);
    EXPECT_EQ(title, QStringLiteral("Location Label"));
    EXPECT_EQ(pdfSuggestion, QStringLiteral("Label LOCNO0000000042.pdf"));
}

TEST_P(LabelCommandsTest, NothingToLabelIsToldAndNoPreviewOpens)
{
    watchPreview();
    ScriptedPrompter prompts;
    // Both errors are expected in order: first the missing item, then the missing location.
    // scriptDone then confirms both were shown.
    prompts.expectError(QStringLiteral("There is no item with the property number SO26EVP999999."))
        .expectError(QStringLiteral("There is no storage location with the number 4242."));
    EXPECT_FALSE(printEvidenceLabel(*module, QStringLiteral("SO26EVP999999"), nullptr));
    EXPECT_FALSE(printLocationLabel(*module, 4242, nullptr));
    EXPECT_TRUE(prompts.scriptDone());
    EXPECT_EQ(previews, 0);
}

// Saved from the preview, the label of a number the barcode cannot carry is written without the
// barcode, and the user is told which one.
TEST_P(LabelCommandsTest, BarcodeLeftOutIsNamedWhenSaved)
{
    const QString odd = QStringLiteral("SO26EVP\u20AC00002");
    addItem({{"EVPNO", odd}});
    const QString target = m_dir.filePath(QStringLiteral("saved.pdf"));
    // This runner saves straight to a file in the temporary folder. The save must still succeed
    // even though the barcode is left out.
    reports::setReportPreviewRunner([&](QPrintPreviewDialog&, reports::ReportOutput& output) {
        output.setFileNameChooser([&](QWidget*, const QString&) { return target; });
        EXPECT_TRUE(output.saveAsPdf());
    });
    ScriptedPrompter prompts;
    // Exactly one warning is expected, and it must name the number whose barcode was left out.
    prompts.expectWarning();
    EXPECT_TRUE(printEvidenceLabel(*module, odd, nullptr));
    EXPECT_TRUE(prompts.scriptDone());
    ASSERT_EQ(prompts.prompts().size(), 1u);
    EXPECT_TRUE(prompts.prompts().front().text.contains(odd)) << prompts.prompts().front().text.toStdString();
    EXPECT_TRUE(QFile::exists(target));
}

// The file name offered keeps to characters every file system takes.
TEST_P(LabelCommandsTest, PdfNameOfAnOddNumberIsASafeFileName)
{
    const QString odd = QStringLiteral("SO26EVP/../1");
    addItem({{"EVPNO", odd}});
    watchPreview();
    ScriptedPrompter prompts;
    EXPECT_TRUE(printEvidenceLabel(*module, odd, nullptr));
    // Each of the four characters in "/../" became an underscore, turning "SO26EVP/../1" into
    // "SO26EVP____1".
    EXPECT_EQ(pdfSuggestion, QStringLiteral("Label SO26EVP____1.pdf"));
}

// Both fixtures run once for every engine in allEngines, with engineParamName giving each instance
// a readable suffix.
INSTANTIATE_TEST_SUITE_P(Engines, LabelsTest, testing::ValuesIn(allEngines()), engineParamName);
INSTANTIATE_TEST_SUITE_P(Engines, LabelCommandsTest, testing::ValuesIn(allEngines()), engineParamName);

} // namespace
