#pragma once

#include "reports/ReportRows.h"

namespace ek {
class DataSet;
}

namespace ek::reports {

// The visible rows of an open dataset as report rows. Reads by row number, so the dataset's current
// row, and the grid bound to it, stay where the user left them while the report prints.
class DataSetRows : public ReportRows
{
public:
    explicit DataSetRows(const DataSet& dataSet) : m_dataSet(dataSet) {}

    void rewind() override { m_row = -1; }
    bool next() override;
    QVariant value(const QString& column) const override;

private:
    const DataSet& m_dataSet;
    int m_row = -1;
};

} // namespace ek::reports
