#pragma once

#include "offense/Employee.h"
#include "ui/ThemeForm.h"

#include <QDialog>
#include <QHash>
#include <functional>
#include <memory>

class QLineEdit;
class QPushButton;
class QTableView;

namespace ek {

class DataSetModel;
class EmployeeList;
class GridSorter;
class WdSqlDatabase;

// The suite's employee lookup (frmSearchEmpMast): the user finds an employee by typing into one of
// four incremental searches (call number, name, personnel number, unit) or by moving through the
// grid, and confirms; or removes the employee assigned so far, through the list's removal row or the
// Remove button. The caller names the role the employee plays, which titles the dialog.
class SearchEmpMastDialog : public ThemeForm<QDialog>
{
    Q_OBJECT
public:
    // The one way windows ask. `employee` goes in with the one assigned so far (its personnel number
    // positions the list and offers the removal) and comes out with the chosen one, or with every
    // value empty when the assignment was removed; when this returns false it is left as it was.
    // `key` is the character the user typed to open the lookup, searched for at once in `field`.
    // A non-empty `removalPrevention` refuses removal with that text. Database errors while the list
    // opens are raised to the caller.
    static bool lookUpEmployee(Employee& employee, const QString& role, WdSqlDatabase* connection, QChar key = {},
                               SearchField field = SearchField::Name, const QString& removalPrevention = {},
                               QWidget* parent = nullptr);

    explicit SearchEmpMastDialog(WdSqlDatabase& connection, QWidget* parent = nullptr);
    ~SearchEmpMastDialog() override;

    // Everything before showing: the caption, the removal row and button, and the list, opened.
    void setUp(const QString& perNo, const QString& role, QChar key, SearchField field, const QString& removalPrevention);

    // The primary agency's abbreviation, which starts an empty personnel-number search.
    void setAgencyAbbrev(std::function<QString()> agencyAbbrev) { m_agencyAbbrev = std::move(agencyAbbrev); }

    // The employee confirmed; every value empty after a removal.
    const Employee& person() const { return m_person; }
    EmployeeList& list() const { return *m_list; }
    GridSorter& sorter() const { return *m_sorter; }
    // The search field of the column the list is sorted by (Name when it is sorted otherwise).
    SearchField sortField() const;

    QLineEdit* searchEdit(SearchField field) const { return m_edits.value(field); }
    QTableView* grid() const { return m_grid; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* removeButton() const { return m_remove; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* addSearchEdit(SearchField field, const QString& label);
    void buildGrid();
    // Sorts by the field's column (when it is not sorted so already), empties the other searches and
    // gives the field the focus.
    void activate(SearchField field);
    // Looks for the field's text in its column; a match shows its whole text after what was typed.
    void search(SearchField field, bool showMatch);
    void startSearch(SearchField field, const QString& typed);
    void clearSearches(QLineEdit* except = nullptr);
    void updateButtons();
    QString agencyAbbrev() const;

    std::unique_ptr<EmployeeList> m_list;
    DataSetModel* m_model = nullptr;
    QTableView* m_grid = nullptr;
    GridSorter* m_sorter = nullptr;
    QHash<SearchField, QLineEdit*> m_edits;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_remove = nullptr;
    std::function<QString()> m_agencyAbbrev;

    QChar m_key;
    SearchField m_searchField = SearchField::Name;
    QString m_description;
    QString m_removalPrevention;
    QString m_perNo;
    bool m_deletePerson = false;
    Employee m_person;
    bool m_shown = false;
    bool m_erasing = false;
};

} // namespace ek
