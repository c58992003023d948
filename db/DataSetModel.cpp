#include "db/DataSetModel.h"

#include "db/DataSet.h"

#include <QLocale>

namespace ek {

DataSetModel::DataSetModel(DataSet* dataSet, QObject* parent)
    : QAbstractTableModel(parent), m_dataSet(dataSet)
{
    connect(dataSet, &DataSet::aboutToReset, this, &DataSetModel::beginResetModel);
    connect(dataSet, &DataSet::rowsReset, this, &DataSetModel::endResetModel);
    connect(dataSet, &DataSet::rowChanged, this, [this](int row) {
        if (row >= 0 && row < rowCount() && columnCount() > 0)
            Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
    });
    connect(dataSet, &DataSet::rowAboutToBeInserted, this,
            [this](int row) { beginInsertRows({}, row, row); });
    connect(dataSet, &DataSet::rowInserted, this, &DataSetModel::endInsertRows);
    connect(dataSet, &DataSet::rowAboutToBeRemoved, this, [this](int row) { beginRemoveRows({}, row, row); });
    connect(dataSet, &DataSet::rowRemoved, this, &DataSetModel::endRemoveRows);
}

void DataSetModel::setTitle(const QString& fieldName, const QString& title)
{
    m_titles.insert(fieldName.toUpper(), title);
    if (columnCount() > 0)
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

int DataSetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_dataSet ? 0 : m_dataSet->recordCount();
}

int DataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_dataSet || !m_dataSet->isActive() ? 0 : m_dataSet->fieldCount();
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const
{
    if (!m_dataSet || !index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const QVariant v = m_dataSet->valueAt(index.row(), index.column());
    switch (role) {
    case Qt::DisplayRole:
        if (v.typeId() == QMetaType::QDateTime) {
            const QDateTime dt = v.toDateTime();
            return dt.time() == QTime(0, 0) ? QLocale().toString(dt.date(), QLocale::ShortFormat)
                                            : QLocale().toString(dt, QLocale::ShortFormat);
        }
        return v;
    case Qt::EditRole:
        return v;
    case Qt::TextAlignmentRole: {
        const int t = m_dataSet->fieldDef(index.column()).type;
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
    if (role == FieldNameRole && orientation == Qt::Horizontal && m_dataSet && section >= 0 && section < columnCount())
        return m_dataSet->fieldDef(section).name;
    if (role != Qt::DisplayRole || !m_dataSet)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section < 0 || section >= columnCount())
        return {};
    const QString name = m_dataSet->fieldDef(section).name;
    return m_titles.value(name.toUpper(), name);
}

} // namespace ek
