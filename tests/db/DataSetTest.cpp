// Reading through datasets on both engines: statements, parameters, macros, navigation, locate,
// filters, master and detail, calculated fields and the value types the data modules read.
#include "db/Error.h"
#include "db/WdMSQuery.h"
#include "tests/db/DataSetFixture.h"

#include <gmock/gmock.h>

using namespace ek;
using namespace ek::test;
using ::testing::HasSubstr;

namespace {

class DataSetRead : public ItemsFixture
{
};

// Sets TZ for one test, so that date-times are checked away from UTC too.
class TimeZoneScope
{
  public:
    explicit TimeZoneScope(const char* zone) : m_saved(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~TimeZoneScope()
    {
        if (m_had)
            qputenv("TZ", m_saved);
        else
            qunsetenv("TZ");
        tzset();
    }

  private:
    QByteArray m_saved;
    bool m_had;
};

// eof turns true only when next() is called on the last row, and the row stays there. Five rows
// therefore count 5 and end on row 4; an empty dataset is eof at once and counts 0.
int countByWalking(DataSet& ds)
{
    int n = 0;
    for (ds.first(); !ds.eof(); ds.next())
        ++n;
    return n;
}

} // namespace

// MinQty 20 keeps K2 to K5. Field names match regardless of case ("entered"). ARCHIVE reads as
// false on K2 and true on K5, the last row. An unknown name throws from value(), gives false from
// hasField and -1 from fieldIndex.
TEST_P(DataSetRead, OpensNavigatesAndReadsTypedValues)
{
    WdMSQuery q(db.get(),
                {"/* 000042-000000 */", "SELECT *", "FROM ITEMS", "WHERE QTY >= :MinQty", "ORDER BY EVPNO"});
    q.paramByName("MinQty").value = 20;
    q.open();
    ASSERT_EQ(q.recordCount(), 4);
    EXPECT_EQ(q.text("EVPNO"), "SO26EVP000002");
    EXPECT_EQ(q.value("entered").typeId(), QMetaType::QDateTime);
    EXPECT_EQ(q.dateTime("entered"), QDateTime(QDate(2026, 1, 2), QTime(8, 30)));
    EXPECT_EQ(q.integer("QTY"), 20);
    EXPECT_EQ(q.number("QTY"), 20.0);
    EXPECT_FALSE(q.boolean("ARCHIVE"));
    EXPECT_TRUE(q.isNull("NOTE"));
    q.last();
    EXPECT_TRUE(q.boolean("ARCHIVE"));
    EXPECT_THROW(q.value("NoSuchField"), DbError);
    EXPECT_FALSE(q.hasField("NoSuchField"));
    EXPECT_EQ(q.fieldIndex("NoSuchField"), -1);
}

// bof is true on opening, last() sets eof, and prior() on row 0 sets bof, so the backward walk
// also counts 5. moveTo(99) is out of range and leaves the dataset on row 2, and valueAt reads row
// 4 without moving.
TEST_P(DataSetRead, NavigationKeepsBofAndEofLikeTheSuiteExpects)
{
    WdMSQuery q(db.get(), {"SELECT * FROM ITEMS", "ORDER BY EVPNO"});
    q.open();
    EXPECT_TRUE(q.bof());
    EXPECT_FALSE(q.eof());
    EXPECT_EQ(countByWalking(q), 5);
    EXPECT_EQ(q.currentRow(), 4);
    q.last();
    EXPECT_TRUE(q.eof());
    EXPECT_FALSE(q.bof());
    int backwards = 0;
    for (q.last(); !q.bof(); q.prior())
        ++backwards;
    EXPECT_EQ(backwards, 5);
    EXPECT_EQ(q.currentRow(), 0);
    q.moveTo(2);
    EXPECT_EQ(q.text("UniqueKey"), "K3");
    EXPECT_FALSE(q.bof());
    EXPECT_FALSE(q.eof());
    q.moveTo(99);
    EXPECT_EQ(q.currentRow(), 2);
    EXPECT_EQ(q.valueAt(4, q.fieldIndex("UniqueKey")).toString(), "K5");
    EXPECT_EQ(q.currentRow(), 2);

    // With no rows, bof and eof are both true, the current row is -1, and values read as null.
    WdMSQuery none(db.get(), {"SELECT * FROM ITEMS WHERE 1 = 0"});
    none.open();
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(none.bof());
    EXPECT_TRUE(none.eof());
    EXPECT_EQ(none.currentRow(), -1);
    EXPECT_TRUE(none.value("EVPNO").isNull());
    EXPECT_EQ(countByWalking(none), 0);
}

// Parameter names ignore case, so :Qty and :qty are one parameter, making two in all. Adding "Qty"
// with the Int type converts "30" to 30. The filter (QTY > 30 AND EVPNO not item 5's) OR QTY = 30
// keeps K4 and K3, listed in QTY order.
TEST_P(DataSetRead, ParametersAreTypedAndMayRepeat)
{
    WdMSQuery q(db.get(), {"SELECT UniqueKey FROM ITEMS", "WHERE QTY > :Qty AND EVPNO <> :Skip OR QTY = :qty",
                           "ORDER BY QTY"});
    ASSERT_EQ(q.params().count(), 2);
    q.params().add("Qty", QMetaType::Int);
    q.paramByName("QTY").value = "30"; // converted to the parameter's type
    q.paramByName("Skip").value = evpNo(5);
    q.open();
    ASSERT_EQ(q.recordCount(), 2);
    EXPECT_EQ(q.text("UniqueKey"), "K3");
    q.next();
    EXPECT_EQ(q.text("UniqueKey"), "K4");

    q.close();
    // "thirty" cannot become an Int, so open fails and the dataset stays closed.
    q.paramByName("Qty").value = "thirty";
    EXPECT_THROW(q.open(), DbError);
    EXPECT_FALSE(q.isActive());
}

// An untyped parameter with no value is an error naming both the parameter and the dataset.
TEST_P(DataSetRead, ParameterWithoutValueIsAClearError)
{
    WdMSQuery q(db.get(), {"SELECT * FROM ITEMS WHERE QTY >= :MinQty"});
    q.setObjectName("qryItems");
    try {
        q.open();
        FAIL() << "expected an error";
    } catch (const DbError& e) {
        EXPECT_EQ(e.message(), "No value for parameter 'MinQty' in qryItems");
    }
    EXPECT_FALSE(q.isActive());

    // A typed parameter without a value, or an explicit null, is NULL.
    WdMSQuery typed(db.get(), {"SELECT * FROM ITEMS WHERE NOTE = :Note OR :Flag = 1"});
    typed.params().add("Note", QMetaType::QString);
    typed.paramByName("Flag").setNull();
    typed.open();
    // NOTE = NULL and NULL = 1 are never true, so no row matches.
    EXPECT_TRUE(typed.isEmpty());
}

// Each &Name line is replaced by the macro's text, and an empty macro leaves an empty line, hence
// "\n\n" in finalSql. setMacro closes the dataset and matches names regardless of case. "AND
// ARCHIVE = 0" drops K5, leaving 4; adding QTY >= 30 leaves K3 and K4. Clearing both macros also
// removes MinQty, leaving no parameters.
TEST_P(DataSetRead, MacrosExpandBeforeTheStatementRuns)
{
    WdMSQuery q(db.get(),
                {"SELECT UniqueKey", "FROM ITEMS", "WHERE 1 = 1", "&Archived", "&Filter", "ORDER BY EVPNO"});
    q.open();
    EXPECT_EQ(q.recordCount(), 5);
    q.setMacro("Archived", "AND ARCHIVE = 0");
    EXPECT_FALSE(q.isActive());
    EXPECT_EQ(q.finalSql(), "SELECT UniqueKey\nFROM ITEMS\nWHERE 1 = 1\nAND ARCHIVE = 0\n\nORDER BY EVPNO");
    q.open();
    EXPECT_EQ(q.recordCount(), 4);

    // A macro may bring parameters of its own.
    q.setMacro("FILTER", "AND QTY >= :MinQty");
    ASSERT_NE(q.params().find("MinQty"), nullptr);
    q.paramByName("MinQty").value = 30;
    q.open();
    EXPECT_EQ(q.recordCount(), 2);
    EXPECT_EQ(q.macro("filter"), "AND QTY >= :MinQty");

    q.setMacro("archived", "");
    q.setMacro("Filter", "");
    EXPECT_TRUE(q.params().isEmpty());
    q.open();
    EXPECT_EQ(q.recordCount(), 5);
}

// setActive(true) opens the dataset with one afterOpen and one afterScroll. refresh picks up the
// other connection's new row K0 and K3's note, stays on K3, and does not fire afterOpen again.
TEST_P(DataSetRead, OpenCloseAndRefresh)
{
    WdMSQuery q(db.get(), {"SELECT * FROM ITEMS", "ORDER BY EVPNO"});
    int opens = 0;
    int scrolls = 0;
    q.afterOpen = [&](DataSet&) { ++opens; };
    q.afterScroll = [&](DataSet&) { ++scrolls; };
    q.setActive(true);
    EXPECT_TRUE(q.isActive());
    EXPECT_EQ(q.state(), DataSetState::Browse);
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(scrolls, 1);
    q.open(); // already open: nothing happens
    EXPECT_EQ(opens, 1);
    ASSERT_TRUE(q.locate("UniqueKey", "K3"));

    // Another workstation changes the rows; a refresh shows them and stays on the same row.
    auto other = dbs->connect("Evidence");
    other->executeNonQuery("INSERT INTO ITEMS (UniqueKey, EVPNO, QTY) VALUES ('K0', 'SO26EVP000000', 0)");
    other->executeNonQuery("UPDATE ITEMS SET NOTE = 'moved' WHERE UniqueKey = 'K3'");
    q.refresh();
    EXPECT_EQ(q.recordCount(), 6);
    EXPECT_EQ(q.text("UniqueKey"), "K3");
    EXPECT_EQ(q.text("NOTE"), "moved");
    EXPECT_EQ(opens, 1);

    // When the row is gone the refresh keeps the position.
    other->executeNonQuery("DELETE FROM CHILD");
    other->executeNonQuery("DELETE FROM ITEMS WHERE UniqueKey = 'K3'");
    q.refresh();
    // With K3 gone, refresh lands on K4, now row 3 of K0, K1, K2, K4, K5.
    EXPECT_EQ(q.currentRow(), 3);
    EXPECT_EQ(q.text("UniqueKey"), "K4");

    // A closed dataset is Inactive with no rows, and moving or refreshing it throws.
    q.close();
    EXPECT_FALSE(q.isActive());
    EXPECT_EQ(q.state(), DataSetState::Inactive);
    EXPECT_EQ(q.recordCount(), 0);
    EXPECT_THROW(q.next(), DbError);
    EXPECT_THROW(q.refresh(), DbError);
}

TEST_P(DataSetRead, ClosingTheConnectionClosesItsDataSets)
{
    WdMSQuery q(db.get(), {"SELECT * FROM ITEMS ORDER BY EVPNO"});
    q.open();
    q.edit();
    // Closing the connection closes the dataset and releases the lock held by its open edit.
    db->close();
    EXPECT_FALSE(q.isActive());
    EXPECT_EQ(locker.calls, (QStringList{"acquire K1", "release LOCK-ITEMS.K1"}));
    q.open(); // the connection opens again with the statement
    EXPECT_EQ(q.recordCount(), 5);
}

// Plain locate is exact and case-sensitive; a failed locate leaves the current row as it was.
// partialKey matches a prefix and stops at the first row, K1. Several fields are joined with ';'
// and take a QVariantList: ARCHIVE 1 with QTY 50 is K5, while 1 with 40 matches nothing. Text "40"
// matches the number 40, and a null QVariant matches K1's NULL NOTE.
TEST_P(DataSetRead, LocateByOneOrSeveralFields)
{
    WdMSQuery q(db.get(), {"SELECT * FROM ITEMS", "ORDER BY EVPNO"});
    q.open();
    EXPECT_TRUE(q.locate("evpno", evpNo(3)));
    EXPECT_EQ(q.text("UniqueKey"), "K3");
    EXPECT_FALSE(q.bof());
    EXPECT_FALSE(q.eof());

    EXPECT_FALSE(q.locate("EVPNO", "so26evp000004"));
    EXPECT_EQ(q.text("UniqueKey"), "K3");
    EXPECT_TRUE(q.locate("EVPNO", "so26evp000004", {.caseInsensitive = true}));
    EXPECT_EQ(q.text("UniqueKey"), "K4");

    EXPECT_FALSE(q.locate("EVPNO", "SO26EVP00000"));
    EXPECT_TRUE(q.locate("EVPNO", "SO26EVP00000", {.partialKey = true}));
    EXPECT_EQ(q.text("UniqueKey"), "K1");
    EXPECT_TRUE(q.locate("EVPNO", "so26evp000002", {.caseInsensitive = true, .partialKey = true}));
    EXPECT_EQ(q.text("UniqueKey"), "K2");

    EXPECT_TRUE(q.locate("ARCHIVE;QTY", QVariantList{1, 50}));
    EXPECT_EQ(q.text("UniqueKey"), "K5");
    EXPECT_FALSE(q.locate("ARCHIVE;QTY", QVariantList{1, 40}));
    EXPECT_TRUE(q.locate("QTY", "40")); // text against a number
    EXPECT_EQ(q.text("UniqueKey"), "K4");
    EXPECT_TRUE(q.locate("NOTE", QVariant()));
    EXPECT_EQ(q.text("UniqueKey"), "K1");
    EXPECT_THROW(q.locate("NoSuchField", 1), DbError);
}

// QTY > 20 keeps K3, K4 and K5. Rows outside the filter cannot be located, and row numbers count
// only visible rows, so K4 is row 1. A new filter replaces the old one: keys ending in 1 or 5
// leave K1 and K5.
TEST_P(DataSetRead, FilterShowsOnlyAcceptedRows)
{
    WdMSQuery q(db.get(), {"SELECT * FROM ITEMS", "ORDER BY EVPNO"});
    q.setFilter([](const DataSet& ds) { return ds.integer("QTY") > 20; });
    q.open();
    EXPECT_TRUE(q.isFiltered());
    ASSERT_EQ(q.recordCount(), 3);
    EXPECT_EQ(q.text("UniqueKey"), "K3");
    EXPECT_EQ(countByWalking(q), 3);
    EXPECT_FALSE(q.locate("UniqueKey", "K1"));
    ASSERT_TRUE(q.locate("UniqueKey", "K4"));
    EXPECT_EQ(q.currentRow(), 1);

    q.setFilter([](const DataSet& ds) {
        return ds.text("UniqueKey").endsWith('1') || ds.text("UniqueKey").endsWith('5');
    });
    ASSERT_EQ(q.recordCount(), 2);
    EXPECT_EQ(q.valueAt(1, q.fieldIndex("UniqueKey")).toString(), "K5");
    q.setFilter({});
    EXPECT_FALSE(q.isFiltered());
    EXPECT_EQ(q.recordCount(), 5);
}

// The detail's :EVPNO parameter takes the master's EVPNO. Counts follow the fixture's i % 3: K1
// has 1, K2 has 2, K3 has 0 and K4 has 1. The four opens are the explicit one plus one for each of
// the three master moves. Closing the master leaves the detail open but empty.
TEST_P(DataSetRead, DetailFollowsTheMastersCurrentRow)
{
    WdMSQuery items(db.get(), {"SELECT * FROM ITEMS", "ORDER BY EVPNO"});
    WdMSQuery custody(db.get(), {"SELECT * FROM COC", "WHERE EVPNO = :EVPNO", "ORDER BY SEQ"});
    custody.setMasterSource(&items, {"EVPNO"}, {"EVPNO"});
    int detailOpens = 0;
    custody.afterOpen = [&](DataSet&) { ++detailOpens; };

    items.open();
    EXPECT_FALSE(custody.isActive()); // a closed detail stays closed
    custody.open();
    EXPECT_EQ(custody.recordCount(), 1); // item 1 has one entry
    items.next();
    EXPECT_EQ(custody.recordCount(), 2);
    EXPECT_EQ(custody.text("EVPNO"), evpNo(2));
    items.next();
    EXPECT_EQ(custody.recordCount(), 0);
    ASSERT_TRUE(items.locate("UniqueKey", "K4"));
    EXPECT_EQ(custody.recordCount(), 1);
    EXPECT_EQ(detailOpens, 4);

    items.close();
    EXPECT_TRUE(custody.isActive());
    EXPECT_EQ(custody.recordCount(), 0);
}

// onCalcFields runs for each row and again after setValue, so QTY 55 changes LABEL at once. A
// calculated field cannot be set directly, post writes only the real column, and filters see
// calculated values: only K2 ends in "/20".
TEST_P(DataSetRead, CalculatedFieldsFollowTheRow)
{
    WdMSQuery q(db.get(), {"SELECT * FROM ITEMS", "ORDER BY EVPNO"});
    q.addCalculatedField("LABEL", QMetaType::QString);
    q.onCalcFields = [](DataSet& ds) { ds.setValue("LABEL", ds.text("EVPNO") + "/" + ds.text("QTY")); };
    q.open();
    EXPECT_EQ(q.text("LABEL"), "SO26EVP000001/10");
    EXPECT_TRUE(q.fieldDef(q.fieldIndex("LABEL")).calculated);
    q.last();
    EXPECT_EQ(q.text("LABEL"), "SO26EVP000005/50");
    q.edit();
    q.setValue("QTY", 55);
    EXPECT_EQ(q.text("LABEL"), "SO26EVP000005/55");
    EXPECT_THROW(q.setValue("LABEL", "x"), DbError);
    q.post();
    EXPECT_EQ(scalar("SELECT QTY FROM ITEMS WHERE UniqueKey = 'K5'").toInt(), 55);

    q.setFilter([](const DataSet& ds) { return ds.text("LABEL").endsWith("/20"); });
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.text("UniqueKey"), "K2");
}

