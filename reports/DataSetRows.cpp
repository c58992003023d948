/*
 * Walks a dataset with its own counter, from -1 before the first row; next stops at the record
 * count and never passes it.
 */
#include "reports/DataSetRows.h"

#include "db/DataSet.h"

namespace ek::reports {

bool DataSetRows::next()
{
    const int count = m_dataSet.recordCount();
    if (m_row < count)
        ++m_row;
    return m_row < count;
}

QVariant DataSetRows::value(const QString& column) const
{
    // An unknown column throws even before the first row or after the last.
    const int field = m_dataSet.fieldIndexOrThrow(column);
    if (m_row < 0 || m_row >= m_dataSet.recordCount())
        return {};
    return m_dataSet.valueAt(m_row, field);
}

} // namespace ek::reports
