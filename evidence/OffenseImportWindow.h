#pragma once

#include "evidence/OffenseImport.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;

namespace ek {

class DataSetModel;
class EvidenceModule;
class WdMSQuery;

// The offense import window: finds an offense, lets the user choose one of its property entries and
// any of its persons, and imports them into the item the record view shows (qryViewEvp).
class OffenseImportWindow : public QDialog
{
    Q_OBJECT
public:
    OffenseImportWindow(EvidenceModule& module, const QString& offenseNo, QWidget* parent = nullptr,
                        OffenseImport::AccessTest accessTest = {});
    ~OffenseImportWindow() override;

    OffenseImport& core() { return m_import; }
    QComboBox* searchBox() const { return m_search; }
    QTableView* propertyGrid() const { return m_propertyGrid; }
    QTableView* personGrid() const { return m_personGrid; }
    QPushButton* finishButton() const { return m_finish; }
    QRadioButton* filterButton(OffensePropertyFilter filter) const;

    void getDetails();
    void finish();
    // The context menu's entry of a grid: its text, empty when it is not offered.
    QString toggleText(QTableView* grid) const;
    void toggleCurrent(QTableView* grid);

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void buildLayout();
    void buildMenus();
    void setFilter(OffensePropertyFilter filter);
    void offenseChosen();
    void showOffense();
    void updateActions();
    QTableView* grid(WdMSQuery& list, DataSetModel*& model, const QStringList& columns, const QStringList& titles);
    WdMSQuery& listOf(QTableView* grid) const;

    EvidenceModule& m_module;
    OffenseImport m_import;
    QString m_initialNumber;
    bool m_shown = false;
    QComboBox* m_search = nullptr;
    QPushButton* m_getDetails = nullptr;
    QLineEdit* m_number = nullptr;
    QLineEdit* m_description = nullptr;
    QLineEdit* m_occurred = nullptr;
    QLineEdit* m_officer = nullptr;
    QRadioButton* m_filters[4] = {};
    QTableView* m_propertyGrid = nullptr;
    QTableView* m_personGrid = nullptr;
    DataSetModel* m_propertyModel = nullptr;
    DataSetModel* m_personModel = nullptr;
    QPushButton* m_finish = nullptr;
    QPushButton* m_cancel = nullptr;
};

// Shows the window modally for the item in the module's qryViewEvp, with `offenseNo` in the search box.
void showOffenseImport(EvidenceModule& module, const QString& offenseNo, QWidget* parent);

} // namespace ek
