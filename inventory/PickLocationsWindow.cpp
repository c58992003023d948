/*
 * Builds the modal picker that moves storage locations between an available list and the
 * inventory's included list, and writes the included set on OK. The window owns both lists and
 * shows each through a read-only ListModel that refers to it, so every change to a list must be
 * followed by showLists. showLists re-sorts both lists, resets both models and refreshes the
 * buttons. Moves change only the in-memory lists and set m_modified; accept sends the whole
 * included set to the module, then refreshes the module's inventory.
 */
#include "inventory/PickLocationsWindow.h"

#include "inventory/InventoryModule.h"
#include "inventory/InventoryWindows.h"
#include "ui/CommandFailures.h"
#include "ui/ResultGrid.h"

#include <QAbstractTableModel>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>

namespace ek::inventory {

// One list as its grid shows it: number and description.
class PickLocationsWindow::ListModel : public QAbstractTableModel
{
public:
    // Keeps a reference to the window's list, not a copy; the list must outlive the model, and its
    // changes reach the view only through reset.
    ListModel(const LocationList& list, QObject* parent) : QAbstractTableModel(parent), m_list(list) {}

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_list.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Serves only display text and alignment: the number column is right-aligned, and the
        // description uses the default alignment.
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::TextAlignmentRole))
            return {};
        if (role == Qt::TextAlignmentRole)
            return index.column() == 0 ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
        const Location& location = m_list.items()[index.row()];
        return index.column() == 0 ? QVariant(location.locNo) : QVariant(location.description);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return section == 0 ? QStringLiteral("LocNo") : QStringLiteral("Description");
    }
    // A full reset after the referenced list changed, so views re-read row counts and cells.
    void reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    const LocationList& m_list;
};

void pickInventoryLocations(InventoryWindowsSetup& setup, QWidget* parent)
{
    // The window is built inside the wrapper because its constructor reads the database and may
    // raise; a refusal or failure is shown and no window opens.
    runShowingRefusals([&] {
        PickLocationsWindow window(*setup.module, setup.module->selectedKey(), parent);
        window.exec();
    });
}

