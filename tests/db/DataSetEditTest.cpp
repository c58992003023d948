// Editing through datasets on both engines: states, events, write-through, and the record-lock
// hooks called at the right moments.
#include "db/Error.h"
#include "db/WdMSQuery.h"
#include "tests/db/DataSetFixture.h"

using namespace ek;
using namespace ek::test;

namespace {

class DataSetEdit : public ItemsFixture
{
  protected:
    // Runs the base setup first and stops if it skipped the engine, because GoogleTest still calls
    // the rest of this method after a skip and the connection would not exist. The query reads all
    // ITEMS in EVPNO order, so row 0 is K1 and row 4 is K5, and its hooks write each event they
    // see into events.
    void SetUp() override
    {
        ItemsFixture::SetUp();
        if (IsSkipped())
            return;
        q = std::make_unique<WdMSQuery>(db.get(), QStringList{"SELECT * FROM ITEMS", "ORDER BY EVPNO"});
        // The object name is the prefix of the dataset's error messages, as in "qryItems: Dataset
        // not in edit or insert mode" further down.
        q->setObjectName("qryItems");
        q->afterInsert = [this](DataSet& ds) {
            events << "afterInsert";
            // UniqueKey is the NOT NULL primary key, so every new row needs one before it can be
            // posted; the counter numbers them NEW1, NEW2 and so on.
            ds.setValue("UniqueKey", QStringLiteral("NEW%1").arg(++inserted));
        };
        q->beforePost = [this](DataSet& ds) {
            events << "beforePost";
            // While refusePost is set, any post fails here with a message such as "K1 refused",
            // before anything reaches the server.
            if (refusePost)
                throw Error(QStringLiteral("%1 refused").arg(ds.text("UniqueKey")));
        };
        q->afterPost = [this](DataSet&) { events << "afterPost"; };
        // Records the key of the row it lands on, so tests can check the order of moves, for
        // example "afterScroll K2".
        q->afterScroll = [this](DataSet& ds) { events << "afterScroll " + ds.text("UniqueKey"); };
        q->beforeDelete = [this](DataSet&) { events << "beforeDelete"; };
        q->afterDelete = [this](DataSet&) { events << "afterDelete"; };
        q->open();
        // Discards the scroll to K1 that opening caused, so each test sees only the events it
        // triggers.
        events.clear();
    }

    QString note(const QString& key)
    {
        // Reads from the server rather than the dataset's buffer; a NULL NOTE converts to an empty
        // string, which is why untouched rows compare equal to "".
        return scalar("SELECT NOTE FROM ITEMS WHERE UniqueKey = '" + key + "'").toString();
    }
    // Counts rows on the server, 5 after setup, so tests can tell real inserts and deletes from
    // buffer-only changes.
    int itemCount() { return scalar("SELECT COUNT(*) FROM ITEMS").toInt(); }

    std::unique_ptr<WdMSQuery> q;
    QStringList events;
    int inserted = 0;
    bool refusePost = false;
};

} // namespace

// The lock name exists only while the edit lasts: acquire sets "LOCK-ITEMS.K1" and post releases
// it by that name. K2's empty NOTE shows that the post wrote only K1's row.
TEST_P(DataSetEdit, EditPostWritesOnlyTheRowAndReleasesTheLock)
{
    q->edit();
    EXPECT_EQ(q->state(), DataSetState::Edit);
    EXPECT_FALSE(q->isModified());
    q->setValue("NOTE", "it's checked");
    EXPECT_TRUE(q->isModified());
    EXPECT_EQ(q->lockName(), "LOCK-ITEMS.K1");
    q->post();
    EXPECT_EQ(q->state(), DataSetState::Browse);
    EXPECT_EQ(note("K1"), "it's checked");
    EXPECT_EQ(note("K2"), "");
    EXPECT_TRUE(q->lockName().isEmpty());
    EXPECT_EQ(locker.calls, (QStringList{"acquire K1", "release LOCK-ITEMS.K1"}));
    EXPECT_EQ(events, (QStringList{"beforePost", "afterPost"}));
}

