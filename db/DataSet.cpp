#include "db/DataSet.h"

#include "db/Error.h"
#include "db/SqlText.h"
#include "db/WdSqlDatabase.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <sqlite3.h>

namespace ek {

namespace {

bool isSqliteDateType(const char* declared)
{
    if (!declared)
        return false;
    const QByteArray t = QByteArray(declared).toUpper();
    return t.contains("DATE") || t.contains("TIME");
}

// The SQLite driver hands date-time columns over as text; they are stored in ISO form.
QVariant sqliteDateTime(const QVariant& v)
{
    if (v.isNull() || v.typeId() != QMetaType::QString)
        return v.isNull() ? QVariant(QMetaType(QMetaType::QDateTime)) : v;
    const QString s = v.toString();
    QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(s, Qt::ISODate);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(s.left(10), Qt::ISODate);
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    return dt.isValid() ? QVariant(dt) : v;
}

bool valuesEqual(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a == b || a.toString() == b.toString();
}

} // namespace

DataSet::DataSet(QObject* parent) : QObject(parent) {}

DataSet::~DataSet()
{
    // A dataset destroyed in edit mode still gives its lock back.
    if (isActive()) {
        try {
            close();
        } catch (...) {
        }
    }
}

WdSqlDatabase* DataSet::connection() const
{
    return m_connection;
}

void DataSet::setConnection(WdSqlDatabase* connection)
{
    if (isActive())
        close();
    m_connection = connection;
}

void DataSet::requireConnection() const
{
    if (!m_connection)
        throw DbError(QStringLiteral("%1: no connection").arg(objectName().isEmpty() ? QStringLiteral("DataSet") : objectName()));
}

void DataSet::requireActive() const
{
    if (!isActive())
        throw DbError(QStringLiteral("%1: Cannot perform this operation on a closed dataset")
                          .arg(objectName().isEmpty() ? QStringLiteral("DataSet") : objectName()));
}

void DataSet::requireBrowse(const char* operation) const
{
    requireActive();
    if (isEditing())
        throw DbError(QStringLiteral("%1: cannot %2 while a row is being edited").arg(objectName(), QLatin1String(operation)));
}

void DataSet::open()
{
    if (isActive())
        return;
    requireConnection();
    beforeOpenCheck();
    m_connection->ensureOpen();

    const QString statement = selectStatement();
    const sqltext::PositionalSql positional = sqltext::toPositional(statement);
    QVariantList values;
    for (const QString& name : positional.names) {
        const Param* p = params().find(name);
        values << (p ? p->value : QVariant());
    }
    QSqlQuery query = m_connection->execPositional(positional.sql, values);
    fetch(query);
    m_state = DataSetState::Browse;
    m_lockName.clear();
    rebuildView();
    Q_EMIT rowsReset();
    Q_EMIT stateChanged();
    Q_EMIT opened();
    if (afterOpen)
        afterOpen(*this);
    setCurrent(recordCount() > 0 ? 0 : -1);
}

void DataSet::fetch(QSqlQuery& query)
{
    const QSqlRecord record = query.record();
    const int columns = record.count();
    m_fields.clear();
    m_fieldByUpperName.clear();
    QVector<bool> convertDate(columns, false);
    sqlite3_stmt* stmt = nullptr;
    if (m_connection->engine() == Engine::SQLite) {
        const QVariant handle = query.result()->handle();
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3_stmt*") == 0)
            stmt = *static_cast<sqlite3_stmt* const*>(handle.constData());
    }
    for (int i = 0; i < columns; ++i) {
        const QSqlField f = record.field(i);
        FieldDef def{f.name(), QMetaType::Type(f.metaType().id()), false, f.length() > 0 ? f.length() : 0};
        if (stmt && isSqliteDateType(sqlite3_column_decltype(stmt, i))) {
            convertDate[i] = true;
            def.type = QMetaType::QDateTime;
        }
        m_fields.push_back(def);
    }
    for (const FieldDef& calc : m_calculatedDefs)
        m_fields.push_back(calc);
    for (int i = 0; i < m_fields.size(); ++i) {
        const QString upper = m_fields[i].name.toUpper();
        if (!m_fieldByUpperName.contains(upper))
            m_fieldByUpperName.insert(upper, i);
    }
    m_stride = int(m_fields.size());
    m_values.clear();
    m_physicalCount = 0;
    const bool anyDate = convertDate.contains(true);
    while (query.next()) {
        m_values.resize(m_values.size() + std::size_t(m_stride));
        QVariant* row = rowData(m_physicalCount);
        for (int i = 0; i < columns; ++i)
            row[i] = query.value(i);
        if (anyDate)
            for (int i = 0; i < columns; ++i)
                if (convertDate[i])
                    row[i] = sqliteDateTime(row[i]);
        ++m_physicalCount;
    }
    if (query.lastError().isValid())
        throw DbError(query.lastError().text(), query.lastQuery());
    if (!m_calculatedDefs.isEmpty())
        for (int r = 0; r < m_physicalCount; ++r)
            calculate(r);
}

void DataSet::close()
{
    if (!isActive())
        return;
    // The edit ends without posting; the lock goes back whatever happened.
    m_original.clear();
    m_modified = false;
    m_state = DataSetState::Inactive;
    releaseRecordLock();
    m_values.clear();
    m_values.shrink_to_fit();
    m_physicalCount = 0;
    m_view.clear();
    m_current = -1;
    m_eof = m_bof = true;
    Q_EMIT rowsReset();
    Q_EMIT stateChanged();
    Q_EMIT closed();
}

void DataSet::refresh()
{
    requireBrowse("refresh");
    close();
    open();
}

int DataSet::fieldIndex(const QString& name) const
{
    return m_fieldByUpperName.value(name.toUpper(), -1);
}

int DataSet::fieldIndexOrThrow(const QString& name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw DbError(QStringLiteral("%1: Field '%2' not found").arg(objectName().isEmpty() ? QStringLiteral("DataSet") : objectName(), name));
    return i;
}

void DataSet::addCalculatedField(const QString& name, QMetaType::Type type, int size)
{
    m_calculatedDefs.push_back(FieldDef{name, type, true, size});
}

QVariant DataSet::value(int field) const
{
    if (m_current < 0 || field < 0 || field >= m_stride)
        return QVariant();
    return rowData(physicalRow(m_current))[field];
}

QVariant DataSet::valueAt(int row, int field) const
{
    if (row < 0 || row >= recordCount() || field < 0 || field >= m_stride)
        return QVariant();
    return rowData(physicalRow(row))[field];
}

QString DataSet::text(const QString& name) const
{
    const QVariant v = value(name);
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QLocale().dateTimeFormat(QLocale::ShortFormat));
    return v.toString();
}