// Trailing blanks are trimmed by default; the setting applies when the dataset is opened again.
TEST_P(DataSetRead, TrailingBlanksOfTextAreRemoved)
{
    db->executeNonQuery("UPDATE ITEMS SET NOTE = 'shelf 4   ' WHERE UniqueKey = 'K1'");
    WdMSQuery q(db.get(), {"SELECT * FROM ITEMS WHERE UniqueKey = 'K1'"});
    q.open();
    EXPECT_EQ(q.text("NOTE"), "shelf 4");
    q.close();
    q.setTrimVarChar(false);
    q.open();
    EXPECT_EQ(q.text("NOTE"), "shelf 4   ");
}

// The stamp written through a parameter reads back unchanged, and the server's current time reads
// within 60 seconds of local time. The dataset then writes stamp plus one day, so only K2 is later
// than stamp, while K1 equals it. A typed null date-time writes NULL.
TEST_P(DataSetRead, DateTimesRoundTripAsLocalDateTimes)
{
    TimeZoneScope zone("America/New_York");
    db->close(); // a PostgreSQL session takes the workstation's time zone when it connects
    db->open();
    const QDateTime stamp(QDate(2026, 7, 14), QTime(23, 45, 12, 345));
    db->exec("UPDATE ITEMS SET ENTERED = :d WHERE UniqueKey = 'K1'", {{"d", stamp}});
    db->executeNonQuery("UPDATE ITEMS SET ENTERED = GETDATE() WHERE UniqueKey = 'K2'");

    WdMSQuery q(db.get(), {"SELECT UniqueKey, ENTERED FROM ITEMS", "ORDER BY EVPNO"});
    q.open();
    EXPECT_EQ(q.value("ENTERED").typeId(), QMetaType::QDateTime);
    EXPECT_EQ(q.dateTime("ENTERED"), stamp);
    q.next();
    EXPECT_EQ(q.value("ENTERED").typeId(), QMetaType::QDateTime);
    EXPECT_LT(std::abs(q.dateTime("ENTERED").secsTo(QDateTime::currentDateTime())), 60);

    // Written through the dataset, compared by the server, read back.
    q.edit();
    q.setValue("ENTERED", stamp.addDays(1));
    q.post();
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM ITEMS WHERE ENTERED > :d", {{"d", stamp}}).toInt(), 1);
    q.refresh();
    EXPECT_EQ(q.dateTime("ENTERED"), stamp.addDays(1));
    EXPECT_EQ(q.text("ENTERED"), QLocale().toString(stamp.addDays(1), QLocale::ShortFormat));

    q.edit();
    q.setValue("ENTERED", QVariant(QMetaType(QMetaType::QDateTime)));
    q.post();
    EXPECT_TRUE(db->scalar("SELECT ENTERED FROM ITEMS WHERE UniqueKey = 'K2'").isNull());
}

