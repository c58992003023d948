/*
 * Binds a DataSet to a table view through a DataSetModel that shows only the listed fields under
 * their titles, and draws flag columns as check boxes instead of values.
 */
#include "inventory/InventoryGrids.h"

#include "db/DataSet.h"
#include "db/DataSetModel.h"
#include "ui/ResultGrid.h"

#include <QSet>
#include <QTableView>

namespace ek::inventory {

DataSetModel* showRows(QTableView& grid, DataSet& rows, const QList<GridColumn>& columns)
{
    auto* model = new DataSetModel(&rows, &grid);
    QStringList fields;
    QSet<QString> flags;
    for (const GridColumn& c : columns) {
        fields << QLatin1String(c.field);
        model->setTitle(QLatin1String(c.field), QLatin1String(c.title));
        if (c.flag)
            flags.insert(QString::fromLatin1(c.field).toUpper());
    }
    model->setColumns(fields);
    const auto isFlag = [model, flags](const QModelIndex& index) {
        return flags.contains(model->headerData(index.column(), Qt::Horizontal, DataSetModel::FieldNameRole)
                                  .toString()
                                  .toUpper());
    };
    model->setRoleHook(Qt::DisplayRole, [isFlag](const QModelIndex& index) -> QVariant {
        // Flag columns show no text, so only the tick is drawn.
        return isFlag(index) ? QVariant(QString()) : QVariant();
    });
    model->setRoleHook(Qt::CheckStateRole, [model, isFlag](const QModelIndex& index) -> QVariant {
        if (!isFlag(index))
            return {};
        // Any nonzero value ticks the box: 1 or -1 is Checked, 0 is Unchecked.
        return model->data(index, Qt::EditRole).toInt() != 0 ? Qt::Checked : Qt::Unchecked;
    });
    grid.setModel(model);
    setUpResultGrid(grid);
    return model;
}

} // namespace ek::inventory
