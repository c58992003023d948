#pragma once

#include "evidence/DetailReport.h"
#include "ui/ThemeForm.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace ek {

class EvidenceModule;

// Shows the detail report or the receipt in the print preview, from where it is printed or saved as
// PDF; says "Cannot find the record." when the item is no longer there. Returns when the preview
// has closed. Failures are shown; nothing is printed then.
void printDetailReport(EvidenceModule& module, const DetailReportRequest& request, QWidget* parent);

// "Detail Record Report": the detail report of the main list's current item, or of every item of its
// offense.
class DetailRecordDialog : public ThemeForm<QDialog>
{
    Q_OBJECT
public:
    DetailRecordDialog(EvidenceModule& module, QString evpNo, const QString& offenseNo, QWidget* owner = nullptr);

    QLineEdit* offenseField() const { return m_offense; }
    QCheckBox* allExhibitsBox() const { return m_allExhibits; }
    QPushButton* okButton() const { return m_ok; }

    void accept() override;

private:
    EvidenceModule& m_module;
    QString m_evpNo;
    QLineEdit* m_offense;
    QCheckBox* m_allExhibits;
    QPushButton* m_ok;
};

} // namespace ek
