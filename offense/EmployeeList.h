#pragma once

#include "offense/Employee.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace ek {

class ConditionLineList;
class SearchableList;
class WdMSQuery;
class WdSqlDatabase;

// The employees a lookup offers, from the employee master of the connection it is given: never the
// hidden ones nor apparatus entries, call numbers without surrounding blanks. When the window that
// asks has someone assigned already, the list also holds one row that stands for removing that
// assignment. Typed searches look through the rows in memory, so that nothing typed reaches SQL.
class EmployeeList
{
public:
    // The personnel number of the removal row.
    static const QString removalPerNo;

    // The statement's lines: the removal row is the macro RemoveRecord, the order is the grid's.
    static QStringList statement();
    // The sorts whose order needs more than their own column, as the grid sorter takes them.
    static QStringList altSortDefs();
    // The list's column that a search field looks in.
    static QString column(SearchField field);
    // The role the lookup names itself after: trimmed, "Person" when there is none.
    static QString roleDescription(const QString& role);

    explicit EmployeeList(WdSqlDatabase& connection);
    ~EmployeeList();
    EmployeeList(const EmployeeList&) = delete;
    EmployeeList& operator=(const EmployeeList&) = delete;

    WdMSQuery& dataSet() const { return *m_query; }
    // The list as the grid sorter orders it.
    SearchableList& sortable() const;

    // Gives the list the removal row, named "<Remove " + description + ">", or takes it away when
    // the description is empty. Closes the list.
    void setRemovalRow(const QString& description);
    bool hasRemovalRow() const { return !m_removalName.isEmpty(); }

    // Raises DbError when the statement fails.
    void open();
    void close();

    // The employee of the current row; empty values when there is none.
    Employee current() const;
    bool isRemovalRowCurrent() const;
    // Moves to the first row, in the list's order, whose column starts with `text` (letter case
    // ignored); false leaves the current row where it was.
    bool locate(SearchField field, const QString& text);
    // Moves to the row of the personnel number; false leaves the current row where it was.
    bool locatePerNo(const QString& perNo);

private:
    std::unique_ptr<WdMSQuery> m_query;
    std::unique_ptr<ConditionLineList> m_sortable;
    QString m_removalName;
};

} // namespace ek
