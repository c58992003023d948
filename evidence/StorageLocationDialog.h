#pragma once

#include "ui/ThemeForm.h"

#include <QDialog>

class QPushButton;

namespace ek {

class EvidenceModule;
class LookupComboBox;

// The choice of a storage location for one or more items ("Update Storage Location"): a drop-down
// of the locations by description, keyed by location number, into which a location barcode may be
// typed or scanned. OK is refused without a location, and for the location shown when the dialog
// opened; otherwise the user confirms the move.
class StorageLocationDialog : public ThemeForm<QDialog>
{
    Q_OBJECT
public:
    explicit StorageLocationDialog(EvidenceModule& module, QWidget* owner = nullptr);

    // How many items the choice is for; it words the question.
    int propertyItemCount() const { return m_propertyItemCount; }
    void setPropertyItemCount(int count) { m_propertyItemCount = count; }
    // The chosen location's number, -1 when none; setting it selects that location (-1: none).
    qint64 locNo() const;
    void setLocNo(qint64 locNo);

    LookupComboBox* locationBox() const { return m_location; }
    QPushButton* okButton() const { return m_ok; }

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refuse(const QString& text);

    int m_propertyItemCount = 1;
    qint64 m_shownLocNo = -1;
    bool m_shown = false;
    LookupComboBox* m_location;
    QPushButton* m_ok;
};

// Shows the dialog modally over `owner` (none: centred on the screen) with `defaultLocNo` selected
// (-1: none); the chosen location's number, or -1 when cancelled.
qint64 selectNewStorageLocation(EvidenceModule& module, QWidget* owner, int itemCount, qint64 defaultLocNo);

} // namespace ek