PickLocationsWindow::PickLocationsWindow(InventoryModule& module, QString inventoryKey, QWidget* parent)
    : ThemeForm<QDialog>(parent), m_module(module), m_inventoryKey(std::move(inventoryKey))
{
    setObjectName(QStringLiteral("frmPickLocation"));
    setWindowTitle(QStringLiteral("Pick locations for inventory"));

    LocationChoice choice = loadLocationChoice(m_module, m_inventoryKey);
    m_available = std::move(choice.available);
    m_included = std::move(choice.included);

    // Each grid gets the shared result-grid setup and a fixed 70-pixel number column.
    const auto grid = [this](const char* name, ListModel* model) {
        auto* g = new QTableView(this);
        g->setObjectName(QLatin1String(name));
        g->setModel(model);
        setUpResultGrid(*g);
        g->setColumnWidth(0, 70);
        return g;
    };
    m_availableModel = new ListModel(m_available, this);
    m_includedModel = new ListModel(m_included, this);
    m_availableGrid = grid("grdAvailable", m_availableModel);
    m_includedGrid = grid("grdIncluded", m_includedModel);
    connect(m_availableGrid, &QTableView::doubleClicked, this, &PickLocationsWindow::includeChosen);
    connect(m_includedGrid, &QTableView::doubleClicked, this, &PickLocationsWindow::excludeChosen);

    // autoDefault is off so that Enter does not press whichever button has focus; only OK is the
    // default.
    const auto button = [this](const char* name, const QString& text, void (PickLocationsWindow::*handler)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
        return b;
    };
    m_add = button("btnAdd", QStringLiteral("&Add"), &PickLocationsWindow::includeChosen);
    m_remove = button("btnRemove", QStringLiteral("&Remove"), &PickLocationsWindow::excludeChosen);
    m_addAll = button("btnAddAll", QStringLiteral("A&dd All"), &PickLocationsWindow::includeAll);
    m_removeAll = button("btnRemoveAll", QStringLiteral("Re&move All"), &PickLocationsWindow::excludeAll);
    m_ok = button("btnOK", QStringLiteral("&OK"), &PickLocationsWindow::accept);
    m_ok->setDefault(true);
    QPushButton* cancel = button("btnCancel", QStringLiteral("&Cancel"), &PickLocationsWindow::reject);

    const auto group = [this](const QString& title, QTableView* g) {
        auto* box = new QGroupBox(title, this);
        auto* l = new QVBoxLayout(box);
        l->addWidget(g);
        return box;
    };
    auto* moves = new QVBoxLayout;
    moves->addStretch();
    for (QPushButton* b : {m_add, m_remove, m_addAll, m_removeAll})
        moves->addWidget(b);
    moves->addStretch();
    // The two lists share the width the buttons leave, half each.
    auto* lists = new QHBoxLayout;
    lists->addWidget(group(QStringLiteral(" Available storage locations "), m_availableGrid), 1);
    lists->addLayout(moves);
    lists->addWidget(group(QStringLiteral(" Locations included in inventory "), m_includedGrid), 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(m_ok);
    bottom->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addLayout(bottom);

    showLists();
    resize(760, 440);
}

PickLocationsWindow::~PickLocationsWindow() = default;

void PickLocationsWindow::includeChosen()
{
    moveCurrent(m_availableGrid, m_available, m_included);
}

void PickLocationsWindow::excludeChosen()
{
    moveCurrent(m_includedGrid, m_included, m_available);
}

void PickLocationsWindow::includeAll()
{
    moveAll(m_available, m_included);
}

void PickLocationsWindow::excludeAll()
{
    moveAll(m_included, m_available);
}

void PickLocationsWindow::moveCurrent(QTableView* grid, LocationList& from, LocationList& to)
{
    // The current row must index the source list; with no current index the row is -1 and nothing
    // moves.
    const int row = grid->currentIndex().row();
    if (row < 0 || row >= from.size())
        return;
    // take looks up the row's entry by its number, so the dereferenced value is always present.
    to.add(*from.take(from.items()[row].locNo));
    to.sort();
    m_modified = true;
    showLists();
}

void PickLocationsWindow::moveAll(LocationList& from, LocationList& to)
{
    // An empty source changes nothing and leaves m_modified as it was.
    if (from.isEmpty())
        return;
    for (const Location& location : from.items())
        to.add(location);
    from.clear();
    to.sort();
    m_modified = true;
    showLists();
}

void PickLocationsWindow::showLists()
{
    // The highlight stays at the same height of each grid, whatever moved.
    for (auto [grid, model, list] : {std::tuple{m_availableGrid, m_availableModel, &m_available},
                                     std::tuple{m_includedGrid, m_includedModel, &m_included}}) {
        list->sort();
        // The row is read before the reset. For example, with row 4 current and three entries
        // left, the highlight goes to row 2, the last one.
        const int row = grid->currentIndex().row();
        model->reset();
        // An empty list gets no current index; otherwise clamp would receive an upper bound of -1,
        // below its lower bound of 0.
        if (!list->isEmpty())
            grid->setCurrentIndex(model->index(std::clamp(row, 0, int(list->size()) - 1), 0));
    }
    updateCommands();
}

void PickLocationsWindow::updateCommands()
{
    // Add and Add All need something available; Remove and Remove All need something included.
    m_add->setEnabled(!m_available.isEmpty());
    m_addAll->setEnabled(!m_available.isEmpty());
    m_remove->setEnabled(!m_included.isEmpty());
    m_removeAll->setEnabled(!m_included.isEmpty());
}

void PickLocationsWindow::accept()
{
    // Nothing moved since the last write: closes without touching the database.
    if (!m_modified) {
        QDialog::accept();
        return;
    }
    QList<qint64> locNos;
    for (const Location& location : m_included.items())
        locNos.append(location.locNo);
    // On a refused or failed write, the window stays open with the user's lists and m_modified
    // still set, so OK can be tried again.
    if (!runShowingRefusals([&] { m_module.setLocations(m_inventoryKey, locNos); }))
        return;
    m_modified = false;
    // The record window's locations grid shows the new set at once.
    runShowingRefusals([this] { m_module.refreshInventory(); });
    // A failed refresh is shown, but the window still closes because the set is already written.
    QDialog::accept();
}

} // namespace ek::inventory
