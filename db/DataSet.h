#pragma once

#include "db/Params.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <vector>

class QSqlQuery;

namespace ek {

class WdSqlDatabase;

enum class DataSetState { Inactive, Browse, Edit, Insert };

struct FieldDef
{
    QString name;
    QMetaType::Type type = QMetaType::QString;
    bool calculated = false;
    int size = 0;
};

struct LocateOptions
{
    bool caseInsensitive = false;
    bool partialKey = false; // text values match when the field starts with them
};

// Takes and gives back the cross-workstation lock of a dataset's current row. Installed on a
// connection; the dataset calls it when a row goes into edit or is deleted and when the edit ends.
class RecordLocker
{
public:
    virtual ~RecordLocker() = default;
    // Raises an error when someone else holds the row; records what it holds in dataset.lockName().
    virtual void acquire(class DataSet& dataset) = 0;
    virtual void release(class DataSet& dataset) = 0;
};

// A statement's rows held in memory, with a current row, the edit states and the events the data
// modules rely on. Rows are stored once, in one flat vector; a filter only hides rows.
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
    void close();
    bool isActive() const { return m_state != DataSetState::Inactive; }
    void setActive(bool active) { active ? open() : close(); }
    // Closes and opens again; the current row goes back to the first.
    void refresh();
    DataSetState state() const { return m_state; }
    bool isEditing() const { return m_state == DataSetState::Edit || m_state == DataSetState::Insert; }
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool value) { m_readOnly = value; }

    // --- fields
    int fieldCount() const { return int(m_fields.size()); }
    const FieldDef& fieldDef(int index) const { return m_fields[index]; }
    const QVector<FieldDef>& fieldDefs() const { return m_fields; }
    int fieldIndex(const QString& name) const; // -1 when there is no such field
    int fieldIndexOrThrow(const QString& name) const;
    bool hasField(const QString& name) const { return fieldIndex(name) >= 0; }
    // A calculated field, filled by the onCalcFields handler; declare it before opening.
    void addCalculatedField(const QString& name, QMetaType::Type type, int size = 0);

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

    // --- navigation over the visible rows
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
    // Moves to the first row whose fields (";"-separated names) equal the values; false leaves the
    // current row where it was.
    bool locate(const QString& fieldNames, const QVariant& values, LocateOptions options = {});

    // Shows only the rows the predicate accepts; an empty function shows all.
    void setFilter(std::function<bool(const DataSet&)> predicate);
    bool isFiltered() const { return bool(m_filter); }

    // --- editing
    void edit();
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
    // True while the current row is in edit here, or someone else would refuse its edit.
    bool isLocked();
    bool refreshBeforeEdit() const { return m_refreshBeforeEdit; }
    void setRefreshBeforeEdit(bool value) { m_refreshBeforeEdit = value; }

    // The table that edits of this dataset write to, as written in the suite's SQL.
    virtual QString updatingTable() const = 0;
    // The fields that identify a row of the updating table (";"-separated); "UniqueKey" by default.
    QString keyFields() const { return m_keyFields; }
    void setKeyFields(const QString& names) { m_keyFields = names; }

    // --- master and detail: whenever the master's current row changes, this dataset is reopened
    // with its parameters set from the master's fields.
    void setMasterSource(DataSet* master, const QStringList& masterFields, const QStringList& detailParams);

    virtual Params& params() { return m_params; }
    const Params& params() const { return const_cast<DataSet*>(this)->params(); }
    Param& paramByName(const QString& name) { return params().byName(name); }

Q_SIGNALS:
    void opened();
    void closed();
    void scrolled();
    void rowsReset();
    void rowChanged(int row);
    void rowInserted(int row);
    void rowRemoved(int row);
    void stateChanged();

protected:
    // The statement that opens the dataset, in the suite's SQL with ":Name" parameters.
    virtual QString selectStatement() const = 0;
    virtual void beforeOpenCheck() {}

    Params m_params;

private:
    friend class DataSetModel;
    void requireConnection() const;
    void requireActive() const;
    void requireBrowse(const char* operation) const;
    void acquireRecordLock();
    void releaseRecordLock();
    int physicalRow(int visibleRow) const { return m_view.isEmpty() && !m_filter ? visibleRow : m_view[visibleRow]; }
    QVariant* rowData(int physical) { return m_values.data() + std::size_t(physical) * std::size_t(m_stride); }
    const QVariant* rowData(int physical) const { return m_values.data() + std::size_t(physical) * std::size_t(m_stride); }
    void rebuildView();
    void calculate(int physical);
    void setCurrent(int row, bool notify = true);
    void doScroll();
    QStringList writableColumns();
    void refreshCurrentFromTable();
    QVariantList keyValues(const QVariant* row, QString* condition) const;
    void reloadRowByKey(int physical);
    void fetch(QSqlQuery& query);

    QPointer<WdSqlDatabase> m_connection;
    DataSetState m_state = DataSetState::Inactive;
    QVector<FieldDef> m_fields;
    QVector<FieldDef> m_calculatedDefs;
    QHash<QString, int> m_fieldByUpperName;
    int m_stride = 0;
    int m_physicalCount = 0;
    std::vector<QVariant> m_values;
    QVector<int> m_view; // visible physical rows when filtered
    std::function<bool(const DataSet&)> m_filter;
    int m_current = -1;
    bool m_eof = true;
    bool m_bof = true;
    bool m_readOnly = false;
    bool m_modified = false;
    bool m_inCalc = false;
    std::vector<QVariant> m_original; // the row as it was before the edit
    bool m_recordLocksMake = true;
    bool m_refreshBeforeEdit = true;
    QString m_lockName;
    QString m_keyFields = QStringLiteral("UniqueKey");
    QPointer<DataSet> m_master;
    QStringList m_masterFields;
    QStringList m_detailParams;
    QMetaObject::Connection m_masterConnection;
};

} // namespace ek
