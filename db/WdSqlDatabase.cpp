#include "db/WdSqlDatabase.h"

#include "db/Error.h"
#include "db/RecordLocks.h"
#include "db/RowReader.h"
#include "db/SqlText.h"
#include "db/WardlineIni.h"
#include "db/WdMSQuery.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlRecord>
#include <QThread>
#include <algorithm>
#include <climits>

namespace ek {

namespace {

// BEGIN IMMEDIATE takes the write lock of the connection's own file and then those of the attached
// files, in an order that differs between connections opened on different files. Waiting without
// limit for one of them while holding another can make two connections wait for each other for ever.
// So the BEGIN itself waits only briefly; when it fails it has given back what it took, and it is
// tried again after a short random pause, for as long as the connection waits for locks.
void beginImmediateWithoutDeadlock(QSqlQuery& q, int lockTimeoutMs)
{
    const QString begin = QStringLiteral("BEGIN IMMEDIATE");
    const QString restoreTimeout = QStringLiteral("PRAGMA busy_timeout = %1").arg(lockTimeoutMs < 0 ? INT_MAX : lockTimeoutMs);
    q.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(lockTimeoutMs >= 0 ? std::min(20, lockTimeoutMs) : 20));
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (q.exec(begin))
            break;
        const QSqlError error = q.lastError();
        const int code = error.nativeErrorCode().toInt() & 0xFF;
        const bool busy = code == 5 /* SQLITE_BUSY */ || code == 6 /* SQLITE_LOCKED */;
        if (!busy || (lockTimeoutMs >= 0 && waited.elapsed() >= lockTimeoutMs)) {
            q.exec(restoreTimeout);
            throw DbError(error.text(), begin);
        }
        QThread::msleep(1 + QRandomGenerator::global()->bounded(20u));
    }
    q.exec(restoreTimeout);
}

} // namespace

WdSqlDatabase::WdSqlDatabase(QObject* parent) : QObject(parent) {}

WdSqlDatabase::~WdSqlDatabase()
{
    close();
}

void WdSqlDatabase::setProgramName(const QString& name)
{
    const bool hadName = !m_programName.isEmpty();
    m_programName = name;
    if (!name.isEmpty())
        applyProgramSettings();
    else if (hadName)
        resetConnectString();
}

void WdSqlDatabase::setWdConfigInfo(WdCustomConfigInfo* info)
{
    m_configInfo = info;
    if (m_programName.isEmpty())
        return;
    if (info)
        applyProgramSettings();
    else
        resetConnectString();
}

QString WdSqlDatabase::helpFilePath() const
{
    return m_configInfo ? m_configInfo->getHelpPath(m_programName) : QString();
}

QString WdSqlDatabase::logFilePath() const
{
    return m_configInfo ? m_configInfo->getLogPath(m_programName) : QString();
}

// The lookup waits for the connection to open: a module makes its connections at creation and opens
// some of them only when first used, and on a server every lookup is a round trip.
void WdSqlDatabase::applyProgramSettings()
{
    if (m_configInfo)
        m_loginPrompt = false;
}

QString WdSqlDatabase::connectionString() const
{
    return m_configInfo && !m_programName.isEmpty() ? m_configInfo->getConnectString(m_programName) : m_connectionString;
}

void WdSqlDatabase::resetConnectString()
{
    m_connectionString.clear();
    m_loginPrompt = false;
}

void WdSqlDatabase::doConnect()
{
    m_settings = ConnectionSettings::parse(connectionString(), m_programName);
    m_settings.lockTimeoutMs = m_defaultLockTimeout;
    m_qtName = newQtConnectionName(m_programName.isEmpty() ? QStringLiteral("conn") : m_programName);
    openPhysicalConnection(m_settings, m_qtName, m_programName);
    m_dialect = SqlDialect::create(m_settings.engine, m_settings.suiteDatabase());
}

void WdSqlDatabase::open()
{
    if (isOpen())
        return;
    try {
        doConnect();
    } catch (...) {
        m_qtName.clear();
        throw;
    }
    m_columnCache.clear();
    m_ownLocks = std::make_unique<RecordLockService>(*this);
    Q_EMIT connected();
}

