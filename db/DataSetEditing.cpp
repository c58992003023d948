// Editing a dataset's rows: edit, insert, post, cancel, delete, and the record locks around them.
#include "db/DataSet.h"

#include "db/Error.h"
#include "db/RowReader.h"
#include "db/Schema.h"
#include "db/SqlText.h"
#include "db/WdSqlDatabase.h"

#include <QSqlQuery>

namespace ek {

namespace {

// Builds the text of the DbError raised when a write or read by key matches no row; edit, post and
// deleteRecord use it.
QString rowGoneMessage(const QString& dataSet, const QString& table)
{
    return QStringLiteral("%1: the row was not found in %2; another user may have changed or deleted it.")
        .arg(dataSet, table);
}

} // namespace

void DataSet::requireWritable() const
{
    // Only edit, insert, append and deleteRecord call this check; post and cancel do not.
    if (m_readOnly)
        throw DbError(QStringLiteral("%1: Cannot modify a read-only dataset").arg(displayName()));
}

// ---------------------------------------------------------------- record locks

void DataSet::acquireRecordLock()
{
    // With locking off nothing is taken and m_lockName is left as it is.
    if (!m_recordLocksMake)
        return;
    // Without a connection or a UniqueKey field there is nothing to lock by, so the edit goes
    // ahead with no lock name.
    if (!m_connection || fieldIndex(QStringLiteral("UniqueKey")) < 0) {
        m_lockName.clear();
        return;
    }
    RecordLocker* locker = m_connection->recordLocker();
    // With no locker on the connection the edit goes ahead unlocked and the lock name is left
    // untouched.
    if (!locker)
        return;
    // The locker fills in the lock name; when it refuses, the name is cleared so releaseRecordLock
    // has nothing to give back, and the error reaches the caller before its state changes.
    try {
        locker->acquire(*this);
    } catch (...) {
        m_lockName.clear();
        throw;
    }
}

void DataSet::releaseRecordLock()
{
    // A lock that is held is given back even when locking was switched off meanwhile.
    if (m_connection && !m_lockName.isEmpty()) {
        if (RecordLocker* locker = m_connection->recordLocker()) {
            try {
                locker->release(*this);
            } catch (...) {
                // A lock that cannot be given back goes with its connection.
            }
        }
    }
    // The name is cleared in every case, so lockName() reports no lock afterwards even when giving
    // it back failed.
    m_lockName.clear();
}

bool DataSet::isLocked()
{
    if (!m_recordLocksMake)
        return false;
    if (!isActive() || m_current < 0)
        return false;
    if (isEditing())
        return true;
    // A trial edit decides: any error from edit() (the locker refusing, the row gone, a read-only
    // dataset) answers true; a successful one is cancelled at once, which restores the row and
    // gives the lock back.
    try {
        edit();
    } catch (...) {
        return true;
    }
    cancel();
    return false;
}

// ---------------------------------------------------------------- statements
// Generated statements quote the column names exactly as the engine stores them.

QStringList DataSet::writableColumns() const
{
    const QString table = updatingTable();
    // An empty updating table name stops every write here, before any column is looked up.
    if (table.isEmpty())
        throw DbError(QStringLiteral("%1: there is no table to write to").arg(displayName()));
    return m_connection->tableColumns(table);
}

const QVector<DataSet::StoredColumn>& DataSet::storedColumns() const
{
    // The fields change only when the rows are read; the table's columns are the connection's to know.
    const QString table = updatingTable();
    // The cache holds for one table name; when updatingTable() answers a different name the list
    // is built again.
    if (m_storedColumns && m_storedColumns->table == table)
        return m_storedColumns->columns;
    QVector<StoredColumn> stored;
    // Only columns that are also non-calculated fields of this dataset are kept, each paired with
    // its field index; a field with no matching column is never written or reloaded.
    for (const QString& column : writableColumns()) {
        const int field = fieldIndex(column);
        // The engine keeps a generated column itself and refuses a value for it.
        if (field >= 0 && !m_fields[field].calculated && !schema::isGeneratedColumn(table, column))
            stored.push_back({column, field});
    }
    m_storedColumns = StoredColumns{table, std::move(stored)};
    return m_storedColumns->columns;
}

bool DataSet::hasKeyFields() const
{
    // Empty pieces are dropped, so "UniqueKey;" names one key; every named key must be a field,
    // and an empty list answers false. Example: "A; B" with only A a field gives false.
    const QStringList keys = m_keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& k : keys)
        if (fieldIndex(k.trimmed()) < 0)
            return false;
    return !keys.isEmpty();
}

