/*
 * Holds a query's result for browsing, editing and filtering: open() loads the rows through the
 * connection, fetch() stores every value in one flat list of m_stride values per row (read columns
 * first, then calculated fields), and the filter and navigation work on row numbers into that
 * list. Reads go through cell(), which turns text dates into date-times the first time they are
 * touched. A dataset can follow a master: its detail parameters are copied from the master's
 * current row and it is closed and reopened whenever the master scrolls or closes. A connection
 * must be set before open(), and closing the connection closes the dataset.
 */
#include "db/DataSet.h"

#include "db/Error.h"
#include "db/RowReader.h"
#include "db/SqlText.h"
#include "db/WdSqlDatabase.h"

#include <QLocale>
#include <numeric>

namespace ek {

namespace {

// Date-times that arrive as text: ISO with a "T" or a blank between date and time (SQLite, and
// PostgreSQL's own form, which may end in an offset of whole hours such as "-05").
QVariant dateTimeFromText(const QString& text)
{
    // A blank as the eleventh character becomes the "T" that the ISO parser expects.
    QString s = text;
    if (s.size() > 10 && s[10] == QLatin1Char(' '))
        s[10] = QLatin1Char('T');
    // An offset of whole hours, such as "-05" at the end of text longer than 19 characters, gets
    // ":00" appended, giving "-05:00", which the ISO form accepts.
    if (s.size() > 19 && (s[s.size() - 3] == QLatin1Char('+') || s[s.size() - 3] == QLatin1Char('-')))
        s += QLatin1String(":00");
    QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs).toLocalTime();
    // If the text is not a full date-time, its first ten characters are tried as a date alone, at
    // midnight.
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(s.left(10), Qt::ISODate);
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    // Text that parses neither way is handed back unchanged as text.
    return dt.isValid() ? QVariant(dt) : QVariant(text);
}

bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Equal values whatever the engine's types: 30 as int or as qlonglong; "30" against 30 as text.
bool sameValue(const QVariant& a, const QVariant& b)
{
    // Two nulls are equal; a null never equals a value.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    // Values of the same type, or two numbers of any kind (bool counts as one), are compared by
    // QVariant itself, so 30 as int equals 30 as qlonglong.
    if (a.typeId() == b.typeId() || (isNumber(a) && isNumber(b)))
        return a == b;
    // Any other mix is compared as text, so "30" equals 30.
    return a.toString() == b.toString();
}

// Points a dataset's field accessors at one stored row while a filter or onCalcFields looks at it.
class EvalRowScope
{
  public:
    // Saves the slot's value and restores it on destruction, so the row being evaluated is put
    // back even when a filter or onCalcFields throws.
    EvalRowScope(int& slot, int row) : m_slot(slot), m_saved(slot) { m_slot = row; }
    ~EvalRowScope() { m_slot = m_saved; }
    EvalRowScope(const EvalRowScope&) = delete;
    EvalRowScope& operator=(const EvalRowScope&) = delete;

  private:
    int& m_slot;
    int m_saved;
};

} // namespace

DataSet::DataSet(QObject* parent) : QObject(parent) {}

DataSet::~DataSet()
{
    // A dataset destroyed in edit mode still gives its lock back.
    close();
}

// Without an object name, the class name without its namespace is used: "ek::Foo" gives "Foo".
QString DataSet::displayName() const
{
    if (!objectName().isEmpty())
        return objectName();
    const QString cls = QString::fromLatin1(metaObject()->className());
    return cls.mid(cls.lastIndexOf(QLatin1Char(':')) + 1);
}

WdSqlDatabase* DataSet::connection() const
{
    return m_connection;
}

void DataSet::setConnection(WdSqlDatabase* connection)
{
    // Closes on the old connection before switching, and drops the old aboutToDisconnect link so
    // the old connection can no longer close this dataset.
    close();
    disconnect(m_connectionClosing);
    m_connection = connection;
    // The rows and the lock of a dataset do not outlive its connection.
    if (connection)
        m_connectionClosing = connect(connection, &WdSqlDatabase::aboutToDisconnect, this, &DataSet::close);
}