// true is stored as 1 and false as 0, and a boolean parameter compares as 1, so only K5 matches.
TEST_P(DataSetRead, FlagsAreZeroOrOneIntegers)
{
    WdMSQuery q(db.get(), {"SELECT * FROM ITEMS", "ORDER BY EVPNO"});
    q.open();
    q.edit();
    q.setValue("ARCHIVE", true);
    q.post();
    EXPECT_EQ(scalar("SELECT ARCHIVE FROM ITEMS WHERE UniqueKey = 'K1'").toInt(), 1);
    EXPECT_TRUE(q.boolean("ARCHIVE"));
    q.edit();
    q.setValue("ARCHIVE", false);
    q.post();
    EXPECT_EQ(scalar("SELECT ARCHIVE FROM ITEMS WHERE UniqueKey = 'K1'").toInt(), 0);
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM ITEMS WHERE ARCHIVE = :a", {{"a", true}}).toInt(), 1);
}

// execSql returns the number of affected rows: QTY > 30 is K4 and K5, so 2.
TEST_P(DataSetRead, ExecSqlRunsACommand)
{
    WdMSQuery q(db.get(), {"UPDATE ITEMS", "SET NOTE = :Note", "WHERE QTY > :Qty"});
    q.paramByName("Note").value = "audited";
    q.paramByName("Qty").value = 30;
    EXPECT_EQ(q.execSql(), 2);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ITEMS WHERE NOTE = 'audited'").toInt(), 2);
}

