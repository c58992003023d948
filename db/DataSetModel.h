#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QVector>
#include <functional>

namespace ek {

class DataSet;

// Lets a view show any dataset: rows are read from the dataset's own storage on demand, never copied.
class DataSetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    // headerData of a column in this role gives the dataset field it shows (for sorters and tests).
    static constexpr int FieldNameRole = Qt::UserRole + 1;

    explicit DataSetModel(DataSet* dataSet, QObject* parent = nullptr);

    DataSet* dataSet() const { return m_dataSet; }
    // Column titles by field name; fields without a title show their name.
    void setTitle(const QString& fieldName, const QString& title);

    // The fields shown, in this order (names ignore letter case); fields the dataset does not have are
    // left out. An empty list shows every field of the dataset in its own order.
    void setColumns(const QStringList& fieldNames);
    // The field names of the columns shown now, in order, as the dataset spells them.
    QStringList columns() const;
    // The column showing a field, or -1.
    int columnOfField(const QString& fieldName) const;
    // The dataset's field index a column shows, or -1.
    int fieldOfColumn(int column) const;
    // A row's value of a field by name (invalid for an unknown field or row), for role hooks.
    QVariant fieldValue(int row, const QString& fieldName) const;

    // What a cell answers for `role` (display, decoration, background, check state, ...), decided by
    // the view's owner. An invalid answer falls back to the model's own. The edit role is always the
    // dataset's value and takes no hook.
    using RoleHook = std::function<QVariant(const QModelIndex& index)>;
    void setRoleHook(int role, RoleHook hook);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    // Recomputes which dataset field each column shows; the dataset's fields change when it opens.
    void mapColumns();

    QPointer<DataSet> m_dataSet;
    QHash<QString, QString> m_titles;
    QStringList m_wantedColumns;
    QVector<int> m_columnFields; // per column, the dataset's field index
    QHash<int, RoleHook> m_roleHooks;
};

} // namespace ek
