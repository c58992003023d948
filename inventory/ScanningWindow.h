#pragma once

#include "inventory/InventoryScan.h"
#include "inventory/ScanningLocks.h"
#include "ui/ThemeForm.h"

#include <QDialog>
#include <QMap>

class QLabel;
class QPushButton;

namespace ek {
class ScanSounds;
}

namespace ek::inventory {

struct InventoryWindowsSetup;

// The record window's Scan command: scans the selected inventory in a modal window. Refusals and
// failures are shown here, nothing is raised.
void scanInventory(InventoryWindowsSetup& setup, QWidget* parent = nullptr);

// "Scanning Barcode": the user scans a location, then the items stored there, then the next location,
// with a scanner that types like a keyboard or by hand; each barcode ends with Enter. Every item scan
// is recorded at once and told in colour and with a sound. The window holds the inventory's scanning
// lock for as long as it exists. A failure (the inventory deleted elsewhere, the database) ends the
// scanning: the window closes and the error is reported; every scan recorded before it stays.
class ScanningWindow : public ThemeForm<QDialog>
{
    Q_OBJECT
public:
    // Takes the scanning lock of the inventory selected in the module's list; raises Error "Inventory
    // has been deleted." when it is gone, DbError when the database fails.
    ScanningWindow(InventoryWindowsSetup& setup, QWidget* parent = nullptr);
    ~ScanningWindow() override;

    // One complete barcode, as typed before its Enter.
    void processBarcode(const QString& barcode);
    // Moves the last item scanned to the current location (F5): only while the move button shows.
    void moveCurrentItem();

    // The text of a value label: "Barcode", "Building", "Room", "Subloc1".."Subloc3" of the location;
    // "Item Barcode", "Article", "Description", "Serial", "OAN", "Model No", "Brand" of the item.
    QString value(const QString& field) const;
    QLabel* statusLabel() const { return m_status; }
    QPushButton* moveButton() const { return m_move; }
    QPushButton* closeButton() const { return m_close; }
    // The characters typed since the last Enter.
    const QString& pendingBarcode() const { return m_barcode; }
    const ScanningLock& scanningLock() const { return m_lock; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showOutcome(const ScanOutcome& outcome, const QString& barcode);
    void setStatus(const QString& text, bool error);
    // The status with its sound: what a scan or a move did.
    void tell(const QString& text, bool error);
    void setValue(const QString& field, const QString& text);
    void clearItem();
    // Ends the scanning: closes the window, then reports the error with the scanning mode's preamble.
    void fail(const std::exception& error);

    InventoryModule& m_module;
    ScanningLock m_lock;
    InventoryScanSession m_session;
    ScanSounds* m_sounds;
    QString m_barcode;
    bool m_failed = false;
    QMap<QString, QLabel*> m_values;
    QLabel* m_status;
    QPushButton* m_move;
    QPushButton* m_close;
};

} // namespace ek::inventory
