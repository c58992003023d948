#pragma once

#include "db/DataSet.h"

#include <QObject>
#include <utility>

namespace ek::test {

// Counts the runs of a dataset's statement while it lives. Each run resets the dataset's rows and
// leaves it open; a close resets them too, but leaves it closed. (A row filter would reset them
// without a run: not for datasets that have one.)
class StatementRuns
{
public:
    explicit StatementRuns(DataSet& dataSet)
        : m_connection(QObject::connect(&dataSet, &DataSet::rowsReset, [this, &dataSet] {
              if (dataSet.isActive())
                  ++m_count;
          }))
    {
    }
    ~StatementRuns() { QObject::disconnect(m_connection); }
    StatementRuns(const StatementRuns&) = delete;
    StatementRuns& operator=(const StatementRuns&) = delete;

    // The runs since the last call.
    int take() { return std::exchange(m_count, 0); }

private:
    int m_count = 0;
    QMetaObject::Connection m_connection;
};

} // namespace ek::test
