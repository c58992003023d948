// The per-program lookups of the configuration components over the suite's ConnectLib table.
#include "db/Connector.h"
#include "db/RowReader.h"
#include "db/WardlineIni.h"

#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <deque>
#include <functional>
#include <sys/stat.h>

namespace ek {

namespace {

// The columns a program value may come from; the name is pasted into the statement, so nothing else passes.
QString connectLibColumn(const QString& fieldName)
{
    static const QStringList columns{QStringLiteral("ConnString"), QStringLiteral("HelpFile"),
                                     QStringLiteral("LogFile")};
    for (const QString& column : columns)
        if (column.compare(fieldName, Qt::CaseInsensitive) == 0)
            return column;
    throw Error(QStringLiteral("'%1' is not a column of the ConnectLib table.").arg(fieldName));
}

using LookupReader = std::function<void(QSqlDatabase&, const SqlDialect&, const ConnectionSettings&)>;

// Lookups come at every connect, and opening a connection costs far more than the lookup (a server
// log-in, or attaching every file of the suite), so the main thread keeps the connections of the last
// few configuration databases open between lookups. The lookup itself is made afresh every time.
class KeptLookupConnections
{
public:
    static KeptLookupConnections& instance()
    {
        static KeptLookupConnections kept;
        return kept;
    }

    // The Qt name of the kept connection for the string, or empty; a connection to a file that has
    // been replaced since (a suite created anew at the same place) is not reused.
    QString find(const QString& connectionString, const QByteArray& identity)
    {
        for (const Entry& e : m_entries)
            if (e.connectionString == connectionString) {
                if (e.identity == identity)
                    return e.qtName;
                drop(connectionString);
                return {};
            }
        return {};
    }

    void keep(const QString& connectionString, const QByteArray& identity, const QString& qtName)
    {
        if (!m_postRoutineAdded) {
            qAddPostRoutine([] { instance().closeAll(); }); // before the application's end
            m_postRoutineAdded = true;
        }
        m_entries.push_front({connectionString, identity, qtName});
        while (m_entries.size() > maxKept) {
            closePhysicalConnection(m_entries.back().qtName);
            m_entries.pop_back();
        }
    }

    void drop(const QString& connectionString)
    {
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (it->connectionString == connectionString) {
                closePhysicalConnection(it->qtName);
                m_entries.erase(it);
                return;
            }
    }

