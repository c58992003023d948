#pragma once

#include "ui/ThemeForm.h"

#include <QDialog>
#include <QHash>
#include <functional>
#include <memory>

class QPushButton;
class QTabWidget;

namespace ek {

class DataSet;
class EvidenceModule;
class GridSorter;
class ReferenceGrid;
class ReferenceLists;
struct ReferenceColumn;

// The configuration window (frmConfig): the property room's storage locations, custody events and
// the statuses and types of analysis tasks, each edited in place in a grid of its own tab, with the
// commands beside it. Opened modally by the main window; what is still in edit is posted when it
// closes, and a row that cannot be posted keeps it open.
class ConfigurationWindow : public ThemeForm<QDialog>
{
    Q_OBJECT
  public:
    static const QString caption;

    explicit ConfigurationWindow(EvidenceModule& module, QWidget* parent = nullptr);
    ~ConfigurationWindow() override;

    // --- commands (what the buttons call)
    void newLocation();
    void deleteLocation();
    void printLabel();
    void newEvent();
    void deleteEvent();
    void newStatus();
    void toggleStatusActive();
    void setDefaultStatus();
    void newType();
    void toggleTypeActive();
    // The buttons that depend on the current rows, enabled or not.
    void updateButtons();

    // The label of a location; the program's print preview unless replaced (tests).
    using LabelPrinter = std::function<void(qint64 locNo)>;
    void setLabelPrinter(LabelPrinter printer) { m_labelPrinter = std::move(printer); }

    // --- parts, for tests
    ReferenceLists& lists() const { return *m_lists; }
    QTabWidget* pages() const { return m_pages; }
    ReferenceGrid* locationGrid() const { return m_locationGrid; }
    ReferenceGrid* eventGrid() const { return m_eventGrid; }
    ReferenceGrid* statusGrid() const { return m_statusGrid; }
    ReferenceGrid* typeGrid() const { return m_typeGrid; }
    GridSorter* locationSorter() const { return m_sorter; }
    // A button by its object name ("btnNewLocation", ...).
    QPushButton* button(const QString& name) const { return m_buttons.value(name); }

  protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

  private:
    QWidget* locationsPage();
    QWidget* eventsPage();
    QWidget* statusPage();
    QWidget* typePage();
    QPushButton* addButton(const char* name, const QString& text, void (ConfigurationWindow::*command)());
    // A tab: the grid (with what goes above and below it) on the left, the buttons on the right.
    QWidget* page(QWidget* above, ReferenceGrid* grid, QWidget* below, const QList<QPushButton*>& buttons);
    ReferenceGrid* grid(DataSet& rows, const QList<ReferenceColumn>& columns);
    // Runs a command: a refusal or a lock conflict in the error box; the window stays open.
    bool run(const std::function<void()>& command);
    void deleteRow(ReferenceGrid& grid, const QString& question);

    std::unique_ptr<ReferenceLists> m_lists;
    EvidenceModule& m_module;
    LabelPrinter m_labelPrinter;
    QTabWidget* m_pages = nullptr;
    ReferenceGrid* m_locationGrid = nullptr;
    ReferenceGrid* m_eventGrid = nullptr;
    ReferenceGrid* m_statusGrid = nullptr;
    ReferenceGrid* m_typeGrid = nullptr;
    GridSorter* m_sorter = nullptr;
    QHash<QString, QPushButton*> m_buttons;
};

} // namespace ek