void DataSet::requireConnection() const
{
    if (!m_connection)
        throw DbError(QStringLiteral("%1: no connection").arg(displayName()));
}

void DataSet::requireActive() const
{
    if (!isActive())
        throw DbError(
            QStringLiteral("%1: Cannot perform this operation on a closed dataset").arg(displayName()));
}

// ---------------------------------------------------------------- lifecycle

void DataSet::open()
{
    if (isActive())
        return;
    requireConnection();
    beforeOpenCheck();
    // A detail takes its parameters from the master's current row before its statement runs.
    if (m_master)
        takeMasterValues();
    load();
    m_lockName.clear();
    Q_EMIT stateChanged();
    Q_EMIT opened();
    if (afterOpen)
        afterOpen(*this);
    // The first row becomes current and bof is set; an empty result leaves no current row.
    setCurrent(recordCount() > 0 ? 0 : -1, true);
}

void DataSet::load()
{
    m_connection->ensureOpen();
    // Named parameters are turned into positional ones, and their values are taken in the order
    // the statement names them.
    const sqltext::PositionalSql statement = sqltext::toPositional(selectStatement());
    const std::unique_ptr<RowReader> reader =
        m_connection->openRows(statement.sql, params().positionalValues(statement.names, displayName()));

    Q_EMIT aboutToReset();
    // On a failing read the partial rows are dropped and rowsReset still follows aboutToReset, so
    // views see a matched pair before the error goes on.
    try {
        fetch(*reader);
        m_state = DataSetState::Browse;
        m_current = -1;
        rebuildFilter();
    } catch (...) {
        dropRows();
        m_state = DataSetState::Inactive;
        Q_EMIT rowsReset();
        throw;
    }
    Q_EMIT rowsReset();
}

void DataSet::fetch(RowReader& reader)
{
    reader.setTrimText(m_trimVarChar);
    m_fields.clear();
    m_fieldByUpperName.clear();
    m_storedColumns.reset();
    m_textDates.clear();
    // Read columns come first, then the calculated fields; m_textDates is padded with false, so a
    // calculated field is never converted from text.
    for (const ResultColumn& c : reader.columns()) {
        m_fields.push_back(FieldDef{c.name, c.type, false, c.size, c.longText});
        m_textDates.push_back(c.dateAsText);
    }
    m_fields += m_calculatedDefs;
    m_textDates.resize(std::size_t(m_fields.size()), false);
    // Of two fields with one name (a join), the first is found.
    for (int i = int(m_fields.size()) - 1; i >= 0; --i)
        m_fieldByUpperName.insert(m_fields[i].name.toUpper(), i);
    // Every row takes exactly m_stride values in m_values, so value i of row r is at r * m_stride
    // + i.
    m_stride = int(m_fields.size());

    // One flat list, filled value by value; nothing else is allocated per row.
    m_values.clear();
    if (reader.expectedRows() > 0)
        m_values.reserve(reader.expectedRows() * m_stride);
    const int calculated = int(m_calculatedDefs.size());
    int rows = 0;
    // The reader appends one row's read values; an empty slot is added for each calculated field
    // so the stride holds.
    while (reader.appendRow(m_values)) {
        for (int i = 0; i < calculated; ++i)
            m_values.emplace_back();
        ++rows;
    }
    // m_rows starts as 0, 1, ..., rows - 1.
    m_rows.resize(rows);
    std::iota(m_rows.begin(), m_rows.end(), 0);
    // Calculated fields are filled once per row after reading, with m_evalRow pointing at that
    // row.
    if (calculated > 0 && onCalcFields)
        for (int r = 0; r < rows; ++r)
            calculate(r);
}

void DataSet::dropRows()
{
    m_values = QList<QVariant>();
    m_rows.clear();
    m_filtered.clear();
    m_current = -1;
    m_eof = m_bof = true;
}