QString DataSet::keyCondition(const QVariant* row, QVariantList& values) const
{
    // Each key must be both a field here and a column of the updating table (matched ignoring
    // case), and is written as the table spells it. Values are appended after whatever the caller
    // already put in `values`, so in an UPDATE the WHERE marks follow the SET marks. Example: keys
    // "Id;Line" give two equality terms joined by AND and add two values.
    const QStringList columns = writableColumns();
    QStringList parts;
    for (const QString& raw : m_keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString key = raw.trimmed();
        const int field = fieldIndex(key);
        const auto column = std::find_if(columns.begin(), columns.end(), [&](const QString& c) {
            return c.compare(key, Qt::CaseInsensitive) == 0;
        });
        if (field < 0 || column == columns.end())
            throw DbError(QStringLiteral("%1: cannot write to %2 without its key field %3")
                              .arg(displayName(), updatingTable(), key));
        parts << sqltext::quotedIdentifier(*column) + QStringLiteral(" = ?");
        values << row[field];
    }
    if (parts.isEmpty())
        throw DbError(
            QStringLiteral("%1: no key fields to write to %2 by").arg(displayName(), updatingTable()));
    return parts.join(QStringLiteral(" AND "));
}

bool DataSet::reloadRow(int physical)
{
    QVariantList keys;
    // The key values come from the row as it is stored now.
    const QString condition = keyCondition(m_values.data() + qsizetype(physical) * m_stride, keys);
    QStringList selected;
    QVector<int> targets;
    for (const StoredColumn& stored : storedColumns()) {
        selected << sqltext::quotedIdentifier(stored.column);
        targets << stored.field;
    }
    // With no stored column to read there is nothing to refresh, and the row counts as still there
    // without asking the server.
    if (selected.isEmpty())
        return true;
    const std::unique_ptr<RowReader> reader = m_connection->openRows(
        QStringLiteral("SELECT ") + selected.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
            updatingTable() + QStringLiteral(" WHERE ") + condition,
        keys);
    reader->setTrimText(m_trimVarChar);
    QList<QVariant> values;
    // No row under the key means it was deleted or its key changed; the stored row is then left as
    // it was.
    if (!reader->appendRow(values))
        return false;
    // Values come back in the order they were selected, so the c-th one belongs to field
    // targets[c]; calculated fields are then recomputed from them.
    for (int c = 0; c < targets.size(); ++c)
        m_values[qsizetype(physical) * m_stride + targets[c]] = std::move(values[c]);
    calculate(physical);
    return true;
}