// A second statement after the semicolon makes open fail, and nothing is deleted; a semicolon
// followed only by a comment is accepted.
TEST_P(DataSetRead, OpensOneStatementOnly)
{
    WdMSQuery q(db.get(), {"SELECT * FROM ITEMS WHERE QTY > :Qty;", "DELETE FROM ITEMS"});
    q.paramByName("Qty").value = 0;
    EXPECT_THROW(q.open(), DbError);
    EXPECT_FALSE(q.isActive());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ITEMS").toInt(), 5);

    WdMSQuery trailing(db.get(), {"SELECT * FROM ITEMS; -- all of them"});
    trailing.open();
    EXPECT_EQ(trailing.recordCount(), 5);
}

// The dataset comes bound to this connection with lock-making on, so edit and cancel reach the
// fixture's locker.
TEST_P(DataSetRead, CreateDataSetMakesRecordLocks)
{
    std::unique_ptr<WdMSQuery> q = db->createDataSet();
    EXPECT_EQ(q->connection(), db.get());
    EXPECT_TRUE(q->recordLocksMake());
    q->setSql({"SELECT * FROM ITEMS WHERE UniqueKey = 'K2'"});
    q->open();
    q->edit();
    q->cancel();
    EXPECT_EQ(locker.calls, (QStringList{"acquire K2", "release LOCK-ITEMS.K2"}));
}

