/*
 * Keeps a table view's current index and a dataset's current row in step. m_following guards both
 * directions, so a change made by one side is not sent back to it as a new move.
 */
#include "ui/GridRowLink.h"

#include "db/DataSet.h"

#include <QItemSelectionModel>
#include <QTableView>

namespace ek {

GridRowLink::GridRowLink(QTableView& grid, DataSet& rows, Runner run, QObject* parent)
    : QObject(parent), m_grid(grid), m_rows(rows), m_run(std::move(run))
{
    connect(&rows, &DataSet::scrolled, this, &GridRowLink::follow);
    connect(grid.model(), &QAbstractItemModel::modelReset, this, &GridRowLink::follow);
    connect(grid.selectionModel(), &QItemSelectionModel::currentRowChanged, this, &GridRowLink::gridRowChanged);
}

void GridRowLink::follow()
{
    // Setting the grid's index below fires currentRowChanged; the flag stops that from moving the
    // dataset again.
    if (m_following)
        return;
    m_following = true;
    const int row = m_rows.isActive() ? m_rows.currentRow() : -1;
    const QAbstractItemModel* model = m_grid.model();
    if (row >= 0 && row < model->rowCount())
        m_grid.setCurrentIndex(model->index(row, qMax(0, m_grid.currentIndex().column())));
    else
        m_grid.setCurrentIndex({});
    m_following = false;
}

void GridRowLink::gridRowChanged()
{
    const QModelIndex current = m_grid.currentIndex();
    if (m_following || !current.isValid() || !m_rows.isActive() || current.row() == m_rows.currentRow())
        return;
    m_following = true;
    m_run([&] { m_rows.moveTo(current.row()); });
    m_following = false;
    // Runs whether or not the move succeeded, so a refused move puts the grid back on the
    // dataset's row.
    follow();
}

} // namespace ek
