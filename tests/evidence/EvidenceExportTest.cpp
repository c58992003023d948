/*
 * Tests the evidence CSV export: how single values turn into file text, and how exportEvidence
 * writes the rows the evidence list currently shows. The EvidenceExport fixture fills every
 * engine's databases with three items of agency SO, one item of another agency, owners, name-index
 * addresses and custody entries. It then opens the module's list logged in as JDOE of SO. Each
 * test either reshapes that list or calls the export directly, then checks the written bytes, the
 * export statement's SQL and parameters, and the folder's contents afterwards. The listing test
 * checks that the listing report prepared from the same list selects the same items.
 */
#include "db/Error.h"
#include "db/RowReader.h"
#include "db/SqlRoutines.h"
#include "db/WdMSQuery.h"
#include "evidence/EvidenceExport.h"
#include "tests/evidence/EvidenceFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ek;
using namespace ek::test;

namespace {

// Every row, the title row included, ends with CRLF; the same pair may also appear inside a quoted
// text value.
const QString crlf = QStringLiteral("\r\n");

// One worked example for exportValueText: the stored value, the column's type, whether the column
// is read as a logical, and the exact text the file holds.
struct ValueCase
{
    const char* label;
    QVariant value;
    QMetaType::Type type;
    bool logical;
    QString text;
};

// Lets gtest print a case by its label instead of dumping its bytes.
void PrintTo(const ValueCase& c, std::ostream* os)
{
    *os << c.label;
}

class ExportValueText : public ::testing::TestWithParam<ValueCase>
{
};

TEST_P(ExportValueText, AsTheFileHoldsIt)
{
    const ValueCase& c = GetParam();
    EXPECT_EQ(exportValueText(c.value, c.type, c.logical), c.text);
}

// Text is always quoted and embedded quotes are doubled, and a missing text still gives "". Dates
// are month/day/year without padding, with the time dropped at midnight. Logical columns turn 1
// and 0 into True and False. Zero and missing numbers, and missing dates, give empty, unquoted
// fields.
const ValueCase valueCases[] = {
    {"Text", QStringLiteral("BIKE"), QMetaType::QString, false, "\"BIKE\""},
    {"TextWithCommaAndQuotes", QStringLiteral("A, \"B\""), QMetaType::QString, false, "\"A, \"\"B\"\"\""},
    {"TextWithLineBreak", QStringLiteral("A\r\nB"), QMetaType::QString, false, "\"A\r\nB\""},
    {"EmptyText", QString(""), QMetaType::QString, false, "\"\""},
    {"MissingText", QVariant(), QMetaType::QString, false, "\"\""},
    {"DateTime", QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9)), QMetaType::QDateTime, false, "3/5/2026 14:07:09"},
    {"DateTimeAtMidnight", QDateTime(QDate(2026, 12, 25), QTime(0, 0)), QMetaType::QDateTime, false, "12/25/2026"},
    {"Date", QDate(2007, 1, 2), QMetaType::QDate, false, "1/2/2007"},
    {"Time", QTime(9, 5, 0), QMetaType::QTime, false, "9:05:00"},
    {"MissingDate", QVariant(), QMetaType::QDateTime, false, ""},
    {"LogicalFromNumberOne", 1, QMetaType::Int, true, "True"},
    {"LogicalFromNumberZero", 0, QMetaType::Int, true, "False"},
    {"Bool", true, QMetaType::Bool, false, "True"},
    {"ZeroNumber", 0, QMetaType::Int, false, ""},
    {"ZeroFloat", 0.0, QMetaType::Double, false, ""},
    {"Number", 1234567, QMetaType::Int, false, "1234567"},
    {"Float", 1234.5, QMetaType::Double, false, "1234.5"},
    {"MissingNumber", QVariant(), QMetaType::Double, false, ""},
};

// The label becomes the test name, so every label must be unique and a valid identifier.
INSTANTIATE_TEST_SUITE_P(Values, ExportValueText, ::testing::ValuesIn(valueCases),
                         [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.label); });

// Builds a property number of agency SO; for example, 3 is padded to six digits, giving
// SO26EVP000003.
QString number(int n)
{
    return QStringLiteral("SO26EVP%1").arg(n, 6, 10, QLatin1Char('0'));
}

