#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVector>
#include <memory>

struct sqlite3;

namespace ek {

// A value as both engines store it: flags are 0/1 integers, date-times local ISO text with
// milliseconds (the form SQLite compares as text, and which PostgreSQL reads as its own local
// TIMESTAMP instead of shifting it to UTC).
QVariant toStoredForm(const QVariant& value);

// The engine's own handle of a SQLite connection; null for a connection of another engine.
sqlite3* sqliteHandle(const QSqlDatabase& connection);

struct ResultColumn
{
    QString name;
    QMetaType::Type type = QMetaType::QString;
    int size = 0;
    // SQLite keeps date-times as ISO text; such a column reads as text and is turned into QDateTime by the
    // reader's user.
    bool dateAsText = false;
    // A stored column of text without a size limit (a memo column), not an expression.
    bool longText = false;
};

// Statements of one connection kept prepared for the next run of the same text. On SQLite, where
// preparing costs more than running, a statement is handed back reset, so that no read transaction
// outlives its reader. On the server a statement is prepared under a name, so that it is not planned
// at every run. Closed before its connection closes: a SQLite connection with statements left cannot
// close.
class PreparedStatementCache
{
  public:
    virtual ~PreparedStatementCache() = default;
    // Finalizes what is kept; a statement still being read is finalized when its reader ends.
    virtual void close() = 0;
};

// The rows of one executed statement, read once from first to last straight into the caller's storage.
class RowReader
{
  public:
    virtual ~RowReader() = default;
    const QVector<ResultColumn>& columns() const { return m_columns; }
    // Appends the next row's values, one per column; false when there are no more. Raises DbError.
    virtual bool appendRow(QList<QVariant>& out) = 0;
    // How many rows will come, or -1 when the engine cannot tell in advance.
    virtual qsizetype expectedRows() const { return -1; }
    // Reads and drops the rows that remain: a statement without rows runs when its first row is
    // asked for. Raises DbError.
    void readToEnd()
    {
        QList<QVariant> row;
        while (appendRow(row))
            row.clear();
    }
    // Trailing blanks of text values are removed as they are read.
    void setTrimText(bool value) { m_trimText = value; }

    // Runs one statement already in the engine's SQL (positional "?" parameters) on an open
    // connection. Both engines are read through their own client interfaces on the driver's
    // connection, which saves the Qt drivers' copies and conversions of every value (and, on
    // PostgreSQL, two round trips per statement with values). `suiteSql` is what an error reports.
    // With `statements` (from newStatementCache on the same connection) the statement is kept
    // prepared in it.
    static std::unique_ptr<RowReader> open(const QSqlDatabase& connection, const QString& engineSql,
                                           const QVariantList& values, const QString& suiteSql,
                                           const std::shared_ptr<PreparedStatementCache>& statements = {});
    // A cache for the connection's statements.
    static std::shared_ptr<PreparedStatementCache> newStatementCache(const QSqlDatabase& connection);

  protected:
    QVector<ResultColumn> m_columns;
    bool m_trimText = false;
};

} // namespace ek
