#pragma once

#include "evidence/BatchScan.h"
#include "evidence/CocEntry.h"
#include "ui/ThemeForm.h"

#include <QDialog>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace ek {

class BarcodeScanner;
class EvidenceModule;

// The main window's "Batch Scanning": the batch-scan window, shown modally. `fullAccess` is the
// user's full access to evidence records: without it items can be collected, not moved or given a
// custody entry. Errors are shown here, nothing is raised.
void showBatchScan(EvidenceModule& module, bool fullAccess, QWidget* parent = nullptr);

// The batch-scan window (BatchScanForm, "Scan Multiple Items"): item and location barcodes scanned
// anywhere in the window, or typed into its code field and entered, collect items into the list;
// a location scanned over a list offers to move the listed items there. The buttons move the listed
// items, give them one custody entry, remove the selected one, empty the list or close the window.
class BatchScanWindow : public ThemeForm<QDialog>
{
    Q_OBJECT
public:
    BatchScanWindow(EvidenceModule& module, bool fullAccess, QWidget* parent = nullptr);
    ~BatchScanWindow() override;

    struct Permissions
    {
        bool move = false;
        bool custodyEntry = false;
        bool remove = false;
        bool clear = false;
    };
    Permissions permissions() const;
    void updateCommands();

    // One scanned or typed code, as the scanner delivers it.
    void handleScan(const QString& code);
    void moveItems();
    void addCustodyEntry();
    void removeSelected();
    void clearList();

    // The choice of a location for `count` items (-1: none) and of the custody entry; tests replace
    // them to drive the window without modal loops.
    using LocationChooser = std::function<qint64(int count)>;
    void setLocationChooser(LocationChooser chooser) { m_chooseLocation = std::move(chooser); }
    using CocEntryDialog = std::function<std::optional<CocEntry>()>;
    void setCocEntryDialog(CocEntryDialog dialog) { m_cocEntryDialog = std::move(dialog); }

    const BatchScan& batch() const { return m_batch; }
    QLabel* instructionLabel() const { return m_instruction; }
    QLineEdit* codeEdit() const { return m_code; }
    QTableView* grid() const { return m_grid; }
    QPushButton* moveButton() const { return m_move; }
    QPushButton* cocButton() const { return m_coc; }
    QPushButton* removeButton() const { return m_remove; }
    QPushButton* clearButton() const { return m_clear; }
    QPushButton* closeButton() const { return m_close; }
    BarcodeScanner* scanner() const { return m_scanner; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class ListModel;
    void listChanged();
    void moveTo(qint64 locNo);
    bool confirmFullAccess();
    // Runs a move or entry over the list with a progress window; false when it raised (shown).
    bool runOverList(const QString& caption, const std::function<void(const BulkProgress&)>& work);

    EvidenceModule& m_module;
    bool m_fullAccess;
    BatchScan m_batch;
    LocationChooser m_chooseLocation;
    CocEntryDialog m_cocEntryDialog;
    ListModel* m_model;
    QLabel* m_instruction;
    QLineEdit* m_code;
    QTableView* m_grid;
    QPushButton* m_move;
    QPushButton* m_coc;
    QPushButton* m_remove;
    QPushButton* m_clear;
    QPushButton* m_close;
    BarcodeScanner* m_scanner;
};

} // namespace ek