void WdSqlDatabase::close()
{
    if (m_qtName.isEmpty())
        return;
    // Datasets close first, so that they give their record locks back while the connection lives.
    Q_EMIT aboutToDisconnect();
    // Locks belong to the connection: they go with it.
    m_ownLocks.reset();
    if (m_statements)
        m_statements->close();
    m_statements.reset();
    m_translations.clear();
    closePhysicalConnection(m_qtName);
    m_qtName.clear();
    m_transactionDepth = 0;
    m_rollbackOnly = false;
    Q_EMIT disconnected();
}

RecordLocker* WdSqlDatabase::recordLocker() const
{
    return m_recordLocker ? m_recordLocker : m_ownLocks.get();
}

bool WdSqlDatabase::isOpen() const
{
    return !m_qtName.isEmpty();
}

void WdSqlDatabase::ensureOpen()
{
    if (!isOpen())
        open();
}

Engine WdSqlDatabase::engine() const
{
    // Before the connection opens, the engine its connection string names: statements can be
    // written for it without a round trip to the server.
    if (m_dialect)
        return m_dialect->engine();
    return ConnectionSettings::parse(connectionString(), m_programName).engine;
}

const SqlDialect& WdSqlDatabase::dialect() const
{
    if (!m_dialect)
        throw DbError(QStringLiteral("The connection%1 is not open.")
                          .arg(m_programName.isEmpty() ? QString() : QStringLiteral(" '%1'").arg(m_programName)));
    return *m_dialect;
}

QString WdSqlDatabase::databaseName() const
{
    return isOpen() ? m_settings.suiteDatabase() : QString();
}

QSqlDatabase WdSqlDatabase::handle() const
{
    return isOpen() ? QSqlDatabase::database(m_qtName, false) : QSqlDatabase();
}

QSqlQuery WdSqlDatabase::execPositional(const QString& suiteSql, const QVariantList& values)
{
    ensureOpen();
    const QString sql = dialect().translate(suiteSql);
    QSqlQuery q(handle());
    q.setForwardOnly(true);
    // Without values the statement runs directly: PostgreSQL cannot prepare DDL, and a prepared
    // statement costs it two more round trips.
    bool ok = false;
    if (values.isEmpty()) {
        ok = q.exec(sql);
    } else if (q.prepare(sql)) {
        for (const QVariant& v : values)
            q.addBindValue(toStoredForm(v));
        ok = q.exec();
    }
    if (!ok)
        throw DbError(q.lastError().text().trimmed(), suiteSql, values);
    return q;
}

std::unique_ptr<RowReader> WdSqlDatabase::openRows(const QString& suiteSql, const QVariantList& values)
{
    ensureOpen();
    // Kept prepared where that costs nothing else: on the server a kept statement may be given a plan
    // for any value, which a search over skewed values must not get.
    if (engine() == Engine::SQLite)
        return openPreparedRows(suiteSql, values);
    return RowReader::open(handle(), translated(suiteSql), values, suiteSql);
}

std::unique_ptr<RowReader> WdSqlDatabase::openPreparedRows(const QString& suiteSql, const QVariantList& values)
{
    ensureOpen();
    const QSqlDatabase connection = handle();
    if (!m_statements)
        m_statements = RowReader::newStatementCache(connection);
    return RowReader::open(connection, translated(suiteSql), values, suiteSql, m_statements);
}

QString WdSqlDatabase::translated(const QString& suiteSql)
{
    // Statements run again are translated again otherwise, which costs a scan as much as running
    // its statement on SQLite.
    if (auto it = m_translations.constFind(suiteSql); it != m_translations.constEnd())
        return *it;
    if (m_translations.size() >= 256)
        m_translations.clear();
    return *m_translations.insert(suiteSql, dialect().translate(suiteSql));
}

namespace {

// The values of a statement's ":Name" references in order, the statement with "?" in their place.
sqltext::PositionalSql withPositionalValues(const QString& suiteSql, const QVariantMap& namedValues, QVariantList* values)
{
    sqltext::PositionalSql positional = sqltext::toPositional(suiteSql);
    values->reserve(positional.names.size());
    for (const QString& name : positional.names) {
        auto it = namedValues.constBegin();
        for (; it != namedValues.constEnd(); ++it)
            if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                break;
        if (it == namedValues.constEnd())
            throw DbError(QStringLiteral("No value for the parameter '%1'.").arg(name), suiteSql);
        *values << it.value();
    }
    return positional;
}

} // namespace

