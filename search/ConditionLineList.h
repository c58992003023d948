#pragma once

#include "search/SearchableList.h"

#include <QStringList>

namespace ek {

// A list over a query whose statement carries its search condition on the line after its line
// reading "WHERE", and its row limit as a TOP clause on its first SELECT line. The statement's text
// is changed only when a value changes, so that setting the same condition again keeps the list open.
class ConditionLineList : public SearchableList
{
public:
    explicit ConditionLineList(WdMSQuery& query) : m_query(query) {}

    WdMSQuery& dataSet() const override { return m_query; }
    // Raises Error, changing nothing, when the statement has no condition line after a line reading WHERE.
    void setCondition(const QString& condition) override;
    void setRowLimit(int rows) override;
    void setOrder(const QString& orderBy) override;
    void run() override;

    // The statement edits, on their own: the line after the first line reading "WHERE" replaced
    // (false when there is none), and the first SELECT line given or relieved of its TOP clause.
    static bool replaceConditionLine(QStringList& lines, const QString& condition);
    static QString applyResultsLimit(const QString& firstLine, int resultsLimit);

private:
    void setLines(const QStringList& lines);

    WdMSQuery& m_query;
};

} // namespace ek