bool DataSet::boolean(const QString& name) const
{
    const QVariant v = value(name);
    if (v.typeId() == QMetaType::QString)
        return v.toString() == QLatin1String("1") || v.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    return v.toBool();
}

QDateTime DataSet::dateTime(const QString& name) const
{
    const QVariant v = value(name);
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    return sqliteDateTime(v).toDateTime();
}

void DataSet::setValue(int field, const QVariant& value)
{
    requireActive();
    if (field < 0 || field >= m_stride)
        throw DbError(QStringLiteral("%1: field index %2 out of range").arg(objectName()).arg(field));
    const bool calculatedWrite = m_inCalc && m_fields[field].calculated;
    if (!isEditing() && !calculatedWrite)
        throw DbError(QStringLiteral("%1: Dataset not in edit or insert mode").arg(objectName().isEmpty() ? QStringLiteral("DataSet") : objectName()));
    if (m_current < 0)
        return;
    QVariant& slot = rowData(physicalRow(m_current))[field];
    if (valuesEqual(slot, value) && slot.isNull() == value.isNull())
        return;
    slot = value;
    if (!calculatedWrite) {
        m_modified = true;
        Q_EMIT rowChanged(m_current);
    }
}

int DataSet::recordCount() const
{
    if (!isActive())
        return 0;
    return m_filter ? int(m_view.size()) : m_physicalCount;
}