void DataSet::close()
{
    if (!isActive())
        return;
    Q_EMIT aboutToReset();
    // An unposted edit is discarded; the lock goes back whatever happened.
    m_original.clear();
    m_modified = false;
    m_state = DataSetState::Inactive;
    releaseRecordLock();
    dropRows();
    Q_EMIT rowsReset();
    Q_EMIT stateChanged();
    Q_EMIT closed();
    // Each detail is reopened; with this master now inactive its parameters become typed nulls.
    for (const QPointer<DataSet>& detail : m_details)
        if (detail)
            detail->followMaster();
}

void DataSet::refresh()
{
    requireActive();
    checkBrowseMode();
    QVariantList key;
    // The key of the current row is taken before reloading so that the same record can be found
    // again afterwards.
    const QStringList keyNames = m_keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (m_current >= 0 && hasKeyFields())
        for (const QString& name : keyNames)
            key << value(name.trimmed());
    const int row = m_current;
    load();
    // If the key is not found, the old position is clamped: row 7 of a result that now has 5 rows
    // becomes row 4, and an empty result gives -1.
    if (key.isEmpty() || !locate(m_keyFields, keyNames.size() == 1 ? key.first() : QVariant(key)))
        setCurrent(std::min(std::max(row, 0), recordCount() - 1));
}

// ---------------------------------------------------------------- fields

int DataSet::fieldIndex(const QString& name) const
{
    // Names are matched without regard to case, because the index is built from upper-case names.
    return m_fieldByUpperName.value(name.toUpper(), -1);
}

int DataSet::fieldIndexOrThrow(const QString& name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw DbError(QStringLiteral("%1: Field '%2' not found").arg(displayName(), name));
    return i;
}

void DataSet::addCalculatedField(const QString& name, QMetaType::Type type, int size)
{
    m_calculatedDefs.push_back(FieldDef{name, type, true, size});
}

int DataSet::currentPhysical() const
{
    // While a filter or onCalcFields runs, the row being evaluated stands in for the current row.
    if (m_evalRow >= 0)
        return m_evalRow;
    return m_current >= 0 && m_current < recordCount() ? physicalRow(m_current) : -1;
}

const QVariant& DataSet::cell(int physical, int field) const
{
    // For m_stride 5, physical row 2, field 3 reads m_values[13].
    QVariant& v = m_values[qsizetype(physical) * m_stride + field];
    // Converted when first read rather than at open: most rows of a big result are never looked at.
    if (m_textDates[std::size_t(field)] && v.typeId() == QMetaType::QString)
        v = v.isNull() ? QVariant(QMetaType(QMetaType::QDateTime)) : dateTimeFromText(v.toString());
    return v;
}

QVariant& DataSet::writableCell(int physical, int field)
{
    // The write goes to the same stored value that cell() returns, already converted if it was a
    // text date.
    return const_cast<QVariant&>(cell(physical, field));
}

QVariant DataSet::value(int field) const
{
    const int physical = currentPhysical();
    // An out-of-range field or the absence of a current row gives an invalid QVariant rather than
    // an error.
    if (physical < 0 || field < 0 || field >= m_stride)
        return QVariant();
    return cell(physical, field);
}

QVariant DataSet::valueAt(int row, int field) const
{
    if (row < 0 || row >= recordCount() || field < 0 || field >= m_stride)
        return QVariant();
    return cell(physicalRow(row), field);
}

QString DataSet::text(const QString& name) const
{
    const QVariant v = value(name);
    if (v.typeId() == QMetaType::QDateTime) {
        // As the workstation writes a date and time; a date alone when there is no time of day.
        const QDateTime dt = v.toDateTime();
        // A time of exactly midnight is treated as no time of day and shown as a date only.
        return dt.time() == QTime(0, 0) ? QLocale().toString(dt.date(), QLocale::ShortFormat)
                                        : QLocale().toString(dt, QLocale::ShortFormat);
    }
    return v.toString();
}

bool DataSet::boolean(const QString& name) const
{
    const QVariant v = value(name);
    // Text reads as true only for "1" or "true" in any case; every other text is false.
    if (v.typeId() == QMetaType::QString)
        return v.toString() == QLatin1String("1") ||
               v.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    return v.toBool();
}