void DataSet::writeInsert(int physical)
{
    QStringList columns;
    QStringList marks;
    QVariantList values;
    for (const StoredColumn& stored : storedColumns()) {
        const QVariant& v = cell(physical, stored.field);
        if (v.isNull())
            continue; // the table's default applies
        columns << sqltext::quotedIdentifier(stored.column);
        marks << QStringLiteral("?");
        values << v;
    }
    // When every stored value is null no column is named and the all-defaults form of INSERT is
    // used.
    const QString table = updatingTable();
    m_connection->execPositional(
        columns.isEmpty() ? QStringLiteral("INSERT INTO ") + table + QStringLiteral(" DEFAULT VALUES")
                          : QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") +
                                columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                                marks.join(QStringLiteral(", ")) + QLatin1Char(')'),
        values);
    // Pick up what the server filled in (defaults); a row without its key values cannot be found again.
    bool keyed = hasKeyFields();
    // keyed stays true only if every key field holds a value; a failed read-back also falls to
    // calculate(), so calculated fields are refreshed either way.
    if (keyed)
        for (const QString& k : m_keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            keyed = keyed && !cell(physical, fieldIndex(k.trimmed())).isNull();
    if (!keyed || !reloadRow(physical))
        calculate(physical);
}

void DataSet::writeUpdate(int physical)
{
    QStringList assignments;
    QVariantList values;
    for (const StoredColumn& stored : storedColumns()) {
        const QVariant& v = cell(physical, stored.field);
        const QVariant& before = m_original[std::size_t(stored.field)];
        // A column counts as unchanged when both values are null, or both are non-null with the
        // same type and equal. Example: an int 5 replaced by a double 5.0 is written, as the types
        // differ.
        if (v.isNull() == before.isNull() && (v.isNull() || (v.typeId() == before.typeId() && v == before)))
            continue;
        assignments << sqltext::quotedIdentifier(stored.column) + QStringLiteral(" = ?");
        values << v;
    }
    // With nothing changed no statement runs and no row-count check is made.
    if (assignments.isEmpty())
        return;
    // The key comes from m_original, the row as read when the edit began, so an edit that changes
    // a key field still finds its row.
    const QString condition = keyCondition(m_original.data(), values);
    QSqlQuery q = m_connection->execPositional(
        QStringLiteral("UPDATE ") + updatingTable() + QStringLiteral(" SET ") +
            assignments.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + condition,
        values);
    // Zero rows affected means nothing matched the old key; the exception leaves the dataset in
    // Edit.
    if (q.numRowsAffected() == 0)
        throw DbError(rowGoneMessage(displayName(), updatingTable()));
}

// ---------------------------------------------------------------- row storage

void DataSet::startInsert(int at)
{
    Q_EMIT rowAboutToBeInserted(at);
    // The new row goes at the end of the flat storage: with m_stride 4 and 12 values it becomes
    // physical row 3.
    const int physical = int(m_values.size() / m_stride);
    for (const FieldDef& f : m_fields)
        m_values.emplace_back(QMetaType(f.type)); // a typed NULL per field
    if (m_filter) {
        // In the full order the new row goes before the row it displaces, or last.
        const int before = at < m_filtered.size() ? int(m_rows.indexOf(m_filtered[at])) : int(m_rows.size());
        // Example: inserting at filtered position 2, whose row sits at position 7 of m_rows, puts
        // the new row at position 7 of m_rows and position 2 of m_filtered.
        m_rows.insert(before, physical);
        m_filtered.insert(at, physical);
    } else {
        m_rows.insert(at, physical);
    }
    m_current = at;
    m_bof = m_eof = false;
    // An insert has no earlier row, so m_original is all nulls; no record lock is taken for it.
    m_original.assign(std::size_t(m_stride), QVariant());
    m_modified = false;
    m_state = DataSetState::Insert;
    Q_EMIT rowInserted(at);
    Q_EMIT stateChanged();
}

void DataSet::removeVisibleRow(int at)
{
    Q_EMIT rowAboutToBeRemoved(at);
    // The about-to signal goes out while the row is still in the lists, as a model needs the old
    // counts then.
    const int physical = physicalRow(at);
    if (m_filter)
        m_filtered.removeAt(at);
    // With a filter, `at` indexes m_filtered, so the row's place in m_rows is found by its
    // physical number.
    m_rows.removeAt(m_filter ? m_rows.indexOf(physical) : at);
    QVariant* row = m_values.data() + qsizetype(physical) * m_stride;
    if (qsizetype(physical + 1) * m_stride == m_values.size())
        m_values.resize(m_values.size() - m_stride); // the row just inserted
    else
        std::fill(row, row + m_stride, QVariant()); // stays unreferenced until the dataset closes
    const int count = recordCount();
    // The row that slides into place becomes current, or else the new last one: removing row 4 of
    // 5 leaves 4 rows with current 3; no rows gives -1 with bof and eof set.
    m_current = count == 0 ? -1 : std::min(at, count - 1);
    m_bof = m_eof = count == 0;
    Q_EMIT rowRemoved(at);
}

// ---------------------------------------------------------------- editing

void DataSet::edit()
{
    requireActive();
    // Calling edit in Edit or Insert state changes nothing, so repeated calls are harmless.
    if (isEditing())
        return;
    requireWritable();
    if (m_current < 0)
        throw DbError(QStringLiteral("%1: there is no row to edit").arg(displayName()));
    const int physical = currentPhysical();
    // The lock comes first, then the reload; a failed reload, including a row that is gone,
    // releases the lock, so a refused edit keeps no lock.
    acquireRecordLock();
    try {
        // The edit starts from the row as it is now on the server, read under the lock.
        if (m_refreshBeforeEdit && hasKeyFields() && !updatingTable().isEmpty() && !reloadRow(physical))
            throw DbError(rowGoneMessage(displayName(), updatingTable()));
    } catch (...) {
        releaseRecordLock();
        throw;
    }
    // The snapshot is taken after the reload, so cancel() restores the server's values and
    // writeUpdate() compares against them.
    m_original.clear();
    m_original.reserve(std::size_t(m_stride));
    for (int i = 0; i < m_stride; ++i)
        m_original.push_back(cell(physical, i));
    m_modified = false;
    m_state = DataSetState::Edit;
    Q_EMIT rowChanged(m_current);
    Q_EMIT stateChanged();
}

void DataSet::insert()
{
    requireActive();
    // A pending edit on the old row is settled before the write check; afterInsert can fill in
    // values before doScroll tells afterScroll and the details about the new current row.
    checkBrowseMode();
    requireWritable();
    // An empty dataset inserts at 0; otherwise the new row takes the current row's place and
    // pushes it down.
    startInsert(m_current < 0 ? 0 : m_current);
    if (afterInsert)
        afterInsert(*this);
    doScroll();
}

void DataSet::append()
{
    requireActive();
    checkBrowseMode();
    requireWritable();
    // recordCount() counts visible rows, so with a filter the row lands after the last visible one
    // and last in the full order.
    startInsert(recordCount());
    if (afterInsert)
        afterInsert(*this);
    doScroll();
}

void DataSet::post()
{
    requireActive();
    if (!isEditing())
        return;
    // A handler that refuses the row leaves it in edit, with nothing written.
    if (beforePost)
        beforePost(*this);
    // An error from writeUpdate or writeInsert leaves the state, the edited values and the lock as
    // they were, so the row can be corrected and posted again, or cancelled.
    const int physical = currentPhysical();
    const bool wasEdit = m_state == DataSetState::Edit;
    if (wasEdit)
        writeUpdate(physical);
    else
        writeInsert(physical);
    m_state = DataSetState::Browse;
    m_original.clear();
    m_modified = false;
    // Only an Edit holds a record lock; an Insert never took one.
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
    const bool wasEdit = m_state == DataSetState::Edit;
    m_state = DataSetState::Browse;
    m_modified = false;
    // An Edit moves the snapshot back over the row's cells and stays on that row; an Insert
    // instead removes the new row and scrolls to whatever row takes its place.
    if (wasEdit) {
        std::move(m_original.begin(), m_original.end(),
                  m_values.begin() + std::ptrdiff_t(currentPhysical()) * m_stride);
        m_original.clear();
        releaseRecordLock();
        Q_EMIT rowChanged(m_current);
        Q_EMIT stateChanged();
        return;
    }
    m_original.clear();
    removeVisibleRow(m_current);
    Q_EMIT stateChanged();
    doScroll();
}

void DataSet::deleteRecord()
{
    requireActive();
    // An unposted insert exists only in memory, so deleting it just drops it without a statement.
    if (m_state == DataSetState::Insert) {
        cancel();
        return;
    }
    // An edit in progress is cancelled first, restoring the row and giving back its lock, before
    // the lock is taken again for the delete.
    cancel();
    requireWritable();
    if (m_current < 0)
        throw DbError(
            QStringLiteral("%1: Cannot perform this operation on an empty dataset").arg(displayName()));
    // beforeDelete runs before locking, so a handler that throws stops the delete with nothing
    // locked.
    if (beforeDelete)
        beforeDelete(*this);
    acquireRecordLock();
    try {
        QVariantList keys;
        const QString condition =
            keyCondition(m_values.data() + qsizetype(currentPhysical()) * m_stride, keys);
        const QSqlQuery q = m_connection->execPositional(
            QStringLiteral("DELETE FROM ") + updatingTable() + QStringLiteral(" WHERE ") + condition, keys);
        // Zero rows affected means no row had this key; the lock is given back and the row stays
        // in the dataset.
        if (q.numRowsAffected() == 0)
            throw DbError(rowGoneMessage(displayName(), updatingTable()));
    } catch (...) {
        releaseRecordLock();
        throw;
    }
    releaseRecordLock();
    // The row is removed from memory only after the server delete succeeded.
    removeVisibleRow(m_current);
    if (afterDelete)
        afterDelete(*this);
    doScroll();
}

} // namespace ek
