#pragma once

#include "db/Params.h"
#include "db/RecordLocker.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

namespace ek {

class RowReader;
class WdSqlDatabase;

enum class DataSetState
{
    Inactive,
    Browse,
    Edit,
    Insert
};

struct FieldDef
{
    QString name;
    QMetaType::Type type = QMetaType::QString;
    bool calculated = false;
    int size = 0;
    // Stored text without a size limit (a memo column).
    bool longText = false;
};

struct LocateOptions
{
    bool caseInsensitive = false;
    bool partialKey = false; // text values match when the field starts with them
};

// A statement's rows held in memory, with a current row, the edit states and the events the data
// modules rely on. Rows are stored once, in one flat vector; the visible order and a filter are lists
// of row numbers over it.
//
// Edits write through at once: post() runs one INSERT or UPDATE on the updating table (only the
// columns that table has, only the values that changed), deleteRecord() one DELETE, each by the key
// fields; either fails when the row is no longer there. A row going into edit or being deleted takes
// its record lock through the connection's RecordLocker, and gives it back when the edit ends (the
// locker keeps it until the end of a transaction open on the connection).
class DataSet : public QObject
{
    Q_OBJECT
  public:
    using Handler = std::function<void(DataSet&)>;

    explicit DataSet(QObject* parent = nullptr);
    ~DataSet() override;

    WdSqlDatabase* connection() const;
    void setConnection(WdSqlDatabase* connection);

    // --- lifecycle
    void open();
    // Discards an unposted edit and gives back the record lock.
    void close();
    bool isActive() const { return m_state != DataSetState::Inactive; }
    void setActive(bool active) { active ? open() : close(); }
    // Runs the statement again and returns to the same row (by key fields, else by position).
    void refresh();
    DataSetState state() const { return m_state; }
    bool isEditing() const { return m_state == DataSetState::Edit || m_state == DataSetState::Insert; }
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool value) { m_readOnly = value; }
    // Trailing blanks of text values are removed when read (on by default).
    bool trimVarChar() const { return m_trimVarChar; }
    void setTrimVarChar(bool value) { m_trimVarChar = value; }

    // --- fields
    int fieldCount() const { return int(m_fields.size()); }
    const FieldDef& fieldDef(int index) const { return m_fields[index]; }
    const QVector<FieldDef>& fieldDefs() const { return m_fields; }
    int fieldIndex(const QString& name) const; // -1 when there is no such field
    int fieldIndexOrThrow(const QString& name) const;
    bool hasField(const QString& name) const { return fieldIndex(name) >= 0; }
    // A calculated field, filled by the onCalcFields handler; declare it before opening.
    void addCalculatedField(const QString& name, QMetaType::Type type, int size = 0);

    // Whether value() reads a row now: the current one, or the one onCalcFields is filling.
    bool hasRowToRead() const { return currentPhysical() >= 0; }
    QVariant value(int field) const;
    QVariant value(const QString& name) const { return value(fieldIndexOrThrow(name)); }
    QString text(const QString& name) const;
    double number(const QString& name) const { return value(name).toDouble(); }
    int integer(const QString& name) const { return value(name).toInt(); }
    bool boolean(const QString& name) const;
    QDateTime dateTime(const QString& name) const;
    bool isNull(const QString& name) const { return value(name).isNull(); }
    // In Edit or Insert state; calculated fields also while onCalcFields runs.
    void setValue(int field, const QVariant& value);
    void setValue(const QString& name, const QVariant& value) { setValue(fieldIndexOrThrow(name), value); }
    // The value of a field in any visible row, without moving the current row.
    QVariant valueAt(int row, int field) const;

    // --- navigation over the visible rows; moving away from an edited row posts it (or cancels it
    // when nothing was changed)
    int recordCount() const;
    bool isEmpty() const { return recordCount() == 0; }
    int currentRow() const { return m_current; } // -1 when there is none
    void first();
    void last();
    void next();
    void prior();
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    void moveTo(int row);
    // Moves to the first row whose fields (";"-separated names) equal the values (a list for several
    // fields); false leaves the current row where it was.
    bool locate(const QString& fieldNames, const QVariant& values, LocateOptions options = {});

    // Shows only the rows the predicate accepts; an empty function shows all.
    void setFilter(std::function<bool(const DataSet&)> predicate);
    bool isFiltered() const { return bool(m_filter); }

    // --- editing
    void edit();
    // A new row before the current one; append() adds it after the last.
    void insert();
    void append();
    void post();
    void cancel();
    void deleteRecord();
    bool isModified() const { return m_modified; }

    // --- events, one handler each
    Handler afterOpen;
    Handler afterInsert;
    Handler beforePost;
    Handler afterPost;
    Handler afterScroll;
    Handler onCalcFields;
    Handler beforeDelete;
    Handler afterDelete;

