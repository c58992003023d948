#pragma once

#include <QList>
#include <QString>

class QTableView;

namespace ek {

class DataSet;
class DataSetModel;

namespace inventory {

struct GridColumn
{
    const char* field;
    const char* title;
    // A bit column, shown as a tick.
    bool flag = false;
};

// Sets the grid up as a read-only result grid over `rows` with these columns; the model is the grid's.
DataSetModel* showRows(QTableView& grid, DataSet& rows, const QList<GridColumn>& columns);

} // namespace inventory
} // namespace ek
