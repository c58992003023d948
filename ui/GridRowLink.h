#pragma once

#include <QObject>
#include <functional>

class QTableView;

namespace ek {

class DataSet;

// Keeps a grid's current row and its dataset's current row the same, both ways: moving in the grid
// moves the dataset, and a dataset that scrolls or is read again moves the grid (the grid keeps its
// column). The move runs through `run`, which shows a refusal the window's way; a refused move puts
// the grid back on the dataset's row.
class GridRowLink : public QObject
{
    Q_OBJECT
public:
    using Runner = std::function<void(const std::function<void()>&)>;
    GridRowLink(QTableView& grid, DataSet& rows, Runner run, QObject* parent = nullptr);

    // Puts the grid on the dataset's current row (none when the dataset is closed or empty).
    void follow();

private:
    void gridRowChanged();

    QTableView& m_grid;
    DataSet& m_rows;
    Runner m_run;
    bool m_following = false;
};

} // namespace ek