    // --- record locks
    bool recordLocksMake() const { return m_recordLocksMake; }
    void setRecordLocksMake(bool value) { m_recordLocksMake = value; }
    bool recordLocksCheck() const { return m_recordLocksMake; }
    void setRecordLocksCheck(bool value) { m_recordLocksMake = value; }
    // The lock this dataset holds (empty when none); the record locker keeps it.
    QString lockName() const { return m_lockName; }
    void setLockName(const QString& name) { m_lockName = name; }
    // False when this dataset makes no locks; else true while its current row is in edit here, or
    // when putting it into edit fails (someone else holds it). The trial edit is cancelled at once.
    bool isLocked();
    bool refreshBeforeEdit() const { return m_refreshBeforeEdit; }
    void setRefreshBeforeEdit(bool value) { m_refreshBeforeEdit = value; }

    // The table that edits of this dataset write to, as written in the suite's SQL.
    virtual QString updatingTable() const = 0;
    // The fields that identify a row of the updating table (";"-separated); "UniqueKey" by default.
    QString keyFields() const { return m_keyFields; }
    void setKeyFields(const QString& names) { m_keyFields = names; }

    // --- master and detail: while this dataset is open it shows the rows of the master's current
    // row: whenever that changes it is reopened with its parameters set from the master's fields
    // (null when the master has no current row).
    void setMasterSource(DataSet* master, const QStringList& masterFields, const QStringList& detailParams);

    virtual Params& params() { return m_params; }
    const Params& params() const { return const_cast<DataSet*>(this)->params(); }
    Param& paramByName(const QString& name) { return params().byName(name); }

    // The name used in messages: the object name, or the class name when it has none.
    QString displayName() const;

  Q_SIGNALS:
    void opened();
    void closed();
    void scrolled();
    // Every row may have changed (open, close, refresh, filter).
    void aboutToReset();
    void rowsReset();
    void rowChanged(int row);
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    void stateChanged();

  protected:
    // The statement that opens the dataset, in the suite's SQL with ":Name" parameters.
    virtual QString selectStatement() const = 0;
    virtual void beforeOpenCheck() {}

    Params m_params;

  private:
    // Reading and storage (DataSet.cpp)
    void requireConnection() const;
    void requireActive() const;
    void load();
    void fetch(RowReader& reader);
    void dropRows();
    const QVector<int>& visible() const { return m_filter ? m_filtered : m_rows; }
    int physicalRow(int visibleRow) const { return visible()[visibleRow]; }
    int currentPhysical() const;
    const QVariant& cell(int physical, int field) const;
    QVariant& writableCell(int physical, int field);
    void rebuildFilter();
    void calculate(int physical);
    // Makes `row` current (none when there are no rows) and tells afterScroll and the details.
    void setCurrent(int row, bool bof = false, bool eof = false);
    void doScroll();
    void checkBrowseMode();
    bool rowMatches(int physical, const QVector<int>& columns, const QVariantList& wanted,
                    LocateOptions options) const;
    void followMaster();
    void takeMasterValues();

    // Editing and record locks (DataSetEditing.cpp)
    void requireWritable() const;
    void acquireRecordLock();
    void releaseRecordLock();
    QStringList writableColumns() const;
    // The updating table's columns that this dataset holds as stored (not calculated) fields.
    struct StoredColumn
    {
        QString column;
        int field;
    };
    const QVector<StoredColumn>& storedColumns() const;
    struct StoredColumns
    {
        QString table;
        QVector<StoredColumn> columns;
    };
    QString keyCondition(const QVariant* row, QVariantList& values) const;
    bool hasKeyFields() const;
    // Reads the row again from the updating table by its key; false when it is gone.
    bool reloadRow(int physical);
    void startInsert(int at);
    void removeVisibleRow(int at);
    void writeInsert(int physical);
    void writeUpdate(int physical);

    QPointer<WdSqlDatabase> m_connection;
    QMetaObject::Connection m_connectionClosing;
    DataSetState m_state = DataSetState::Inactive;
    QVector<FieldDef> m_fields;
    QVector<FieldDef> m_calculatedDefs;
    QHash<QString, int> m_fieldByUpperName;
    // Columns whose date-times arrive as text: turned into QDateTime when first read.
    std::vector<bool> m_textDates;
    int m_stride = 0;
    // Every row ever read or inserted since open, field after field; deleted rows stay unreferenced.
    // A QList: QVariant is relocatable, so growing it reallocates in place instead of moving each value.
    mutable QList<QVariant> m_values;
    QVector<int> m_rows;     // live rows in display order
    QVector<int> m_filtered; // the rows of m_rows the filter accepts
    std::function<bool(const DataSet&)> m_filter;
    int m_current = -1;
    int m_evalRow = -1; // the row a filter or onCalcFields is looking at, else -1
    bool m_eof = true;
    bool m_bof = true;
    bool m_readOnly = false;
    bool m_trimVarChar = true;
    bool m_modified = false;
    std::vector<QVariant> m_original; // the row as it was before the edit
    bool m_recordLocksMake = true;
    bool m_refreshBeforeEdit = true;
    QString m_lockName;
    QString m_keyFields = QStringLiteral("UniqueKey");
    // What storedColumns() found for the fields read last and the table written to.
    mutable std::optional<StoredColumns> m_storedColumns;
    QPointer<DataSet> m_master;
    QStringList m_masterFields;
    QStringList m_detailParams;
    QVector<QPointer<DataSet>> m_details;
};

} // namespace ek
