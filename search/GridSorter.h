#pragma once

#include "db/Error.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class QTableView;

namespace ek {

class DataSet;
class SearchableList;
class WdMSQuery;
class WdMSTable;

// A column the grid cannot sort by (a long-text column, a missing or calculated field).
class GridSorterError : public Error
{
  public:
    using Error::Error;
};

// Sorts a grid by a click on a column title: the database sorts, through the order of the grid's
// list, which then runs again. The first click on a column sorts ascending, the next one reverses;
// the header's sort indicator shows the sorted column and its direction.
//
// Sort columns come only from the grid's own fields or from the alternative definitions
// ("Field=[Label]EXPRESSION" lines), never from other text.
class GridSorter : public QObject
{
    Q_OBJECT
  public:
    // grid->model() answers DataSetModel::FieldNameRole; list holds the rows the grid shows.
    GridSorter(QTableView* grid, SearchableList* list, QObject* parent = nullptr);
    // A grid over a whole table: the table's order fields sort it, and an open table opens again.
    GridSorter(QTableView* grid, WdMSTable* table, QObject* parent = nullptr);

    // Sorts by a grid field or an alternative definition's name; raises GridSorterError for a
    // field that cannot be sorted, and database errors while running the list. A list never opened
    // has no fields to check against: it takes a plain column name ("NAME" or "ALIAS.NAME") as given.
    // The list runs again only when it was open and its order changed.
    void setSortOrder(const QString& sortFieldName, bool sortDescending);
    // What a click on a column title does (connected to the header).
    void titleClicked(int section);

    QTableView* grid() const;
    // The list's rows; null for a table's grid.
    WdMSQuery* dataSet() const;
    bool sortDescending() const { return m_sortDescending; }
    QString sortFieldName() const { return m_sortFieldName; }
    QString sortFieldDisplayLabel() const { return m_sortFieldDisplayLabel; }
    QString sortExpression() const { return m_sortExpression; }
    QStringList altSortDefs() const { return m_altSortDefs; }
    void setAltSortDefs(const QStringList& defs) { m_altSortDefs = defs; }
    QString secondarySortFields() const { return m_secondarySortFields; }
    void setSecondarySortFields(const QString& fields) { m_secondarySortFields = fields; }

    std::function<void(GridSorter&)> beforeSort;
    std::function<void(GridSorter&)> afterSort;

  private:
    struct SortTarget
    {
        QString displayLabel;
        QString expression;
    };
    // The label and ORDER BY expression for a name, checked against the dataset and the definitions.
    SortTarget resolve(const QString& sortFieldName) const;
    // The alternative definition's value for a name; false when there is none.
    bool findAltSortDef(const QString& name, QString* value) const;
    // The grid column that shows a field, or -1.
    int columnOf(const QString& fieldName) const;
    QString columnTitle(const QString& fieldName) const;
    void reorder(const QString& orderBy);
    void showSortIndicator();
    void connectGrid();
    // The rows the grid shows: the list's or the table's.
    DataSet* rows() const;

    QPointer<QTableView> m_grid;
    SearchableList* m_list;
    QPointer<WdMSQuery> m_dataSet;
    QPointer<WdMSTable> m_table;
    bool m_sortDescending = false;
    QString m_sortFieldName;
    QString m_sortFieldDisplayLabel;
    QString m_sortExpression;
    QStringList m_altSortDefs;
    QString m_secondarySortFields;
};

} // namespace ek