// The buffer still holds K1's old NULL NOTE, but edit rereads the row from the server and picks up
// the other connection's note. Post then writes only QTY, so the EVPNO that the other connection
// changed after the edit began survives.
TEST_P(DataSetEdit, EditStartsFromTheServersRowAndKeepsOthersChanges)
{
    auto other = dbs->connect("Evidence");
    other->executeNonQuery("UPDATE ITEMS SET NOTE = 'from elsewhere' WHERE UniqueKey = 'K1'");
    EXPECT_TRUE(q->isNull("NOTE"));
    q->edit();
    EXPECT_EQ(q->text("NOTE"), "from elsewhere");
    q->setValue("QTY", 11);
    other->executeNonQuery("UPDATE ITEMS SET EVPNO = 'CHANGED' WHERE UniqueKey = 'K1'");
    q->post();
    // Only the changed column is written: the other workstation's later change stays.
    EXPECT_EQ(scalar("SELECT EVPNO FROM ITEMS WHERE UniqueKey = 'K1'").toString(), "CHANGED");
    EXPECT_EQ(scalar("SELECT QTY FROM ITEMS WHERE UniqueKey = 'K1'").toInt(), 11);
    EXPECT_EQ(note("K1"), "from elsewhere");
}

// Edit takes the lock first and then rereads the row; the row is gone, so the reread fails, the
// lock is released and the dataset stays in Browse.
TEST_P(DataSetEdit, EditOfARowDeletedElsewhereFailsAndGivesTheLockBack)
{
    auto other = dbs->connect("Evidence");
    other->executeNonQuery("DELETE FROM ITEMS WHERE UniqueKey = 'K1'");
    EXPECT_THROW(q->edit(), DbError);
    EXPECT_EQ(q->state(), DataSetState::Browse);
    EXPECT_EQ(locker.calls, (QStringList{"acquire K1", "release LOCK-ITEMS.K1"}));
}

// K1's QTY is 1 * 10 = 10, so cancel brings back both the buffer and the server value; no post
// hooks run.
TEST_P(DataSetEdit, CancelRestoresTheRow)
{
    q->edit();
    q->setValue("QTY", 999);
    EXPECT_EQ(q->integer("QTY"), 999);
    q->cancel();
    EXPECT_EQ(q->state(), DataSetState::Browse);
    EXPECT_EQ(q->integer("QTY"), 10);
    EXPECT_EQ(scalar("SELECT QTY FROM ITEMS WHERE UniqueKey = 'K1'").toInt(), 10);
    EXPECT_EQ(locker.calls, (QStringList{"acquire K1", "release LOCK-ITEMS.K1"}));
    EXPECT_TRUE(events.isEmpty());
}

// A throw from beforePost stops the post before any write. The dataset stays in Edit with its
// value and its lock, so a second post after refusePost is cleared succeeds; the events show two
// beforePost calls but only one afterPost.
TEST_P(DataSetEdit, ThrowingBeforePostLeavesTheRowInEditAndWritesNothing)
{
    q->edit();
    q->setValue("NOTE", "not yet");
    refusePost = true;
    EXPECT_THROW(q->post(), Error);
    EXPECT_EQ(q->state(), DataSetState::Edit);
    EXPECT_EQ(q->text("NOTE"), "not yet");
    EXPECT_EQ(note("K1"), "");
    EXPECT_EQ(locker.calls, (QStringList{"acquire K1"})); // the lock stays while the edit goes on
    refusePost = false;
    q->post();
    EXPECT_EQ(note("K1"), "not yet");
    EXPECT_EQ(locker.calls, (QStringList{"acquire K1", "release LOCK-ITEMS.K1"}));
    EXPECT_EQ(events, (QStringList{"beforePost", "beforePost", "afterPost"}));
}

TEST_P(DataSetEdit, FailedPostKeepsTheEditAndItsLock)
{
    q->edit();
    // A null QVariant that carries the Int type, which the server must reject for the NOT NULL
    // ARCHIVE column.
    q->setValue("ARCHIVE", QVariant(QMetaType(QMetaType::Int))); // NOT NULL
    EXPECT_THROW(q->post(), DbError);
    EXPECT_EQ(q->state(), DataSetState::Edit);
    EXPECT_EQ(locker.calls, (QStringList{"acquire K1"}));
    q->cancel();
    EXPECT_EQ(locker.calls, (QStringList{"acquire K1", "release LOCK-ITEMS.K1"}));
}

