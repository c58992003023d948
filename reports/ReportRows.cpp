/*
 * Keeps an in-memory table behind the ReportRows interface, with a cursor index that starts before
 * the first row.
 */
#include "reports/ReportRows.h"

#include "db/Error.h"

namespace ek::reports {

VectorRows::VectorRows(QStringList columns, QVector<QVariantList> rows)
    : m_columns(std::move(columns)), m_rows(std::move(rows))
{
}

bool VectorRows::next()
{
    // The index halts one past the end, so further calls keep returning false.
    if (m_index < m_rows.size())
        ++m_index;
    return m_index < m_rows.size();
}

QVariant VectorRows::value(const QString& column) const
{
    const qsizetype c = m_columns.indexOf(column);
    if (c < 0)
        throw Error(QStringLiteral("The report has no column \"%1\".").arg(column));
    if (m_index < 0 || m_index >= m_rows.size())
        return {};
    return m_rows.at(m_index).value(c);
}

} // namespace ek::reports
