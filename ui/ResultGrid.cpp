#include "ui/ResultGrid.h"

#include <QHeaderView>
#include <QTableView>

namespace ek {

void setUpResultGrid(QTableView& grid)
{
    grid.setSelectionBehavior(QAbstractItemView::SelectRows);
    grid.setSelectionMode(QAbstractItemView::SingleSelection);
    grid.setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the grid, as in every other field of a form.
    grid.setTabKeyNavigation(false);
    grid.setWordWrap(false);
    grid.verticalHeader()->hide();
    grid.verticalHeader()->setDefaultSectionSize(grid.fontMetrics().height() + 6);
    grid.horizontalHeader()->setStretchLastSection(true);
    grid.horizontalHeader()->setHighlightSections(false);
}

} // namespace ek
