#pragma once

class QTableView;

namespace ek {

// A read-only grid of rows to pick from: whole rows selected one at a time, no editing, one line per
// row, no row numbers, the last column filling the width.
void setUpResultGrid(QTableView& grid);

} // namespace ek
