#pragma once

#include "db/Connector.h"
#include "db/WardlineIni.h"

#include <QObject>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariantList>
#include <QVariantMap>
#include <memory>

namespace ek {

class DataSet;
class PreparedStatementCache;
class RecordLocker;
class RowReader;
class WdCustomConfigInfo;
class WdMSQuery;

// A connection of the suite, identified by its program name: its connection string is fetched from
// the configuration (ConnectLib through the ini file's base string) at every connect, so a change to
// ConnectLib takes effect at the next connect.
class WdSqlDatabase : public QObject
{
    Q_OBJECT
public:
    explicit WdSqlDatabase(QObject* parent = nullptr);
    ~WdSqlDatabase() override;

    QString programName() const { return m_programName; }
    void setProgramName(const QString& name);
    WdCustomConfigInfo* wdConfigInfo() const { return m_configInfo; }
    void setWdConfigInfo(WdCustomConfigInfo* info);

    // With a configuration and a program name, the one the configuration gives the program (looked up
    // when asked, and when the connection opens); otherwise the one set.
    QString connectionString() const;
    void setConnectionString(const QString& value) { m_connectionString = value; }
    bool loginPrompt() const { return m_loginPrompt; }
    void setLoginPrompt(bool value) { m_loginPrompt = value; }
    // Milliseconds a statement waits for a server lock; -1 waits without limit.
    int defaultLockTimeout() const { return m_defaultLockTimeout; }
    void setDefaultLockTimeout(int ms) { m_defaultLockTimeout = ms; }
    QString wdVersion() const { return QStringLiteral("2.1"); }
    QString helpFilePath() const;
    QString logFilePath() const;

    void applyProgramSettings();
    void resetConnectString();

    void open();
    void close();
    bool isOpen() const;
    // Opens when closed; what every statement calls before it runs.
    void ensureOpen();

    // Open or not; raises DbError when a closed connection's string names no engine.
    Engine engine() const;
    const SqlDialect& dialect() const;
    // The suite database this connection opened ("Evidence", "Cfg", ...).
    QString databaseName() const;
    QSqlDatabase handle() const;

    // Runs one statement in the suite's SQL (named ":Name" or positional "?" parameters) and
    // returns the active query, positioned before its first row. Raises DbError.
    QSqlQuery exec(const QString& suiteSql, const QVariantMap& namedValues = {});
    QSqlQuery execPositional(const QString& suiteSql, const QVariantList& values);
    // Runs a statement that returns rows (positional "?" parameters) for reading them once, front to
    // back, the fastest way the engine offers. Raises DbError.
    std::unique_ptr<RowReader> openRows(const QString& suiteSql, const QVariantList& values);
    // The same for a statement run again and again with new values whose best plan does not depend
    // on them (a scan, a lookup by key): prepared once on the server too, and planned once there.
    std::unique_ptr<RowReader> openPreparedRows(const QString& suiteSql, const QVariantList& values);
    // Runs a statement that returns no rows; the number of rows it changed.
    int executeNonQuery(const QString& suiteSql, const QVariantMap& namedValues = {});
    // The first column of the first row, or a null value.
    QVariant scalar(const QString& suiteSql, const QVariantMap& namedValues = {});

    // A new query on this connection with the suite's defaults (record locks on), owned by the caller.
    std::unique_ptr<WdMSQuery> createDataSet(QObject* parent = nullptr);

    // Column names of a table as the engine stores them, cached per connection.
    QStringList tableColumns(const QString& table);

    // The record locks of this connection: its own while open, unless another locker was set.
    RecordLocker* recordLocker() const;
    void setRecordLocker(RecordLocker* locker) { m_recordLocker = locker; }

    // Transactions: BEGIN IMMEDIATE on SQLite (a writer waits at the start, never half-way), BEGIN
    // on PostgreSQL. Nested calls join the outer transaction. When the outermost one has ended, the
    // record lockers are told (record locks given back inside it are kept until then).
    void beginTransaction();
    void commit();
    void rollback();
    bool inTransaction() const { return m_transactionDepth > 0; }

Q_SIGNALS:
    void connected();
    void aboutToDisconnect();
    void disconnected();

protected:
    virtual void doConnect();

private:
    void transactionEnded(bool committed);
    QString translated(const QString& suiteSql);

    QString m_programName;
    QPointer<WdCustomConfigInfo> m_configInfo;
    QString m_connectionString;
    bool m_loginPrompt = false;
    int m_defaultLockTimeout = -1;
    QString m_qtName;
    ConnectionSettings m_settings;
    std::unique_ptr<SqlDialect> m_dialect;
    QHash<QString, QStringList> m_columnCache;
    std::shared_ptr<PreparedStatementCache> m_statements;
    QHash<QString, QString> m_translations; // the engine's text of statements run through openRows
    RecordLocker* m_recordLocker = nullptr;
    std::unique_ptr<RecordLocker> m_ownLocks;
    int m_transactionDepth = 0;
    bool m_rollbackOnly = false;
};

// Commits on commit(), rolls back on every other way out of the scope.
class Transaction
{
public:
    explicit Transaction(WdSqlDatabase& db) : m_db(db) { m_db.beginTransaction(); }
    ~Transaction()
    {
        if (!m_done) {
            try {
                m_db.rollback();
            } catch (...) {
            }
        }
    }
    void commit()
    {
        m_db.commit();
        m_done = true;
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    WdSqlDatabase& m_db;
    bool m_done = false;
};

} // namespace ek