// Runs each export test once per available database engine, against freshly created databases.
class EvidenceExport : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        // Engines that cannot be reached skip the test instead of failing it.
        EK_SKIP_UNLESS_ENGINE_AVAILABLE(GetParam());
        data = std::make_unique<EvidenceDatabases>(GetParam());
        // The rows are written before the module is built and the list opened, so the opened list
        // already holds them.
        fillFixture();
        module = std::make_unique<EvidenceModule>(data->connectionStrings());
        module->openReferenceData();
        // The SO agency of this login decides which items the list shows; the XX item is left out.
        module->applyLogin(QStringLiteral("JDOE"), QStringLiteral("SO"));
        module->tblEvpPrp().open();
        // The temporary folder receives every exported file; folderEntries inspects it afterwards.
        ASSERT_TRUE(folder.isValid());
    }
    void TearDown() override
    {
        module.reset();
        data.reset();
    }

    // Runs a statement on one of the suite databases, named as the fixture names it (for example
    // MNI or Cfg).
    void exec(const char* database, const QString& sql, const QVariantMap& values = {})
    {
        auto db = data->dbs.connect(QString::fromLatin1(database));
        db->exec(sql, values);
    }

    // Inserts one EVP_PRP row. Columns the test does not care about get fixed values, such as the
    // offense number, serial S1 and officer SMITH, JOHN.
    void addItem(const QVariantMap& v)
    {
        QVariantMap values = v;
        values.insert("K", newUniqueKey());
        // The INSERT names these parameters, so each must be bound even when the case leaves it
        // out; unset ones are stored as a typed null string.
        for (const char* name : {"OFFENSE", "DESCRIPT", "OWNER", "ENTERD", "LOCNO", "PT"})
            if (!values.contains(QLatin1String(name)))
                values.insert(QLatin1String(name), QVariant(QMetaType(QMetaType::QString)));
        data->evidence().exec(QStringLiteral("INSERT INTO EVP_PRP (UNIQUEKEY, EVPNO, OFFENSENO, EXHIBITNO, OFFENSE, FK_PropertyType, DESCRIPT, "
                                             "BRAND, SERNO, OAN, OFFREPNAME, OFFREPNO, LOCNO, ENTERBY, ENTERD, EVIDENCE, CUSTODY, ARCHIVE, "
                                             "PreventArchive, PersonOwnerFKey) VALUES (:K, :EVPNO, 'SO26OFF000001', :EXHIBITNO, :OFFENSE, "
                                             ":PT, :DESCRIPT, '', 'S1', '', 'SMITH, JOHN', '12', :LOCNO, 'JDOE', :ENTERD, :EVIDENCE, "
                                             ":CUSTODY, :ARCHIVE, 0, :OWNER)"),
                              values);
    }

    // An EVP_PER owner row; its MNINO links it to a name-index entry, unless no such entry exists.
    void addPerson(const QString& key, const QString& mniNo, const QString& name)
    {
        data->evidence().exec(QStringLiteral("INSERT INTO EVP_PER (UNIQUEKEY, EVPNO, MNINO, NAME) VALUES (:K, 'X', :M, :N)"),
                              {{"K", key}, {"M", mniNo}, {"N", name}});
    }

    // A name-index address; the date goes through toStoredForm so it is stored as the database
    // expects.
    void addAddress(const QString& mniNo, const QDate& date, bool current, const QString& street)
    {
        exec("MNI",
             QStringLiteral("INSERT INTO MNIADDRESS (UNIQUEKEY, ECSOID, ADDRDATE, HOUSENU, QUAD, STREET, HOUSESU, CITY, STATE, ZIP, CURRENTADD) "
                            "VALUES (:K, :M, :D, '100', 'N', :S, '', 'SPRINGFIELD', 'IL', '62701', :C)"),
             {{"K", newUniqueKey()}, {"M", mniNo}, {"D", toStoredForm(QDateTime(date, QTime(0, 0)))}, {"C", current ? 1 : 0}, {"S", street}});
    }

    void fillFixture()
    {
        exec("Cfg", QStringLiteral("INSERT INTO CfgPropertyType (UniqueKey, Description) VALUES ('PT1', 'Bicycle')"));
        data->evidence().exec(QStringLiteral("INSERT INTO EVP_LOC (UNIQUEKEY, BUILDING, ROOM) VALUES ('L1', 'MAIN', 'A1')"));
        // LOCNO is read back from the table rather than given in the INSERT.
        const QString locNo = data->evidence().scalar(QStringLiteral("SELECT LOCNO FROM EVP_LOC")).toString();

        // The name index knows the first owner, with a current address older than another one.
        exec("MNI", QStringLiteral("INSERT INTO MNI (UNIQUEKEY, ECSOID, LNAME, FNAME, MNAME, TITLE) VALUES ('N1', 'M1', 'DOE', 'JOHN', 'Q', 'JR')"));
        addAddress("M1", QDate(2020, 1, 1), true, "OLD ST");
        addAddress("M1", QDate(2025, 1, 1), false, "NEW ST");
        // The third owner's index row has no last name; of two addresses none is current.
        exec("MNI", QStringLiteral("INSERT INTO MNI (UNIQUEKEY, ECSOID, LNAME, FNAME) VALUES ('N3', 'M3', '', 'ALEX')"));
        addAddress("M3", QDate(2019, 5, 1), false, "FIRST ST");
        addAddress("M3", QDate(2024, 5, 1), false, "SECOND ST");
        // P1 links to a full index name and P3 to one without a last name. P2 links to nothing, so
        // only the EVP_PER name can serve.
        addPerson("P1", "M1", "DOE, JOHN W/M");
        addPerson("P2", "NOLINK", "ROE, JANE");
        addPerson("P3", "M3", "SMITH, ALEX");

        addItem({{"EVPNO", number(1)}, {"EXHIBITNO", "1"}, {"OFFENSE", "THEFT, \"GRAND\""}, {"DESCRIPT", "RED\r\nBIKE"},
                 {"LOCNO", locNo}, {"PT", "PT1"}, {"ENTERD", toStoredForm(QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9)))}, {"EVIDENCE", 1},
                 {"CUSTODY", 1}, {"ARCHIVE", 0}, {"OWNER", "P1"}});
        addItem({{"EVPNO", number(2)}, {"EXHIBITNO", "2"}, {"ENTERD", toStoredForm(QDateTime(QDate(2026, 12, 25), QTime(0, 0)))},
                 {"EVIDENCE", 0}, {"CUSTODY", 0}, {"ARCHIVE", 1}, {"OWNER", "P2"}});
        // The description holds a quote, a parameter-like name and a macro-like name, to prove the
        // export treats them as text. The empty LOCNO leaves the storage location blank.
        addItem({{"EVPNO", number(3)}, {"EXHIBITNO", "3"}, {"DESCRIPT", "O'BRIEN :AgencyAbbrev &Archived"}, {"LOCNO", ""}, {"EVIDENCE", 1},
                 {"CUSTODY", 0}, {"ARCHIVE", 0}, {"OWNER", "P3"}});
        // Another agency's item, which the list never shows.
        addItem({{"EVPNO", "XX26EVP000001"}, {"EXHIBITNO", "9"}, {"EVIDENCE", 1}, {"CUSTODY", 0}, {"ARCHIVE", 0}});
        // Two custody entries for item 1 on successive days; TO LAB is the later one.
        data->evidence().exec(QStringLiteral("INSERT INTO EVP_COC (UNIQUEKEY, EVPNO, DATE, TIME, EVENT) VALUES "
                                             "('C1', :N, :D1, :T, 'RECEIVED'), ('C2', :N, :D2, :T, 'TO LAB')"),
                              {{"N", number(1)},
                               {"D1", toStoredForm(cocStoredDate(QDate(2026, 3, 1)))},
                               {"D2", toStoredForm(cocStoredDate(QDate(2026, 3, 2)))},
                               {"T", toStoredForm(cocStoredTime(QTime(9, 0)))}});
    }

    // A failed open is reported but does not stop the test; the comparison that follows then fails
    // on the empty result.
    QByteArray readFile(const QString& path)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        return f.readAll();
    }

    // The expected title row: each column title quoted, comma-separated and ended by CRLF.
    QString titleRow() const
    {
        QStringList titles;
        for (const ExportColumn& c : evidenceExportColumns())
            titles << QLatin1Char('"') + c.title + QLatin1Char('"');
        return titles.join(QLatin1Char(',')) + crlf;
    }

    // Hidden entries are listed too, so a leftover temporary file cannot escape the check.
    QStringList folderEntries() const { return QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }

    std::unique_ptr<EvidenceDatabases> data;
    std::unique_ptr<EvidenceModule> module;
    QTemporaryDir folder;
};

