/*
 * Turns a DataSet's signals into the begin/end calls of a Qt table model and answers a view's
 * questions by reading the dataset on demand. Rows are the dataset's visible rows, so its filter
 * applies directly. Columns are a list of field indexes rebuilt by mapColumns() whenever the
 * dataset resets, because its fields are only known once it is open. A cell's answer comes from a
 * role hook when one is set and gives a valid value, else from the model's own display, edit and
 * alignment rules.
 */
#include "db/DataSetModel.h"

#include "db/DataSet.h"

#include <QLocale>

namespace ek {

DataSetModel::DataSetModel(DataSet* dataSet, QObject* parent)
    : QAbstractTableModel(parent), m_dataSet(dataSet)
{
    connect(dataSet, &DataSet::aboutToReset, this, &DataSetModel::beginResetModel);
    // The columns are mapped again before the reset ends, because an open or refresh may have
    // brought different fields.
    connect(dataSet, &DataSet::rowsReset, this, [this] {
        mapColumns();
        endResetModel();
    });
    // A changed row repaints every column; the range check drops rows the view does not have, such
    // as -1.
    connect(dataSet, &DataSet::rowChanged, this, [this](int row) {
        if (row >= 0 && row < rowCount() && columnCount() > 0)
            Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
    // The dataset sends the about-to signal before it touches its row lists, so the view sees the
    // old count inside each begin/end pair.
    connect(dataSet, &DataSet::rowAboutToBeInserted, this,
            [this](int row) { beginInsertRows({}, row, row); });
    connect(dataSet, &DataSet::rowInserted, this, &DataSetModel::endInsertRows);
    connect(dataSet, &DataSet::rowAboutToBeRemoved, this, [this](int row) { beginRemoveRows({}, row, row); });
    connect(dataSet, &DataSet::rowRemoved, this, &DataSetModel::endRemoveRows);
    mapColumns();
}

void DataSetModel::setTitle(const QString& fieldName, const QString& title)
{
    // Titles are stored under the upper-case name, and headerData looks them up the same way, so
    // "Name" and "NAME" share one title.
    m_titles.insert(fieldName.toUpper(), title);
    if (columnCount() > 0)
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void DataSetModel::setColumns(const QStringList& fieldNames)
{
    beginResetModel();
    m_wantedColumns = fieldNames;
    mapColumns();
    endResetModel();
}

void DataSetModel::mapColumns()
{
    m_columnFields.clear();
    // An inactive dataset has no fields, so the model shows no columns until it opens and resets.
    if (!m_dataSet || !m_dataSet->isActive())
        return;
    // With no wanted list, every field is shown in the dataset's order, calculated ones included.
    if (m_wantedColumns.isEmpty()) {
        for (int i = 0; i < m_dataSet->fieldCount(); ++i)
            m_columnFields.push_back(i);
        return;
    }
    for (const QString& name : std::as_const(m_wantedColumns)) {
        const int field = m_dataSet->fieldIndex(name);
        if (field >= 0)
            m_columnFields.push_back(field);
    }
}

QStringList DataSetModel::columns() const
{
    QStringList names;
    for (int field : m_columnFields)
        names << m_dataSet->fieldDef(field).name;
    return names;
}

int DataSetModel::columnOfField(const QString& fieldName) const
{
    if (!m_dataSet)
        return -1;
    const int field = m_dataSet->fieldIndex(fieldName);
    // When a field is shown in more than one column, the first of them is returned.
    return field < 0 ? -1 : int(m_columnFields.indexOf(field));
}

int DataSetModel::fieldOfColumn(int column) const
{
    return column >= 0 && column < m_columnFields.size() ? m_columnFields[column] : -1;
}

QVariant DataSetModel::fieldValue(int row, const QString& fieldName) const
{
    if (!m_dataSet || row < 0 || row >= rowCount())
        return {};
    const int field = m_dataSet->fieldIndex(fieldName);
    return field < 0 ? QVariant() : m_dataSet->valueAt(row, field);
}

void DataSetModel::setRoleHook(int role, RoleHook hook)
{
    if (hook)
        m_roleHooks.insert(role, std::move(hook));
    else
        m_roleHooks.remove(role);
    // Every cell is told to repaint, but only for this role, since no other answer changed.
    if (rowCount() > 0 && columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {role});
}

int DataSetModel::rowCount(const QModelIndex& parent) const
{
    // recordCount() counts visible rows, so a filtered dataset shows only the rows the filter
    // accepts.
    return parent.isValid() || !m_dataSet ? 0 : m_dataSet->recordCount();
}

int DataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_dataSet || !m_dataSet->isActive() ? 0 : int(m_columnFields.size());
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const
{
    if (!m_dataSet || !index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const int field = m_columnFields[index.column()];
    // Hooks are asked for every role except the edit role; an invalid answer falls through to the
    // switch below.
    if (role != Qt::EditRole) {
        const auto hook = m_roleHooks.constFind(role);
        if (hook != m_roleHooks.cend()) {
            const QVariant answer = (*hook)(index);
            if (answer.isValid())
                return answer;
        }
    }
    switch (role) {
    case Qt::DisplayRole: {
        const QVariant v = m_dataSet->valueAt(index.row(), field);
        // A date-time at midnight shows only its date; any other time shows date and time, both in
        // the default locale's short format.
        if (v.typeId() == QMetaType::QDateTime) {
            const QDateTime dt = v.toDateTime();
            return dt.time() == QTime(0, 0) ? QLocale().toString(dt.date(), QLocale::ShortFormat)
                                            : QLocale().toString(dt, QLocale::ShortFormat);
        }
        return v;
    }
    case Qt::EditRole:
        return m_dataSet->valueAt(index.row(), field);
    case Qt::TextAlignmentRole: {
        const int t = m_dataSet->fieldDef(field).type;
        // Only Int, LongLong and Double fields are right-aligned; every other type is
        // left-aligned.
        const bool numeric = t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::Double;
        return QVariant::fromValue(
            Qt::Alignment((numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    }
    default:
        return {};
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    const bool column = orientation == Qt::Horizontal && m_dataSet && section >= 0 && section < columnCount();
    // The field-name role is answered before the display check and only for a valid horizontal
    // section.
    if (role == FieldNameRole)
        return column ? m_dataSet->fieldDef(m_columnFields[section]).name : QVariant();
    if (role != Qt::DisplayRole || !m_dataSet)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Vertical)
        return section + 1;
    if (!column)
        return {};
    const QString name = m_dataSet->fieldDef(m_columnFields[section]).name;
    // A field without a title shows its own name.
    return m_titles.value(name.toUpper(), name);
}

} // namespace ek
