#pragma once

#include "evidence/CocEntry.h"
#include "ui/ThemeForm.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTimeEdit;

namespace ek {

class DataSet;
class EvidenceModule;

// The custody-entry dialog of the bulk commands ("COC Event"): created by its caller, shown modally,
// and on Ok leaves the entry in coc(). Today's date and the current time are preset. Ok without an
// event is refused and the dialog stays open.
class CocEntryForm : public ThemeForm<QDialog>
{
    Q_OBJECT
public:
    explicit CocEntryForm(EvidenceModule& module, QWidget* parent = nullptr);

    const CocEntry& coc() const { return m_coc; }

    QDateEdit* dateEdit() const { return m_date; }
    QTimeEdit* timeEdit() const { return m_time; }
    QComboBox* eventBox() const { return m_event; }
    QLineEdit* locationEdit() const { return m_location; }
    QCheckBox* sealedBox() const { return m_sealed; }
    QCheckBox* sealBrokeBox() const { return m_sealBroke; }
    QCheckBox* resealedBox() const { return m_resealed; }
    QPushButton* okButton() const { return m_ok; }

    // The record view's single entry: the dialog shows the new entry row and OK writes into it
    // (the record view asks about archiving itself).
    void setEntryRow(DataSet* row);

    void accept() override;
    // Over an entry row, changes typed in are given up only when the user agrees.
    void reject() override;

private:
    // What the dialog shows, to tell whether the user changed anything.
    QStringList shownValues() const;

    EvidenceModule& m_module;
    DataSet* m_row = nullptr;
    QStringList m_initialValues;
    CocEntry m_coc;
    QDateEdit* m_date;
    QTimeEdit* m_time;
    QComboBox* m_event;
    QLineEdit* m_location;
    QCheckBox* m_sealed;
    QCheckBox* m_sealBroke;
    QCheckBox* m_resealed;
    QPushButton* m_ok;
};

// The bulk command: asks for the entry, adds it to every item of the result list and shows what it
// did. False when the user cancelled.
// The record view's "COC Event" dialog over a new entry row; false when cancelled.
bool editCocEntryRow(EvidenceModule& module, DataSet& entry, QWidget* parent = nullptr);

bool addCocToResultList(EvidenceModule& module, DataSet& propertySet, QWidget* parent = nullptr);

} // namespace ek
