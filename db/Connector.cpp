#include "db/Connector.h"

#include "db/AuditIdentity.h"
#include "db/ConnectionString.h"
#include "db/Error.h"
#include "db/RowReader.h"
#include "db/Soundex.h"
#include "db/SqlText.h"
#include "db/SuiteDatabases.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>
#include <climits>

namespace ek {

namespace {

QString forProgram(const QString& programName)
{
    return programName.isEmpty() ? QString() : QStringLiteral(" for program '%1'").arg(programName);
}

void execOrThrow(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw DbError(q.lastError().text(), sql);
}

} // namespace

ConnectionSettings ConnectionSettings::parse(const QString& connectionString, const QString& programName)
{
    if (connectionString.trimmed().isEmpty())
        throw DbError(QStringLiteral("No connection string%1: check the ConnectLib table and the configuration file.")
                          .arg(forProgram(programName)));
    ConnectionSettings s;
    const QString provider = connstr::value(connectionString, QStringLiteral("Provider"));
    if (provider.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0)
        s.engine = Engine::SQLite;
    else if (provider.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0)
        s.engine = Engine::PostgreSQL;
    else if (provider.isEmpty())
        throw DbError(QStringLiteral("The connection string%1 names no Provider (expected SQLite or PostgreSQL).")
                          .arg(forProgram(programName)));
    else
        throw DbError(QStringLiteral("Unknown Provider '%1' in the connection string%2 (expected SQLite or PostgreSQL).")
                          .arg(provider, forProgram(programName)));
    s.dataSource = connstr::value(connectionString, QStringLiteral("Data Source"));
    s.catalog = connstr::value(connectionString, QStringLiteral("Initial Catalog"));
    s.schema = connstr::value(connectionString, QStringLiteral("Schema"));
    s.userId = connstr::value(connectionString, QStringLiteral("User ID"));
    s.password = connstr::value(connectionString, QStringLiteral("Password"));
    const QString port = connstr::value(connectionString, QStringLiteral("Port"));
    if (!port.isEmpty()) {
        bool ok = false;
        s.port = port.toInt(&ok);
        if (!ok || s.port <= 0 || s.port > 65535)
            throw DbError(QStringLiteral("Invalid Port '%1' in the connection string%2.").arg(port, forProgram(programName)));
    }
    if (s.dataSource.isEmpty())
        throw DbError(QStringLiteral("The connection string%1 names no Data Source.").arg(forProgram(programName)));
    if (s.engine == Engine::PostgreSQL) {
        if (s.catalog.isEmpty())
            throw DbError(QStringLiteral("The connection string%1 names no Initial Catalog.").arg(forProgram(programName)));
        if (s.schema.isEmpty())
            throw DbError(QStringLiteral("The connection string%1 names no Schema.").arg(forProgram(programName)));
        static const QRegularExpression validSchema(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
        if (!validSchema.match(s.schema).hasMatch())
            throw DbError(QStringLiteral("Invalid Schema '%1' in the connection string%2.").arg(s.schema, forProgram(programName)));
    }
    return s;
}

QString ConnectionSettings::suiteDatabase() const
{
    return engine == Engine::SQLite ? QFileInfo(dataSource).completeBaseName() : schema.toLower();
}

QString ConnectionSettings::describe() const
{
    if (engine == Engine::SQLite)
        return QStringLiteral("SQLite database '%1'").arg(dataSource);
    return QStringLiteral("PostgreSQL database '%1' (schema %2) on %3:%4").arg(catalog, schema, dataSource).arg(port);
}

QString newQtConnectionName(const QString& hint)
{
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("ek-%1-%2").arg(hint).arg(++counter);
}

QStringList sqliteSiblingFiles(const QString& mainFile)
{
    // Only the suite's own files: copies and backups beside them ("Evidence-old.db") are no
    // databases of the suite, and enough of them would exceed the engine's limit of attachments.
    const QFileInfo main(mainFile);
    QStringList files;
    for (const QString& name : suiteDatabaseNames()) {
        const QFileInfo f(main.absoluteDir(), name + QStringLiteral(".db"));
        if (f.isFile() && f.absoluteFilePath() != main.absoluteFilePath())
            files << f.absoluteFilePath();
    }
    return files;
}

namespace {

// Seconds a PostgreSQL connect may take before it fails: a server that does not answer is reported
// at once rather than freezing the program.
constexpr int postgresConnectTimeoutSeconds = 5;

void discard(QSqlDatabase& db, const QString& qtName)
{
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(qtName);
}

// Driver messages may echo connection parameters; the password never leaves this function.
QString withoutPassword(QString text, const QString& password)
{
    if (!password.isEmpty())
        text.replace(password, QStringLiteral("*****"));
    return text.trimmed();
}

QSqlDatabase openSqlite(const ConnectionSettings& s, const QString& qtName, const QString& where)
{
    // The driver would create a missing file silently; a connection string pointing nowhere must fail.
    if (!QFileInfo(s.dataSource).isFile())
        throw DbError(QStringLiteral("Cannot open the %1: the file does not exist.").arg(where));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), qtName);
    db.setDatabaseName(s.dataSource);
    // A negative time-out waits for locks without limit, as the suite's connections do.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(s.lockTimeoutMs < 0 ? INT_MAX : s.lockTimeoutMs));
    if (!db.open()) {
        const QString error = db.lastError().text();
        discard(db, qtName);
        throw DbError(QStringLiteral("Cannot open the %1: %2").arg(where, error));
    }
    try {
        if (sqlite3* connection = sqliteHandle(db)) {
            registerSqliteSoundex(connection);
            registerSqliteAuditIdentity(connection);
        }
        execOrThrow(db, QStringLiteral("PRAGMA foreign_keys = ON"));
        execOrThrow(db, QStringLiteral("PRAGMA journal_mode = WAL"));
        execOrThrow(db, QStringLiteral("PRAGMA synchronous = NORMAL"));
        // The pages a transaction changes stay in the page cache until it commits. With the engine's
        // default of 2 MB, a batch of the bulk custody entry (its entries, its items, their indexes
        // and their audit rows) no longer fit, and pages were written to the journal halfway (the
        // batch took a tenth longer). The cache takes memory only as pages are read; the attached
        // databases, written far less, keep the default.
        execOrThrow(db, QStringLiteral("PRAGMA cache_size = -32768"));
        for (const QString& file : sqliteSiblingFiles(s.dataSource)) {
            const QString alias = sqltext::quotedIdentifier(QFileInfo(file).completeBaseName());
            QSqlQuery attach(db);
            attach.prepare(QStringLiteral("ATTACH DATABASE ? AS ") + alias);
            attach.addBindValue(file);
            if (!attach.exec())
                throw DbError(QStringLiteral("Cannot attach the database '%1' to the %2: %3").arg(file, where, attach.lastError().text()));
            execOrThrow(db, QStringLiteral("PRAGMA %1.journal_mode = WAL").arg(alias));
        }
    } catch (...) {
        discard(db, qtName);
        throw;
    }
    return db;
}

QSqlDatabase openPostgres(const ConnectionSettings& s, const QString& qtName, const QString& where)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), qtName);
    db.setHostName(s.dataSource);
    db.setPort(s.port);
    db.setDatabaseName(s.catalog);
    if (!s.userId.isEmpty())
        db.setUserName(s.userId);
    if (!s.password.isEmpty())
        db.setPassword(s.password);
    // Session settings go into the connect options so that they survive a reconnect; notices stay
    // off stderr. The session speaks the workstation's local time, so that GETDATE() and the
    // date-times the program writes are on one clock.
    QString settings = QStringLiteral("-c search_path=%1,public -c client_min_messages=warning").arg(s.schema.toLower());
    static const QRegularExpression zoneName(QStringLiteral("^[A-Za-z0-9_+/-]+$"));
    const QString zone = QString::fromLatin1(QTimeZone::systemTimeZoneId());
    if (zoneName.match(zone).hasMatch())
        settings += QStringLiteral(" -c TimeZone=") + zone;
    // PostgreSQL's lock_timeout 0 means "no limit", so a zero wait becomes 1 ms.
    if (s.lockTimeoutMs >= 0)
        settings += QStringLiteral(" -c lock_timeout=%1").arg(std::max(1, s.lockTimeoutMs));
    db.setConnectOptions(QStringLiteral("connect_timeout=%1;options='%2'").arg(postgresConnectTimeoutSeconds).arg(settings));
    if (!db.open()) {
        const QString error = withoutPassword(db.lastError().text(), s.password);
        discard(db, qtName);
        throw DbError(QStringLiteral("Cannot connect to the %1: %2").arg(where, error));
    }
    // Every connect, the first and each reconnect, starts a session without the identity.
    try {
        applyAuditIdentity(db);
    } catch (...) {
        forgetAuditConnection(qtName);
        discard(db, qtName);
        throw;
    }
    return db;
}

} // namespace

QSqlDatabase openPhysicalConnection(const ConnectionSettings& s, const QString& qtName, const QString& programName)
{
    const QString where = s.describe() + forProgram(programName);
    return s.engine == Engine::SQLite ? openSqlite(s, qtName, where) : openPostgres(s, qtName, where);
}

void closePhysicalConnection(const QString& qtName)
{
    forgetAuditConnection(qtName);
    if (!QSqlDatabase::contains(qtName))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(qtName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(qtName);
}

} // namespace ek
