#pragma once

#include "evidence/RecordViewAnalysisCommands.h"
#include "offense/Employee.h"
#include "ui/ThemeForm.h"

#include <QDialog>
#include <functional>
#include <memory>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QToolButton;
class QWidget;

namespace ek {

class DataSet;
class LookupComboBox;
class OptionalDateEdit;
class WdMSQuery;
class WdSqlDatabase;

// The analysis task dialog (frmAnalysis, "Evidence Analysis Task") over one task row: its type and
// status, effective date, description, the employee it is assigned to and its notes. OK saves the
// row when something was entered, Cancel (or Esc in the notes) discards what was. A task is saved
// only with a type and a status, and with no text longer than its column.
class AnalysisTaskDialog : public ThemeForm<QDialog>
{
    Q_OBJECT
public:
    // Shows the dialog modally on the task (a row in insert state, or one to edit) and frees it.
    // `employees` is the employee database the assignee is looked up in.
    static void evidenceAnalysisTask(DataSet& task, bool showNotes, WdSqlDatabase* employees, QWidget* parent = nullptr);
    // The dialog, notes shown, as the record view's analysis commands take it.
    static recordview::AnalysisTaskEditor editor(WdSqlDatabase* employees, QWidget* parent = nullptr);

    // The task's type and status lists are read on the task's own connection.
    AnalysisTaskDialog(DataSet& task, WdSqlDatabase* employees, QWidget* parent = nullptr);
    ~AnalysisTaskDialog() override;

    bool showNotes() const { return m_showNotes; }
    // Before the dialog is shown: a sizeable window with the notes, or a fixed one without them.
    void setShowNotes(bool show);

    // Asks for the assignee, starting from the one in `employee`: true when one was chosen (all values
    // empty when the assignment was removed). `key` is the character typed to ask, searched for in
    // `field`. The employee lookup by default.
    using EmployeeLookup = std::function<bool(Employee& employee, QChar key, SearchField field)>;
    void setEmployeeLookup(EmployeeLookup lookup) { m_lookup = std::move(lookup); }

    LookupComboBox* typeBox() const { return m_type; }
    LookupComboBox* statusBox() const { return m_status; }
    OptionalDateEdit* effectiveEdit() const { return m_effective; }
    QLineEdit* descriptionEdit() const { return m_description; }
    QLineEdit* assignedNameEdit() const { return m_assignedName; }
    QLineEdit* assignedUnitEdit() const { return m_assignedUnit; }
    QToolButton* lookupButton() const { return m_lookupButton; }
    QPlainTextEdit* notesEdit() const { return m_notes; }
    QWidget* notesArea() const { return m_notesArea; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    QStatusBar* statusBar() const { return m_statusBar; }

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    LookupComboBox* choiceBox(WdMSQuery& list);
    void loadFromTask();
    void showAssignee();
    QString statusText() const;
    void lookUpAssignee(QChar key, SearchField field);
    // The first reason the entries cannot be saved, with the control to fix it; empty when they can.
    QString refusal(QWidget** control) const;
    // Writes the entries that differ from the row (putting it into edit) and posts what is pending.
    void save();

    DataSet& m_task;
    WdSqlDatabase* m_employees;
    std::unique_ptr<WdMSQuery> m_types;
    std::unique_ptr<WdMSQuery> m_statuses;
    EmployeeLookup m_lookup;
    bool m_showNotes = true;

    LookupComboBox* m_type = nullptr;
    LookupComboBox* m_status = nullptr;
    OptionalDateEdit* m_effective = nullptr;
    QLineEdit* m_description = nullptr;
    QLineEdit* m_assignedName = nullptr;
    QLineEdit* m_assignedUnit = nullptr;
    QToolButton* m_lookupButton = nullptr;
    QWidget* m_notesArea = nullptr;
    QPlainTextEdit* m_notes = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QStatusBar* m_statusBar = nullptr;
};

} // namespace ek