TEST(EvidenceExportColumns, TitlesInOrder)
{
    QStringList titles;
    for (const ExportColumn& c : evidenceExportColumns())
        titles << c.title;
    EXPECT_EQ(titles.join("|"), "Evidence/Found Property|Archived|In Custody|Property Number|Offense Number|Exhibit Number|"
                                "Offense Description|Article|Description|Brand|Model|Serial|OAN|Reporting Officer|Officer|"
                                "Court Case|State Case|Other Number|Storage Location|Entered By|Entered|Owner Name|Street No|"
                                "Direction|Street|Apt/Lot|City|State|Zip Code");
}

// Exports the unfiltered list in descending property-number order, so the count is 3: the other
// agency's item never appears.
TEST_P(EvidenceExport, WritesTheListsRowsInTheGivenOrder)
{
    const QString path = folder.filePath("EvidenceData.csv");
    EXPECT_EQ(exportEvidence(*module, QStringLiteral("F.EVPNO DESC"), path), 3);
    // Item 3 takes its owner name from EVP_PER, since the index row has no last name. It takes the
    // newer address, since none is current. Item 1 uses the index name with its title and the
    // current OLD ST address, even though NEW ST is newer. Item 2 has no linked index row, so its
    // address fields are all empty.
    const QString expected =
        titleRow() +
        "\"Evidence\",False,False,\"SO26EVP000003\",\"SO26OFF000001\",\"3\",\"\",\"\",\"O'BRIEN :AgencyAbbrev &Archived\",\"\",\"\","
        "\"S1\",\"\",\"SMITH, JOHN\",\"12\",\"\",\"\",\"\",\"\",\"JDOE\",,\"SMITH, ALEX\",\"100\",\"N\",\"SECOND ST\",\"\","
        "\"SPRINGFIELD\",\"IL\",\"62701\"" + crlf +
        "\"Found Property\",True,False,\"SO26EVP000002\",\"SO26OFF000001\",\"2\",\"\",\"\",\"\",\"\",\"\",\"S1\",\"\",\"SMITH, JOHN\","
        "\"12\",\"\",\"\",\"\",\"\",\"JDOE\",12/25/2026,\"ROE, JANE\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"" + crlf +
        "\"Evidence\",False,True,\"SO26EVP000001\",\"SO26OFF000001\",\"1\",\"THEFT, \"\"GRAND\"\"\",\"BICYCLE\",\"RED\r\nBIKE\",\"\","
        "\"\",\"S1\",\"\",\"SMITH, JOHN\",\"12\",\"\",\"\",\"\",\"MAIN/A1\",\"JDOE\",3/5/2026 14:07:09,\"DOE JR, JOHN Q\",\"100\",\"N\","
        "\"OLD ST\",\"\",\"SPRINGFIELD\",\"IL\",\"62701\"" + crlf;
    const QByteArray file = readFile(path);
    // The file starts with the UTF-8 byte order mark, followed by the rows in UTF-8.
    ASSERT_TRUE(file.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(QString::fromUtf8(file.mid(3)), expected);
    // The export statement is closed once it is done, and only the named file is left in the
    // folder.
    EXPECT_FALSE(module->qryExport().isActive());
    EXPECT_EQ(folderEntries(), QStringList{"EvidenceData.csv"});
}

TEST_P(EvidenceExport, TakesTheListsConditionWithBoundValues)
{
    WdMSQuery& list = module->tblEvpPrp();
    // A search text with a quote, a parameter name and a macro name in it stays a literal.
    sqlroutines::replaceWhereLine(list, QStringLiteral("F.DESCRIPT = 'O''BRIEN :AgencyAbbrev &Archived' OR F.EXHIBITNO = '2'"));
    // The Archived macro then excludes the archived item 2, leaving a single row.
    list.setMacro(QStringLiteral("Archived"), QStringLiteral("AND ARCHIVE = 0"));
    list.open();
    ASSERT_EQ(list.recordCount(), 1);

    const QString path = folder.filePath("out.csv");
    EXPECT_EQ(exportEvidence(*module, QStringLiteral("F.EVPNO"), path), 1);
    // Splitting on CRLF with empty parts skipped gives the title row plus one data row.
    const QStringList lines = QString::fromUtf8(readFile(path).mid(3)).split(crlf, Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].contains(QStringLiteral("\"SO26EVP000003\""))) << lines[1].toStdString();

    // The statement carries the list's condition as text and its values as parameters.
    WdMSQuery& exportQuery = module->qryExport();
    const QString condition = sqlroutines::whereClauseOf(exportQuery.finalSql());
    EXPECT_EQ(condition, sqlroutines::whereClauseOf(list.finalSql()));
    // The agency is never spliced into the SQL as a literal; it is bound as the single Agency
    // parameter instead.
    EXPECT_FALSE(exportQuery.finalSql().contains(QStringLiteral("'SO'")));
    QStringList names;
    for (const Param& p : exportQuery.params())
        names << p.name;
    EXPECT_EQ(names, (QStringList{"Agency"}));
    EXPECT_EQ(exportQuery.params().value("Agency").toString(), "SO");
    // The order passed to exportEvidence replaces the list's own order.
    EXPECT_EQ(exportQuery.orderBy(), "F.EVPNO");
}