void DataSet::rebuildView()
{
    m_view.clear();
    if (!m_filter)
        return;
    // The predicate reads the row through the usual accessors, so point the cursor at each in turn.
    const int saved = m_current;
    const bool savedEof = m_eof, savedBof = m_bof;
    auto viewSaved = m_filter;
    m_filter = nullptr;
    for (int r = 0; r < m_physicalCount; ++r) {
        m_current = r;
        if (viewSaved(*this))
            m_view.push_back(r);
    }
    m_filter = std::move(viewSaved);
    m_current = saved;
    m_eof = savedEof;
    m_bof = savedBof;
}

void DataSet::setFilter(std::function<bool(const DataSet&)> predicate)
{
    if (isEditing())
        post();
    m_filter = std::move(predicate);
    if (!isActive())
        return;
    rebuildView();
    Q_EMIT rowsReset();
    setCurrent(recordCount() > 0 ? 0 : -1);
}

void DataSet::setCurrent(int row, bool notify)
{
    m_current = row;
    m_bof = row <= 0;
    m_eof = row < 0 || row >= recordCount() - 1;
    if (recordCount() == 0)
        m_eof = m_bof = true;
    if (notify)
        doScroll();
}

void DataSet::doScroll()
{
    Q_EMIT scrolled();
    if (afterScroll)
        afterScroll(*this);
}

void DataSet::first()
{
    requireActive();
    if (isEditing())
        post();
    setCurrent(recordCount() > 0 ? 0 : -1);
}

void DataSet::last()
{
    requireActive();
    if (isEditing())
        post();
    setCurrent(recordCount() - 1);
}

void DataSet::next()
{
    requireActive();
    if (isEditing())
        post();
    if (m_current + 1 < recordCount()) {
        setCurrent(m_current + 1);
        m_eof = false;
    } else {
        m_eof = true;
    }
}

void DataSet::prior()
{
    requireActive();
    if (isEditing())
        post();
    if (m_current > 0) {
        setCurrent(m_current - 1);
        m_bof = false;
    } else {
        m_bof = true;
    }
}

void DataSet::moveTo(int row)
{
    requireActive();
    if (row < 0 || row >= recordCount())
        return;
    if (isEditing())
        post();
    if (row != m_current)
        setCurrent(row);
}

bool DataSet::locate(const QString& fieldNames, const QVariant& values, LocateOptions options)
{
    requireActive();
    const QStringList names = fieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QVariantList wanted;
    if (names.size() == 1)
        wanted << values;
    else
        wanted = values.toList();
    QVector<int> columns;
    for (const QString& n : names)
        columns << fieldIndexOrThrow(n.trimmed());
    const Qt::CaseSensitivity cs = options.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (int r = 0; r < recordCount(); ++r) {
        const QVariant* row = rowData(physicalRow(r));
        bool match = true;
        for (int i = 0; i < columns.size() && match; ++i) {
            const QVariant& have = row[columns[i]];
            const QVariant want = i < wanted.size() ? wanted[i] : QVariant();
            if (have.isNull() || want.isNull())
                match = have.isNull() && want.isNull();
            else if (have.typeId() == QMetaType::QString || want.typeId() == QMetaType::QString)
                match = options.partialKey ? have.toString().startsWith(want.toString(), cs)
                                           : have.toString().compare(want.toString(), cs) == 0;
            else
                match = valuesEqual(have, want);
        }
        if (match) {
            if (isEditing())
                post();
            if (r != m_current)
                setCurrent(r);
            return true;
        }
    }
    return false;
}

