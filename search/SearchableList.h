#pragma once

#include <QString>

namespace ek {

class WdMSQuery;

// A list that searches and sorts work on: the one owner of its statement's condition, order and row
// limit. The setters change the statement only (a list whose statement changed is closed); run()
// runs it, once. Nothing else edits the statement's text.
class SearchableList
{
public:
    virtual ~SearchableList() = default;

    // The rows the statement returns.
    virtual WdMSQuery& dataSet() const = 0;
    // The search condition, over the list's columns, values already quoted.
    virtual void setCondition(const QString& condition) = 0;
    // At most this many rows; 0 or less returns every row.
    virtual void setRowLimit(int rows) = 0;
    // The ORDER BY list; a list whose order does not change stays as it is.
    virtual void setOrder(const QString& orderBy) = 0;
    // Runs the statement: an open list is closed first, so that it shows the rows as they are now.
    virtual void run() = 0;
};

} // namespace ek