QDateTime DataSet::dateTime(const QString& name) const
{
    const QVariant v = value(name);
    if (v.typeId() == QMetaType::QString && !v.isNull())
        return dateTimeFromText(v.toString()).toDateTime(); // a computed column on SQLite
    return v.toDateTime();
}

void DataSet::setValue(int field, const QVariant& value)
{
    if (field < 0 || field >= m_stride)
        throw DbError(QStringLiteral("%1: field index %2 out of range").arg(displayName()).arg(field));
    // Inside onCalcFields only calculated fields may be written, and no edit state is needed.
    if (m_evalRow >= 0) { // onCalcFields, also while the rows are being read
        if (!m_fields[field].calculated)
            throw DbError(QStringLiteral("%1: Field '%2' cannot be modified while calculating")
                              .arg(displayName(), m_fields[field].name));
        writableCell(m_evalRow, field) = value;
        return;
    }
    requireActive();
    if (!isEditing())
        throw DbError(QStringLiteral("%1: Dataset not in edit or insert mode").arg(displayName()));
    if (m_fields[field].calculated)
        throw DbError(
            QStringLiteral("%1: Field '%2' cannot be modified").arg(displayName(), m_fields[field].name));
    const int physical = currentPhysical();
    QVariant& slot = writableCell(physical, field);
    // Writing an equal value, as sameValue judges it, neither marks the row modified nor emits
    // rowChanged.
    if (sameValue(slot, value))
        return;
    slot = value;
    m_modified = true;
    // Calculated fields are recomputed after each change so that they always follow the edited
    // values.
    calculate(physical);
    Q_EMIT rowChanged(m_current);
}

void DataSet::calculate(int physical)
{
    if (!onCalcFields || m_calculatedDefs.isEmpty())
        return;
    EvalRowScope scope(m_evalRow, physical);
    onCalcFields(*this);
}

// ---------------------------------------------------------------- navigation

int DataSet::recordCount() const
{
    return isActive() ? int(visible().size()) : 0;
}

void DataSet::setCurrent(int row, bool bof, bool eof)
{
    // With no rows, the current row is -1 and both bof and eof are set, whatever was asked.
    const bool empty = recordCount() == 0;
    m_current = empty ? -1 : row;
    m_bof = bof || empty;
    m_eof = eof || empty;
    doScroll();
}

void DataSet::doScroll()
{
    Q_EMIT scrolled();
    for (const QPointer<DataSet>& detail : m_details)
        if (detail)
            detail->followMaster();
    if (afterScroll)
        afterScroll(*this);
}

void DataSet::checkBrowseMode()
{
    if (!isEditing())
        return;
    // Leaving edit mode posts a modified row and cancels an untouched one.
    if (m_modified)
        post();
    else
        cancel();
}

void DataSet::first()
{
    requireActive();
    checkBrowseMode();
    setCurrent(0, true);
}

void DataSet::last()
{
    requireActive();
    checkBrowseMode();
    setCurrent(recordCount() - 1, false, true);
}

void DataSet::next()
{
    requireActive();
    checkBrowseMode();
    // At the last row, next() only sets eof; nothing scrolls and no signal is sent.
    if (m_current + 1 < recordCount())
        setCurrent(m_current + 1);
    else
        m_eof = true;
}

void DataSet::prior()
{
    requireActive();
    checkBrowseMode();
    if (m_current > 0)
        setCurrent(m_current - 1);
    else
        m_bof = true;
}

void DataSet::moveTo(int row)
{
    requireActive();
    if (row < 0 || row >= recordCount() || row == m_current)
        return;
    checkBrowseMode(); // dropping an untouched new row moves the rows after it
    // The min guards against cancel() having removed an untouched new row, which shrinks the
    // count.
    setCurrent(std::min(row, recordCount() - 1));
}