void DataSet::calculate(int physical)
{
    if (!onCalcFields)
        return;
    const int savedCurrent = m_current;
    const QVector<int> savedView = m_view;
    auto savedFilter = std::move(m_filter);
    m_filter = nullptr;
    m_view.clear();
    m_current = physical;
    m_inCalc = true;
    try {
        onCalcFields(*this);
    } catch (...) {
        m_inCalc = false;
        m_filter = std::move(savedFilter);
        m_view = savedView;
        m_current = savedCurrent;
        throw;
    }
    m_inCalc = false;
    m_filter = std::move(savedFilter);
    m_view = savedView;
    m_current = savedCurrent;
}

// ---------------------------------------------------------------- editing

QStringList DataSet::writableColumns()
{
    return m_connection->tableColumns(updatingTable());
}

QVariantList DataSet::keyValues(const QVariant* row, QString* condition) const
{
    const QStringList keys = m_keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QVariantList values;
    QStringList parts;
    for (const QString& k : keys) {
        const int i = fieldIndex(k.trimmed());
        if (i < 0)
            throw DbError(QStringLiteral("%1: cannot write to %2 without its key field %3")
                              .arg(objectName().isEmpty() ? QStringLiteral("DataSet") : objectName(), updatingTable(), k.trimmed()));
        parts << k.trimmed() + QStringLiteral(" = ?");
        values << row[i];
    }
    *condition = parts.join(QStringLiteral(" AND "));
    return values;
}

void DataSet::reloadRowByKey(int physical)
{
    QVariant* row = rowData(physical);
    QString condition;
    const QVariantList keys = keyValues(row, &condition);
    const QStringList tableCols = writableColumns();
    QStringList selected;
    QVector<int> targets;
    for (const QString& col : tableCols) {
        const int i = fieldIndex(col);
        if (i >= 0 && !m_fields[i].calculated) {
            selected << col;
            targets << i;
        }
    }
    if (selected.isEmpty())
        return;
    QSqlQuery q = m_connection->execPositional(QStringLiteral("SELECT ") + selected.join(QStringLiteral(", "))
                                                   + QStringLiteral(" FROM ") + updatingTable() + QStringLiteral(" WHERE ") + condition,
                                               keys);
    if (!q.next())
        throw DbError(QStringLiteral("The record was not found; another user may have deleted it."));
    for (int c = 0; c < targets.size(); ++c) {
        QVariant v = q.value(c);
        if (m_fields[targets[c]].type == QMetaType::QDateTime)
            v = sqliteDateTime(v);
        row[targets[c]] = v;
    }
    calculate(physical);
}

void DataSet::acquireRecordLock()
{
    if (!m_recordLocksMake)
        return;
    if (!m_connection || fieldIndex(QStringLiteral("UniqueKey")) < 0) {
        m_lockName.clear();
        return;
    }
    if (RecordLocker* locker = m_connection->recordLocker())
        locker->acquire(*this);
}

void DataSet::releaseRecordLock()
{
    if (m_recordLocksMake && m_connection && !m_lockName.isEmpty()) {
        if (RecordLocker* locker = m_connection->recordLocker()) {
            try {
                locker->release(*this);
            } catch (...) {
                // A lock that cannot be given back goes with its connection.
            }
        }
    }
    m_lockName.clear();
}

void DataSet::edit()
{
    requireActive();
    if (isEditing())
        return;
    if (m_readOnly)
        throw DbError(QStringLiteral("%1: Cannot modify a read-only dataset").arg(objectName()));
    if (m_current < 0)
        throw DbError(QStringLiteral("%1: there is no row to edit").arg(objectName()));
    acquireRecordLock();
    try {
        if (m_refreshBeforeEdit)
            reloadRowByKey(physicalRow(m_current));
    } catch (...) {
        releaseRecordLock();
        throw;
    }
    const QVariant* row = rowData(physicalRow(m_current));
    m_original.assign(row, row + m_stride);
    m_modified = false;
    m_state = DataSetState::Edit;
    Q_EMIT rowChanged(m_current);
    Q_EMIT stateChanged();
}