QSqlQuery WdSqlDatabase::exec(const QString& suiteSql, const QVariantMap& namedValues)
{
    QVariantList values;
    const sqltext::PositionalSql positional = withPositionalValues(suiteSql, namedValues, &values);
    return execPositional(positional.sql, values);
}

int WdSqlDatabase::executeNonQuery(const QString& suiteSql, const QVariantMap& namedValues)
{
    QSqlQuery q = exec(suiteSql, namedValues);
    return q.numRowsAffected();
}

QVariant WdSqlDatabase::scalar(const QString& suiteSql, const QVariantMap& namedValues)
{
    // Through the engine's own client: one round trip on PostgreSQL even with values.
    QVariantList values;
    const sqltext::PositionalSql positional = withPositionalValues(suiteSql, namedValues, &values);
    const std::unique_ptr<RowReader> rows = openRows(positional.sql, values);
    QList<QVariant> row;
    if (!rows->appendRow(row) || row.isEmpty())
        return QVariant();
    return row.first();
}

std::unique_ptr<WdMSQuery> WdSqlDatabase::createDataSet(QObject* parent)
{
    auto query = std::make_unique<WdMSQuery>(parent);
    query->setConnection(this);
    return query;
}

QStringList WdSqlDatabase::tableColumns(const QString& table)
{
    ensureOpen();
    const QString key = table.toUpper();
    if (auto it = m_columnCache.constFind(key); it != m_columnCache.constEnd())
        return *it;
    QStringList columns;
    QSqlQuery q(handle());
    // A zero-row select reports the columns the same way on both engines.
    const QString sql = dialect().translate(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE 1=0"));
    if (!q.exec(sql))
        throw DbError(q.lastError().text(), sql);
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i)
        columns << rec.fieldName(i);
    m_columnCache.insert(key, columns);
    return columns;
}

void WdSqlDatabase::beginTransaction()
{
    ensureOpen();
    if (m_transactionDepth++ > 0)
        return;
    m_rollbackOnly = false;
    QSqlQuery q(handle());
    if (engine() == Engine::SQLite) {
        try {
            beginImmediateWithoutDeadlock(q, m_settings.lockTimeoutMs);
        } catch (...) {
            m_transactionDepth = 0;
            throw;
        }
        return;
    }
    if (!q.exec(QStringLiteral("BEGIN"))) {
        m_transactionDepth = 0;
        throw DbError(q.lastError().text(), QStringLiteral("BEGIN"));
    }
}

void WdSqlDatabase::commit()
{
    if (m_transactionDepth == 0)
        throw DbError(QStringLiteral("Commit without a transaction."));
    if (--m_transactionDepth > 0)
        return;
    QSqlQuery q(handle());
    if (m_rollbackOnly) {
        q.exec(QStringLiteral("ROLLBACK"));
        m_rollbackOnly = false;
        transactionEnded(false);
        throw DbError(QStringLiteral("The transaction was rolled back by an inner failure."));
    }
    if (!q.exec(QStringLiteral("COMMIT"))) {
        const QString error = q.lastError().text();
        q.exec(QStringLiteral("ROLLBACK"));
        transactionEnded(false);
        throw DbError(error, QStringLiteral("COMMIT"));
    }
    transactionEnded(true);
}

void WdSqlDatabase::rollback()
{
    if (m_transactionDepth == 0)
        return;
    if (--m_transactionDepth > 0) {
        m_rollbackOnly = true;
        return;
    }
    m_rollbackOnly = false;
    QSqlQuery q(handle());
    const bool rolledBack = q.exec(QStringLiteral("ROLLBACK"));
    transactionEnded(false);
    if (!rolledBack)
        throw DbError(q.lastError().text(), QStringLiteral("ROLLBACK"));
}

void WdSqlDatabase::transactionEnded(bool committed)
{
    if (m_ownLocks)
        m_ownLocks->transactionEnded(committed);
    if (m_recordLocker && m_recordLocker != m_ownLocks.get())
        m_recordLocker->transactionEnded(committed);
}

} // namespace ek
