// The model adapter under QAbstractItemModelTester, through everything a grid sees a dataset do.
#include "db/DataSetModel.h"
#include "db/WdMSQuery.h"
#include "tests/db/DataSetFixture.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QSignalSpy>

using namespace ek;
using namespace ek::test;

namespace {

// Reuses the items fixture unchanged; each test builds its own query and model.
class DataSetModelTest : public ItemsFixture
{
};

} // namespace

// The model is attached before the query opens, so it starts with no rows or columns. The tester
// checks the model's consistency on every change and fails at once; the spies count row inserts,
// row removals and data changes.
TEST_P(DataSetModelTest, FollowsTheDataSetThroughItsLife)
{
    WdMSQuery q(db.get(), {"SELECT UniqueKey, EVPNO, QTY, ENTERED FROM ITEMS", "ORDER BY EVPNO"});
    q.afterInsert = [](DataSet& ds) { ds.setValue("UniqueKey", "NEW"); };
    DataSetModel model(&q);
    model.setTitle("EVPNO", "Property No.");
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
    q.open();
    ASSERT_EQ(model.rowCount(), 5);
    ASSERT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), "SO26EVP000001");
    EXPECT_EQ(model.data(model.index(0, 2), Qt::EditRole).toInt(), 10);
    EXPECT_EQ(model.data(model.index(0, 3), Qt::EditRole).toDateTime(),
              QDateTime(QDate(2026, 1, 1), QTime(8, 30)));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Property No.");
    // Upper-cased so the check does not depend on the case in which the engine reports the field
    // name.
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString().toUpper(), "QTY");

    // QTY > 30 keeps K4 and K5.
    q.setFilter([](const DataSet& ds) { return ds.integer("QTY") > 30; });
    EXPECT_EQ(model.rowCount(), 2);

    // The current row is the first visible one, so the inserted row appears at model row 0 with
    // one rowsInserted; cancel then gives one rowsRemoved.
    q.insert();
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), "NEW");
    q.cancel();
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(model.rowCount(), 2);

    q.setFilter({});
    // With the filter cleared, the appended row is the sixth, at model row 5.
    q.append();
    q.setValue("EVPNO", "SO26EVP000006");
    q.post();
    EXPECT_EQ(model.rowCount(), 6);
    EXPECT_EQ(model.data(model.index(5, 1)).toString(), "SO26EVP000006");

    changed.clear();
    q.first();
    q.edit();
    q.setValue("QTY", 12);
    // Only at least one dataChanged is required for the edited cell.
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(model.data(model.index(0, 2)).toInt(), 12);
    q.post();

    // Deletes K1, the first row, raising the removal count to two.
    q.deleteRecord();
    EXPECT_EQ(removed.count(), 2);
    EXPECT_EQ(model.rowCount(), 5);

    q.refresh();
    EXPECT_EQ(model.rowCount(), 5);
    q.close();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
}

// The instantiation also covers the test defined below it in this file.
INSTANTIATE_TEST_SUITE_P(Engines, DataSetModelTest, ::testing::ValuesIn(allEngines()), engineParamName);

// The unknown field is dropped and "evpno" matches EVPNO regardless of case, leaving two columns,
// QTY then EVPNO. columns() returns the dataset's own spelling of the names; ENTERED has no
// column, so columnOfField gives -1.
TEST_P(DataSetModelTest, ShowsTheChosenColumnsInOrderWithTheOwnersRoles)
{
    WdMSQuery q(db.get(), {"SELECT UniqueKey, EVPNO, QTY, ENTERED FROM ITEMS", "ORDER BY EVPNO"});
    DataSetModel model(&q);
    model.setColumns({"QTY", "NOSUCHFIELD", "evpno"});
    // Colours a row red when its QTY is above 30; only K4 and K5 qualify, so two cells are red.
    model.setRoleHook(Qt::BackgroundRole, [&model](const QModelIndex& index) -> QVariant {
        if (model.fieldValue(index.row(), "QTY").toInt() > 30)
            return QColor(Qt::red);
        return {};
    });
    // An empty string blanks column 0; an invalid QVariant leaves the dataset's value in place, as
    // column 1 shows.
    model.setRoleHook(Qt::DisplayRole, [](const QModelIndex& index) -> QVariant {
        return index.column() == 0 ? QVariant(QString()) : QVariant();
    });
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.columnCount(), 0);
    q.open();
    ASSERT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.columns(), (QStringList{q.fieldDef(q.fieldIndex("QTY")).name, q.fieldDef(q.fieldIndex("EVPNO")).name}));
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, DataSetModel::FieldNameRole).toString().toUpper(), "QTY");
    EXPECT_EQ(model.columnOfField("EVPNO"), 1);
    EXPECT_EQ(model.columnOfField("ENTERED"), -1);
    EXPECT_EQ(model.fieldOfColumn(1), q.fieldIndex("EVPNO"));
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), "SO26EVP000001");
    // The display hook blanks the first column; the edit role still gives the value.
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QString());
    EXPECT_EQ(model.data(model.index(0, 0), Qt::EditRole).toInt(), 10);
    int red = 0;
    for (int row = 0; row < model.rowCount(); ++row)
        if (model.data(model.index(row, 1), Qt::BackgroundRole).value<QColor>() == QColor(Qt::red))
            ++red;
    EXPECT_EQ(red, 2);
    // An empty list brings back all four fields.
    model.setColumns({});
    EXPECT_EQ(model.columnCount(), 4);
}