void DataSet::insert()
{
    requireActive();
    if (isEditing())
        post();
    if (m_readOnly)
        throw DbError(QStringLiteral("%1: Cannot modify a read-only dataset").arg(objectName()));
    // A new row goes before the current one, as a new physical row at the end of storage.
    const int at = m_current < 0 ? 0 : m_current;
    m_values.resize(m_values.size() + std::size_t(m_stride));
    const int physical = m_physicalCount++;
    if (m_filter)
        m_view.insert(at, physical);
    else if (at != physical) {
        // Keep storage in display order when not filtered: rotate the new row into place.
        std::rotate(m_values.begin() + std::ptrdiff_t(at) * m_stride, m_values.begin() + std::ptrdiff_t(physical) * m_stride,
                    m_values.end());
    }
    m_original.assign(std::size_t(m_stride), QVariant());
    m_modified = false;
    m_state = DataSetState::Insert;
    m_current = at;
    m_eof = m_bof = false;
    Q_EMIT rowInserted(at);
    Q_EMIT stateChanged();
    if (afterInsert)
        afterInsert(*this);
}

void DataSet::append()
{
    requireActive();
    if (isEditing())
        post();
    const int count = recordCount();
    if (count > 0)
        setCurrent(count - 1, false);
    // Insert before "one past the end".
    m_current = count;
    insert();
}

void DataSet::post()
{
    requireActive();
    if (!isEditing())
        return;
    if (beforePost)
        beforePost(*this);
    const int physical = physicalRow(m_current);
    QVariant* row = rowData(physical);
    const QStringList tableCols = writableColumns();
    QStringList columns;
    QVariantList values;
    if (m_state == DataSetState::Insert) {
        for (const QString& col : tableCols) {
            const int i = fieldIndex(col);
            if (i >= 0 && !m_fields[i].calculated && !row[i].isNull()) {
                columns << col;
                values << row[i];
            }
        }
        QStringList marks;
        for (int i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        m_connection->execPositional(QStringLiteral("INSERT INTO ") + updatingTable() + QStringLiteral(" (") + columns.join(QStringLiteral(", "))
                                         + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')'),
                                     values);
        // Pick up what the server filled in (identities, defaults).
        QString condition;
        bool haveKey = true;
        try {
            const QVariantList keys = keyValues(row, &condition);
            for (const QVariant& k : keys)
                haveKey = haveKey && !k.isNull();
        } catch (const DbError&) {
            haveKey = false;
        }
        if (haveKey)
            reloadRowByKey(physical);
        else
            calculate(physical);
    } else {
        for (const QString& col : tableCols) {
            const int i = fieldIndex(col);
            if (i >= 0 && !m_fields[i].calculated && !(valuesEqual(row[i], m_original[std::size_t(i)]) && row[i].isNull() == m_original[std::size_t(i)].isNull())) {
                columns << col + QStringLiteral(" = ?");
                values << row[i];
            }
        }
        if (!columns.isEmpty()) {
            QString condition;
            const QVariantList keys = keyValues(m_original.data(), &condition);
            values << keys;
            QSqlQuery q = m_connection->execPositional(QStringLiteral("UPDATE ") + updatingTable() + QStringLiteral(" SET ")
                                                           + columns.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + condition,
                                                       values);
            if (q.numRowsAffected() == 0)
                throw DbError(QStringLiteral("The record was not found; another user may have deleted it."));
        }
        calculate(physical);
    }
    const bool wasEdit = m_state == DataSetState::Edit;
    m_state = DataSetState::Browse;
    m_original.clear();
    m_modified = false;
    if (wasEdit)
        releaseRecordLock();
    Q_EMIT rowChanged(m_current);
    Q_EMIT stateChanged();
    if (afterPost)
        afterPost(*this);
}