    void closeAll()
    {
        for (const Entry& e : m_entries)
            closePhysicalConnection(e.qtName);
        m_entries.clear();
    }

private:
    struct Entry
    {
        QString connectionString;
        QByteArray identity;
        QString qtName;
    };
    static constexpr std::size_t maxKept = 3;
    std::deque<Entry> m_entries;
    bool m_postRoutineAdded = false;
};

// Which file a SQLite database is (device and inode); empty for a server.
QByteArray databaseIdentity(const ConnectionSettings& settings)
{
    struct stat st {};
    if (settings.engine != Engine::SQLite || ::stat(QFile::encodeName(settings.dataSource).constData(), &st) != 0)
        return {};
    return QByteArray::number(qulonglong(st.st_dev)) + ':' + QByteArray::number(qulonglong(st.st_ino));
}

bool onMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Runs `read` on a connection to the configuration database that is not one of the program's. Off
// the main thread the connection is opened for this lookup and closed on every way out; on it, a kept
// connection is used, and a lookup failing on one is tried once more on a new connection (the server
// may have dropped the old one).
void withConfigurationConnection(const QString& connectionString, const LookupReader& read)
{
    ConnectionSettings settings = ConnectionSettings::parse(connectionString);
    settings.lockTimeoutMs = -1; // waits for server locks without limit, as the suite's connections do
    const std::unique_ptr<SqlDialect> dialect = SqlDialect::create(settings.engine, settings.suiteDatabase());
    if (!onMainThread()) {
        const QString qtName = newQtConnectionName(QStringLiteral("connectlib"));
        const auto closer = qScopeGuard([&qtName] { closePhysicalConnection(qtName); });
        QSqlDatabase db = openPhysicalConnection(settings, qtName);
        read(db, *dialect, settings);
        return;
    }
    KeptLookupConnections& kept = KeptLookupConnections::instance();
    const QByteArray identity = databaseIdentity(settings);
    QString qtName = kept.find(connectionString, identity);
    if (!qtName.isEmpty()) {
        try {
            QSqlDatabase db = QSqlDatabase::database(qtName, false);
            read(db, *dialect, settings);
            return;
        } catch (const DbError&) {
            kept.drop(connectionString);
        }
    }
    qtName = newQtConnectionName(QStringLiteral("connectlib"));
    {
        QSqlDatabase db = openPhysicalConnection(settings, qtName);
        kept.keep(connectionString, identity, qtName);
        read(db, *dialect, settings);
    }
}

// Each lookup is one round trip to a server: the program makes one for every connection it opens.
QList<QList<QVariant>> runLookup(QSqlDatabase& db, const QString& sql, const QVariantList& values,
                                 const ConnectionSettings& settings)
{
    QList<QList<QVariant>> rows;
    try {
        const std::unique_ptr<RowReader> reader = RowReader::open(db, sql, values, sql);
        QList<QVariant> row;
        while (reader->appendRow(row)) {
            rows << row;
            row.clear();
        }
    } catch (const DbError& e) {
        throw DbError(QStringLiteral("Cannot read the ConnectLib table of the %1: %2").arg(settings.describe(), e.message().trimmed()),
                      sql, values);
    }
    return rows;
}

} // namespace

QString WdCustomConfigInfo::getConnectString(const QString& programId) const
{
    if (baseConnectionString().isEmpty() || programId.isEmpty())
        return {};
    const QString value = getProgramValue(programId, QStringLiteral("ConnString"), connectionString());
    return value.isEmpty() ? QString() : applyConnectionStringOverlay(value, connectionStringOverlay());
}

QString WdCustomConfigInfo::getHelpPath(const QString& programId) const
{
    if (baseConnectionString().isEmpty() || programId.isEmpty())
        return {};
    return getProgramValue(programId, QStringLiteral("HelpFile"), helpFilePath());
}

QString WdCustomConfigInfo::getLogPath(const QString& programId) const
{
    if (baseConnectionString().isEmpty() || programId.isEmpty())
        return {};
    return getProgramValue(programId, QStringLiteral("LogFile"), logFilePath());
}

QString WdConfigInfo::getProgramValue(const QString& programId, const QString& fieldName,
                                      const QString& defaultValue) const
{
    const QString column = connectLibColumn(fieldName);
    QString result;
    withConfigurationConnection(connectionString(), [&](QSqlDatabase& db, const SqlDialect& dialect,
                                                        const ConnectionSettings& settings) {
        // The suite stores program identifiers in either case ("Cfg", "CFG").
        const QString sql = dialect.translate(QStringLiteral("SELECT ") + column +
                                              QStringLiteral(", UseInitial FROM ConnectLib (readuncommitted) "
                                                             "WHERE UPPER(ProgramID) = UPPER(?)"));
        const QList<QList<QVariant>> rows = runLookup(db, sql, {programId}, settings);
        if (!rows.isEmpty())
            result = rows.first().at(1).toLongLong() != 0 ? defaultValue : rows.first().at(0).toString();
    });
    return result;
}

void WdConfigInfo::useConfigurationDatabase(const std::function<void(QSqlDatabase&, const SqlDialect&)>& work) const
{
    withConfigurationConnection(connectionString(),
                                [&work](QSqlDatabase& db, const SqlDialect& dialect, const ConnectionSettings&) {
                                    work(db, dialect);
                                });
}

QStringList WdConfigInfo::getProgramList() const
{
    QStringList programs;
    withConfigurationConnection(connectionString(), [&](QSqlDatabase& db, const SqlDialect& dialect,
                                                        const ConnectionSettings& settings) {
        const QString sql = dialect.translate(
            QStringLiteral("SELECT ProgramID FROM ConnectLib (readuncommitted) ORDER BY ProgramID"));
        for (const QList<QVariant>& row : runLookup(db, sql, {}, settings))
            programs << row.at(0).toString();
    });
    return programs;
}

} // namespace ek