bool DataSet::rowMatches(int physical, const QVector<int>& columns, const QVariantList& wanted,
                         LocateOptions options) const
{
    const Qt::CaseSensitivity cs = options.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (int i = 0; i < columns.size(); ++i) {
        const QVariant& have = cell(physical, columns[i]);
        // Fields beyond the wanted values are matched against null.
        const QVariant want = i < wanted.size() ? wanted[i] : QVariant();
        // If either side is text, both are compared as text, by prefix when partialKey is set;
        // otherwise sameValue decides.
        if (have.isNull() || want.isNull()) {
            if (have.isNull() != want.isNull())
                return false;
        } else if (have.typeId() == QMetaType::QString || want.typeId() == QMetaType::QString) {
            const QString h = have.toString();
            const QString w = want.toString();
            if (options.partialKey ? !h.startsWith(w, cs) : h.compare(w, cs) != 0)
                return false;
        } else if (!sameValue(have, want)) {
            return false;
        }
    }
    return true;
}

bool DataSet::locate(const QString& fieldNames, const QVariant& values, LocateOptions options)
{
    requireActive();
    checkBrowseMode();
    const QStringList names = fieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // With one field the value is taken whole; with several it must be a list, one entry per
    // field, in order.
    const QVariantList wanted = names.size() == 1 ? QVariantList{values} : values.toList();
    QVector<int> columns;
    for (const QString& n : names)
        columns << fieldIndexOrThrow(n.trimmed());
    const QVector<int>& rows = visible();
    for (int r = 0; r < rows.size(); ++r) {
        if (!rowMatches(rows[r], columns, wanted, options))
            continue;
        // The position found is an index into the visible rows, which is what setCurrent expects.
        setCurrent(r);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- filter

void DataSet::rebuildFilter()
{
    m_filtered.clear();
    // With no filter, m_filtered stays empty.
    if (!m_filter)
        return;
    for (const int physical : m_rows) {
        EvalRowScope scope(m_evalRow, physical);
        if (m_filter(*this))
            m_filtered.push_back(physical);
    }
}

void DataSet::setFilter(std::function<bool(const DataSet&)> predicate)
{
    // While closed, the predicate is only stored; it is applied on the next load.
    if (!isActive()) {
        m_filter = std::move(predicate);
        return;
    }
    checkBrowseMode();
    Q_EMIT aboutToReset();
    m_filter = std::move(predicate);
    try {
        rebuildFilter();
    } catch (...) {
        m_filter = nullptr;
        m_filtered.clear();
        Q_EMIT rowsReset();
        setCurrent(0, true);
        throw;
    }
    Q_EMIT rowsReset();
    setCurrent(0, true);
}

// ---------------------------------------------------------------- master and detail

void DataSet::setMasterSource(DataSet* master, const QStringList& masterFields,
                              const QStringList& detailParams)
{
    // The dataset is taken off its old master's list, so that master no longer reopens it.
    if (m_master)
        m_master->m_details.removeAll(QPointer<DataSet>(this));
    m_master = master;
    m_masterFields = masterFields;
    m_detailParams = detailParams;
    if (!master)
        return;
    for (const QString& p : detailParams)
        if (!params().find(p))
            params().add(p);
    // Entries for details that have been destroyed are cleared out before this one is added.
    master->m_details.removeAll(QPointer<DataSet>());
    master->m_details.append(QPointer<DataSet>(this));
}

void DataSet::takeMasterValues()
{
    // Without a master row, each parameter gets a null of its own type, or a null string when the
    // type is unknown.
    const bool hasRow = m_master->isActive() && m_master->currentRow() >= 0;
    for (int i = 0; i < m_masterFields.size() && i < m_detailParams.size(); ++i) {
        Param& p = params().byName(m_detailParams[i]);
        p.value =
            hasRow
                ? m_master->value(m_masterFields[i])
                : QVariant(QMetaType(p.dataType == QMetaType::UnknownType ? QMetaType::QString : p.dataType));
    }
}

void DataSet::followMaster()
{
    if (!isActive() || !m_master)
        return;
    // A pending edit is posted or cancelled first; the reopen then loads rows for the master's new
    // current row.
    checkBrowseMode();
    close();
    open();
}

} // namespace ek