// K3 is row 2, and insert places the new row at row 2, pushing K3 to row 3 and giving six rows in
// the buffer but still five on the server. Post reads back the server's default of 0 for ARCHIVE.
// Neither insert nor append calls the locker.
TEST_P(DataSetEdit, InsertPostTakesNoLockAndReadsTheServersDefaults)
{
    ASSERT_TRUE(q->locate("UniqueKey", "K3"));
    // Drops the afterScroll that locate produced, so only the insert's own events remain.
    events.clear();
    q->insert();
    EXPECT_EQ(q->state(), DataSetState::Insert);
    EXPECT_EQ(q->currentRow(), 2); // before the current row
    EXPECT_EQ(q->recordCount(), 6);
    EXPECT_EQ(events, (QStringList{"afterInsert", "afterScroll NEW1"}));
    q->setValue("EVPNO", "SO26EVP000009");
    q->post();
    EXPECT_EQ(q->state(), DataSetState::Browse);
    EXPECT_EQ(q->text("UniqueKey"), "NEW1");
    EXPECT_EQ(q->integer("ARCHIVE"), 0); // the column's default, read back
    EXPECT_FALSE(q->isNull("ARCHIVE"));
    EXPECT_EQ(itemCount(), 6);
    EXPECT_TRUE(locker.calls.isEmpty());

    // Append adds the row after the last of the six, at row 6, and afterInsert gives it the key
    // NEW2.
    q->append();
    EXPECT_EQ(q->currentRow(), 6);
    EXPECT_TRUE(q->text("UniqueKey").startsWith("NEW"));
    q->post();
    EXPECT_EQ(itemCount(), 7);
    q->last();
    EXPECT_EQ(q->text("UniqueKey"), "NEW2");
    EXPECT_TRUE(locker.calls.isEmpty());
}

TEST_P(DataSetEdit, CancelledInsertLeavesNothing)
{
    q->last();
    q->insert();
    EXPECT_EQ(q->recordCount(), 6);
    q->cancel();
    EXPECT_EQ(q->state(), DataSetState::Browse);
    EXPECT_EQ(q->recordCount(), 5);
    EXPECT_EQ(q->text("UniqueKey"), "K5");
    EXPECT_EQ(itemCount(), 5);

    // An inserted row nobody touched is dropped when the user moves on.
    q->afterInsert = nullptr;
    q->insert();
    q->first();
    EXPECT_EQ(q->recordCount(), 5);
    EXPECT_EQ(itemCount(), 5);
    EXPECT_TRUE(locker.calls.isEmpty());
}

// next() posts K1's changed row before it moves, which is why afterPost comes before "afterScroll
// K2". prior() cancels the unchanged edit of K2, and each row's lock is released in turn.
TEST_P(DataSetEdit, MovingAwayPostsAChangedRowAndCancelsAnUnchangedOne)
{
    q->edit();
    q->setValue("NOTE", "posted by next");
    q->next();
    EXPECT_EQ(note("K1"), "posted by next");
    EXPECT_EQ(q->text("UniqueKey"), "K2");
    q->edit();
    q->prior();
    EXPECT_EQ(q->state(), DataSetState::Browse);
    EXPECT_EQ(locker.calls,
              (QStringList{"acquire K1", "release LOCK-ITEMS.K1", "acquire K2", "release LOCK-ITEMS.K2"}));
    EXPECT_EQ(events, (QStringList{"beforePost", "afterPost", "afterScroll K2", "afterScroll K1"}));
}

