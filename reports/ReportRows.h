#pragma once

#include <QStringList>
#include <QVariant>
#include <QVector>

namespace ek::reports {

// The rows a report prints, one at a time, so that a report never needs all of them in memory and
// the renderer knows nothing of where they come from. The renderer walks them twice (see
// ReportRenderer), so they must come back in the same order after rewind().
class ReportRows
{
public:
    virtual ~ReportRows() = default;
    // Back to before the first row.
    virtual void rewind() = 0;
    // Moves to the next row; false when there is none.
    virtual bool next() = 0;
    // The current row's value of `column`; throws Error for a column the rows do not have.
    virtual QVariant value(const QString& column) const = 0;
};

// Rows held in memory: for labels built in code and for tests.
class VectorRows : public ReportRows
{
public:
    VectorRows(QStringList columns, QVector<QVariantList> rows);

    void rewind() override { m_index = -1; }
    bool next() override;
    QVariant value(const QString& column) const override;

private:
    QStringList m_columns;
    QVector<QVariantList> m_rows;
    qsizetype m_index = -1;
};

} // namespace ek::reports