TEST_P(EvidenceExport, AnEmptyResultWritesNoFile)
{
    WdMSQuery& list = module->tblEvpPrp();
    // A condition that matches nothing makes the list empty.
    sqlroutines::replaceWhereLine(list, QStringLiteral("1=0"));
    const QString path = folder.filePath("EvidenceData.csv");
    // Nothing to export returns 0 and creates no file.
    EXPECT_EQ(exportEvidence(*module, QStringLiteral("F.EVPNO"), path), 0);
    EXPECT_FALSE(QFile::exists(path));
    // A file already there is left as it was.
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier export");
    }
    // A second empty export must not truncate or replace the file that already exists.
    EXPECT_EQ(exportEvidence(*module, QStringLiteral("F.EVPNO"), path), 0);
    EXPECT_EQ(readFile(path), "earlier export");
}

// The write must fail as a whole, whatever the reason.
TEST_P(EvidenceExport, AFailedWriteLeavesNothingUnderTheName)
{
    // The chosen name is a folder: nothing may replace it, and no temporary file may stay beside it.
    ASSERT_TRUE(QDir(folder.path()).mkdir("taken"));
    const QString path = folder.filePath("taken");
    // Writing onto a directory raises Error. The directory survives, nothing else appears beside
    // it, and the statement is closed.
    EXPECT_THROW(exportEvidence(*module, QStringLiteral("F.EVPNO"), path), Error);
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_EQ(folderEntries(), QStringList{"taken"});
    EXPECT_FALSE(module->qryExport().isActive());

    // A missing parent folder also raises, without leaving anything behind.
    EXPECT_THROW(exportEvidence(*module, QStringLiteral("F.EVPNO"), folder.filePath("missing/out.csv")), Error);
    EXPECT_EQ(folderEntries(), QStringList{"taken"});
}

