#pragma once

#include <QAbstractTableModel>
#include <QPointer>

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

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QPointer<DataSet> m_dataSet;
    QHash<QString, QString> m_titles;
};

} // namespace ek