// Deleting K2 at row 1 leaves four rows and lands on K3. K3 is the row CHILD's CH1 refers to, so
// the server refuses its delete, yet acquire and release still pair up. Deleting the last row, K5,
// lands on K4.
TEST_P(DataSetEdit, DeleteTakesAndGivesBackTheLock)
{
    ASSERT_TRUE(q->locate("UniqueKey", "K2"));
    events.clear();
    q->deleteRecord();
    EXPECT_EQ(q->recordCount(), 4);
    EXPECT_EQ(q->text("UniqueKey"), "K3"); // the row after the deleted one
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ITEMS WHERE UniqueKey = 'K2'").toInt(), 0);
    EXPECT_EQ(locker.calls, (QStringList{"acquire K2", "release LOCK-ITEMS.K2"}));
    EXPECT_EQ(events, (QStringList{"beforeDelete", "afterDelete", "afterScroll K3"}));

    // The row another table refers to cannot go; the lock goes back all the same.
    locker.calls.clear();
    EXPECT_THROW(q->deleteRecord(), DbError);
    EXPECT_EQ(q->recordCount(), 4);
    EXPECT_EQ(q->text("UniqueKey"), "K3");
    EXPECT_EQ(locker.calls, (QStringList{"acquire K3", "release LOCK-ITEMS.K3"}));

    q->last();
    q->deleteRecord();
    EXPECT_EQ(q->text("UniqueKey"), "K4");
    EXPECT_EQ(itemCount(), 3);
}

// The dataset still holds K2 after another connection deleted it, so the delete changes no row and
// fails with the same message an update would give. Only beforeDelete runs, the buffer keeps five
// rows, and the server has four.
TEST_P(DataSetEdit, DeleteOfARowDeletedElsewhereFailsAsAnUpdateWouldAndGivesTheLockBack)
{
    auto other = dbs->connect("Evidence");
    other->executeNonQuery("DELETE FROM ITEMS WHERE UniqueKey = 'K2'");
    ASSERT_TRUE(q->locate("UniqueKey", "K2"));
    events.clear();
    try {
        q->deleteRecord();
        FAIL() << "the row was already gone";
    } catch (const DbError& e) {
        EXPECT_EQ(e.message(),
                  "qryItems: the row was not found in ITEMS; another user may have changed or deleted it.");
    }
    EXPECT_EQ(q->recordCount(), 5);
    EXPECT_EQ(q->text("UniqueKey"), "K2");
    EXPECT_EQ(locker.calls, (QStringList{"acquire K2", "release LOCK-ITEMS.K2"}));
    EXPECT_EQ(events, (QStringList{"beforeDelete"}));
    EXPECT_EQ(itemCount(), 4);
}

// A refused acquire sets no lock name, so neither the failed edit nor the failed delete has a
// release to make.
TEST_P(DataSetEdit, RefusedLockLeavesTheDataSetInBrowse)
{
    locker.refused << "K1";
    EXPECT_THROW(q->edit(), DbError);
    EXPECT_EQ(q->state(), DataSetState::Browse);
    EXPECT_TRUE(q->lockName().isEmpty());
    EXPECT_THROW(q->deleteRecord(), DbError);
    EXPECT_EQ(itemCount(), 5);
    EXPECT_EQ(q->recordCount(), 5);
    EXPECT_EQ(locker.calls, (QStringList{"acquire K1", "acquire K1"}));
}

// close() during an edit drops the change, leaving K1's NOTE empty, and releases the lock.
// Destroying the query while it edits K2 releases that lock too.
TEST_P(DataSetEdit, ClosingOrDestroyingGivesTheLockBack)
{
    q->edit();
    q->setValue("NOTE", "never posted");
    q->close();
    EXPECT_EQ(locker.calls, (QStringList{"acquire K1", "release LOCK-ITEMS.K1"}));
    EXPECT_EQ(note("K1"), "");

    locker.calls.clear();
    q->open();
    q->next();
    q->edit();
    q.reset();
    EXPECT_EQ(locker.calls, (QStringList{"acquire K2", "release LOCK-ITEMS.K2"}));
}