TEST_P(EvidenceExport, ABadOrderLeavesNoFileAndTheStatementClosed)
{
    const QString path = folder.filePath("out.csv");
    // An unknown order column fails in the database as DbError, before any file is created, and
    // the statement still ends up closed.
    EXPECT_THROW(exportEvidence(*module, QStringLiteral("NO_SUCH_COLUMN"), path), DbError);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(module->qryExport().isActive());
}

TEST_P(EvidenceExport, ListingForAllSearchResultsListsTheSameItems)
{
    WdMSQuery& list = module->tblEvpPrp();
    // Only unarchived items remain, so item 2 drops out.
    list.setMacro(QStringLiteral("Archived"), QStringLiteral("AND ARCHIVE = 0"));
    list.open();
    prepareListingForAllSearchResults(*module);
    WdMSQuery& listing = module->qryEvidenceListingRpt();
    // The listing report uses its own location-then-number order, not the list's order.
    EXPECT_EQ(listing.orderBy(), "F.LocNo, F.EvpNo");
    // As in the export, the agency reaches the listing as a bound value, not as a literal in the
    // SQL.
    EXPECT_FALSE(listing.finalSql().contains(QStringLiteral("'SO0'")));
    listing.open();
    QStringList numbers;
    for (listing.first(); !listing.eof(); listing.next())
        numbers << listing.text("EVPNO");
    // An empty location sorts first.
    EXPECT_EQ(numbers, (QStringList{number(3), number(1)}));
    ASSERT_TRUE(listing.locate("EVPNO", number(1)));
    // The listing shows the item's latest custody event, its building and room joined by a slash,
    // and its property type in upper case.
    EXPECT_EQ(listing.text("Event"), "TO LAB");
    EXPECT_EQ(listing.text("LOCDESC"), "MAIN/A1");
    EXPECT_EQ(listing.text("Article"), "BICYCLE");
}

// engineParamName names each instance after its engine.
INSTANTIATE_TEST_SUITE_P(Engines, EvidenceExport, ::testing::ValuesIn(allEngines()), engineParamName);

} // namespace
