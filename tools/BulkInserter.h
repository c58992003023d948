#pragma once

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

namespace ek {
class WdSqlDatabase;
}

namespace ek::tools {

// Inserts many rows into one table through one prepared statement executed again and again: on
// SQLite a single-row statement bound through the engine's own interface (Qt's binding costs more
// than the engine's insert), on PostgreSQL a multi-row statement, which saves round trips. The
// caller owns the transaction.
class BulkInserter
{
public:
    // `table` in the suite's form ("EVP_COC", "Cfg..CFGAGNCY"); `columns` as the statement names
    // them ("[PRIMARY]" for a reserved name).
    BulkInserter(WdSqlDatabase& db, const QString& table, const QStringList& columns);
    ~BulkInserter();
    BulkInserter(const BulkInserter&) = delete;
    BulkInserter& operator=(const BulkInserter&) = delete;

    // One row, its values in the order of the columns: null, integers, booleans, doubles, texts
    // and byte arrays.
    void add(std::span<const QVariant> values);
    void add(std::initializer_list<QVariant> values) { add(std::span<const QVariant>(values.begin(), values.size())); }
    // Writes the rows collected so far.
    void flush();
    qint64 rowsWritten() const { return m_written; }

private:
    class SqliteStatement;

    QString insertStatement(int rows) const;
    void flushThroughQt(int rows);

    WdSqlDatabase& m_db;
    QString m_table;
    QStringList m_columns;
    int m_rowsPerFlush;
    std::vector<QVariant> m_pending;
    std::unique_ptr<SqliteStatement> m_sqlite;
    QSqlQuery m_batch;
    bool m_prepared = false;
    qint64 m_written = 0;
};

} // namespace ek::tools