// isLocked on K1 takes and gives back the lock, so it reports false. K2 is refused, so it reports
// true, and the dataset stays in Browse.
TEST_P(DataSetEdit, IsLockedTriesAnEditAndCancelsIt)
{
    EXPECT_FALSE(q->isLocked());
    EXPECT_EQ(q->state(), DataSetState::Browse);
    EXPECT_EQ(locker.calls, (QStringList{"acquire K1", "release LOCK-ITEMS.K1"}));

    locker.calls.clear();
    locker.refused << "K2";
    q->next();
    EXPECT_TRUE(q->isLocked());
    EXPECT_EQ(q->state(), DataSetState::Browse);

    q->prior();
    q->edit();
    // While this dataset is itself editing K1, isLocked reports true.
    EXPECT_TRUE(q->isLocked());
    q->cancel();

    locker.calls.clear();
    // With lock-making off, the locker is never called, so K2 shows as unlocked even though it is
    // on the refused list, and it can be edited, posted and deleted, leaving four items.
    q->setRecordLocksMake(false);
    q->next();
    EXPECT_FALSE(q->isLocked());
    q->edit();
    q->setValue("NOTE", "no lock");
    q->post();
    q->deleteRecord();
    EXPECT_TRUE(locker.calls.isEmpty());
    EXPECT_EQ(itemCount(), 4);
}

// Without a UniqueKey column there is no lock, and the EVPNO key field is what finds the row to
// update or delete; next() moves to K2, which is then deleted.
TEST_P(DataSetEdit, RowsWithoutUniqueKeyTakeNoLock)
{
    WdMSQuery plain(db.get(), {"SELECT EVPNO, NOTE FROM ITEMS", "ORDER BY EVPNO"});
    plain.setKeyFields("EVPNO");
    plain.open();
    EXPECT_FALSE(plain.isLocked());
    plain.edit();
    plain.setValue("NOTE", "free");
    plain.post();
    EXPECT_EQ(note("K1"), "free");
    plain.next();
    plain.deleteRecord();
    EXPECT_EQ(itemCount(), 4);
    EXPECT_TRUE(locker.calls.isEmpty());

    // Without its key fields a dataset cannot say which row to write.
    WdMSQuery keyless(db.get(), {"SELECT EVPNO, NOTE FROM ITEMS"});
    keyless.open();
    keyless.edit();
    keyless.setValue("NOTE", "nowhere");
    EXPECT_THROW(keyless.post(), DbError);
}

// Outside Edit or Insert, setValue throws. A read-only dataset refuses edit, insert and delete
// before it asks for a lock.
TEST_P(DataSetEdit, RefusesChangesOutsideEditAndOnReadOnlyDataSets)
{
    try {
        q->setValue("NOTE", "x");
        FAIL() << "expected an error";
    } catch (const DbError& e) {
        EXPECT_EQ(e.message(), "qryItems: Dataset not in edit or insert mode");
    }
    q->setReadOnly(true);
    EXPECT_THROW(q->edit(), DbError);
    EXPECT_THROW(q->insert(), DbError);
    EXPECT_THROW(q->deleteRecord(), DbError);
    EXPECT_EQ(q->state(), DataSetState::Browse);
    EXPECT_TRUE(locker.calls.isEmpty());
    EXPECT_TRUE(q->isLocked()); // an edit that cannot start counts as locked
}

// The filter QTY >= 30 keeps K3, K4 and K5, so insert goes before K3. The new row's QTY of 35
// passes the filter, giving 4. With the filter cleared, the new row sits at full-order row 2, just
// before K3, not at row 0.
TEST_P(DataSetEdit, EditsOfAFilteredDataSetKeepTheFullOrder)
{
    q->setFilter([](const DataSet& ds) { return ds.integer("QTY") >= 30; });
    ASSERT_EQ(q->recordCount(), 3);
    q->insert(); // before K3
    q->setValue("QTY", 35);
    q->post();
    EXPECT_EQ(q->recordCount(), 4);
    q->setFilter({});
    ASSERT_EQ(q->recordCount(), 6);
    EXPECT_EQ(q->valueAt(2, q->fieldIndex("UniqueKey")).toString(), "NEW1");
    EXPECT_EQ(q->valueAt(3, q->fieldIndex("UniqueKey")).toString(), "K3");
}

// Runs every test of the suite once for each engine returned by allEngines(), naming each run with
// engineParamName.
INSTANTIATE_TEST_SUITE_P(Engines, DataSetEdit, ::testing::ValuesIn(allEngines()), engineParamName);