// "ARCHIVE DESC;QTY" puts K5, the only archived item, first, then K1 to K4 by QTY. The table name
// is also the updating table, so the edit writes K1. The "Cfg.." prefix reaches the other suite
// database, where CODE order puts DRG before GUN.
TEST_P(DataSetRead, TableOrderedByItsOrderFields)
{
    WdMSTable t;
    t.setConnection(db.get());
    t.setTableName("ITEMS");
    t.setOrderFields("ARCHIVE DESC;QTY");
    t.open();
    EXPECT_EQ(t.text("UniqueKey"), "K5");
    t.next();
    EXPECT_EQ(t.text("UniqueKey"), "K1");
    EXPECT_EQ(t.updatingTable(), "ITEMS");
    t.edit();
    t.setValue("NOTE", "table edit");
    t.post();
    EXPECT_EQ(scalar("SELECT NOTE FROM ITEMS WHERE UniqueKey = 'K1'").toString(), "table edit");

    WdMSTable reference;
    reference.setConnection(db.get());
    reference.setTableName("Cfg..CFGTYPE");
    reference.setOrderFields("CODE");
    reference.open();
    EXPECT_EQ(reference.text("CODE"), "DRG");
}

// The updating table is taken from the FROM clause, including its database prefix, and CODE serves
// as the key. DRG comes first in CODE order, so that is the row edited.
TEST_P(DataSetRead, EditsReachATableInAnotherSuiteDatabase)
{
    WdMSQuery q(db.get(), {"SELECT CODE, DESCRIPT FROM Cfg..CFGTYPE (READUNCOMMITTED)", "ORDER BY CODE"});
    q.setKeyFields("CODE");
    q.open();
    EXPECT_EQ(q.updatingTable(), "Cfg..CFGTYPE");
    q.edit();
    q.setValue("DESCRIPT", "Narcotics");
    q.post();
    auto cfg = dbs->connect("Cfg");
    EXPECT_EQ(cfg->scalar("SELECT DESCRIPT FROM CFGTYPE WHERE CODE = 'DRG'").toString(), "Narcotics");
    EXPECT_TRUE(locker.calls.isEmpty()); // no UniqueKey field, no lock
}

// Runs every read test once for each engine from allEngines().
INSTANTIATE_TEST_SUITE_P(Engines, DataSetRead, ::testing::ValuesIn(allEngines()), engineParamName);