void DataSet::cancel()
{
    if (!isEditing())
        return;
    const int physical = physicalRow(m_current);
    const bool wasEdit = m_state == DataSetState::Edit;
    if (wasEdit) {
        std::copy(m_original.begin(), m_original.end(), rowData(physical));
    } else {
        // Drop the inserted row from storage and from the view.
        const int at = m_current;
        m_values.erase(m_values.begin() + std::ptrdiff_t(physical) * m_stride, m_values.begin() + std::ptrdiff_t(physical + 1) * m_stride);
        --m_physicalCount;
        if (m_filter) {
            m_view.removeAt(at);
            for (int& p : m_view)
                if (p > physical)
                    --p;
        }
        Q_EMIT rowRemoved(at);
    }
    m_state = DataSetState::Browse;
    m_original.clear();
    m_modified = false;
    if (wasEdit) {
        releaseRecordLock();
        Q_EMIT rowChanged(m_current);
    } else {
        setCurrent(std::min(m_current, recordCount() - 1), false);
    }
    Q_EMIT stateChanged();
    if (!wasEdit)
        doScroll();
}

void DataSet::deleteRecord()
{
    requireActive();
    if (m_state == DataSetState::Insert) {
        cancel();
        return;
    }
    if (isEditing())
        cancel();
    if (m_readOnly)
        throw DbError(QStringLiteral("%1: Cannot modify a read-only dataset").arg(objectName()));
    if (m_current < 0)
        throw DbError(QStringLiteral("%1: there is no row to delete").arg(objectName()));
    if (beforeDelete)
        beforeDelete(*this);
    acquireRecordLock();
    const int at = m_current;
    const int physical = physicalRow(at);
    try {
        QString condition;
        const QVariantList keys = keyValues(rowData(physical), &condition);
        m_connection->execPositional(QStringLiteral("DELETE FROM ") + updatingTable() + QStringLiteral(" WHERE ") + condition, keys);
    } catch (...) {
        releaseRecordLock();
        throw;
    }
    releaseRecordLock();
    m_values.erase(m_values.begin() + std::ptrdiff_t(physical) * m_stride, m_values.begin() + std::ptrdiff_t(physical + 1) * m_stride);
    --m_physicalCount;
    if (m_filter) {
        m_view.removeAt(at);
        for (int& p : m_view)
            if (p > physical)
                --p;
    }
    Q_EMIT rowRemoved(at);
    setCurrent(std::min(at, recordCount() - 1));
    if (afterDelete)
        afterDelete(*this);
}

bool DataSet::isLocked()
{
    if (!m_recordLocksMake)
        return false;
    if (!isActive() || m_current < 0)
        return false;
    if (isEditing())
        return true;
    try {
        edit();
    } catch (...) {
        return true;
    }
    cancel();
    return false;
}

// ---------------------------------------------------------------- master and detail

void DataSet::setMasterSource(DataSet* master, const QStringList& masterFields, const QStringList& detailParams)
{
    if (m_masterConnection)
        disconnect(m_masterConnection);
    m_master = master;
    m_masterFields = masterFields;
    m_detailParams = detailParams;
    if (!master)
        return;
    for (const QString& p : detailParams)
        if (!params().find(p))
            params().add(p);
    m_masterConnection = connect(master, &DataSet::scrolled, this, [this] {
        if (!m_master || !m_master->isActive())
            return;
        const bool wasActive = isActive();
        if (isEditing())
            post();
        close();
        for (int i = 0; i < m_masterFields.size() && i < m_detailParams.size(); ++i)
            params().setValue(m_detailParams[i], m_master->currentRow() >= 0 ? m_master->value(m_masterFields[i]) : QVariant());
        if (wasActive || m_master->currentRow() >= 0)
            open();
    });
}

} // namespace ek
