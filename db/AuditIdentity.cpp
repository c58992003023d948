#include "db/AuditIdentity.h"

#include "db/Error.h"

#include <QHash>
#include <QMutex>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QThread>
#include <sqlite3.h>
#include <utility>

namespace ek {

namespace {

struct IdentityState
{
    QMutex mutex;
    AuditIdentity identity;
    // The same three values as UTF-8, handed to SQLite at every audited change without converting.
    QByteArray utf8[3];
    // The open PostgreSQL connections and the threads they belong to: a connection may be used only
    // from its own thread.
    QHash<QString, QThread*> postgresConnections;
    // Whether the audit triggers of a SQLite connection are quiet (setSqliteAuditQuiet()), by
    // connection; an entry lives as long as its connection's function.
    QHash<sqlite3*, bool> quietConnections;
};

IdentityState& state()
{
    static IdentityState s;
    return s;
}

AuditIdentity withWorkstation(AuditIdentity identity)
{
    if (identity.workstation.isEmpty())
        identity.workstation = QSysInfo::machineHostName();
    return identity;
}

void store(IdentityState& s, const AuditIdentity& identity)
{
    s.identity = identity;
    s.utf8[0] = identity.loginName.toUtf8();
    s.utf8[1] = identity.personnelNo.toUtf8();
    s.utf8[2] = identity.workstation.toUtf8();
}

// Makes sure the state holds this machine's name before the first change is recorded.
IdentityState& initialisedState()
{
    IdentityState& s = state();
    static const bool initialised = [&s] {
        QMutexLocker lock(&s.mutex);
        store(s, withWorkstation({}));
        return true;
    }();
    Q_UNUSED(initialised);
    return s;
}

void setOn(QSqlDatabase& db, const AuditIdentity& identity)
{
    // Not local to a transaction: the values stay for the session, as its search path does.
    static const QString sql = QStringLiteral(
        "SELECT set_config('ek.login', ?, false), set_config('ek.perno', ?, false), set_config('ek.workstation', ?, false)");
    QSqlQuery q(db);
    q.setForwardOnly(true);
    bool ok = q.prepare(sql);
    if (ok) {
        q.addBindValue(identity.loginName);
        q.addBindValue(identity.personnelNo);
        q.addBindValue(identity.workstation);
        ok = q.exec();
    }
    if (!ok)
        throw DbError(q.lastError().text().trimmed(), sql);
}

void sqliteAuditIdentity(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    const int which = argc == 1 ? sqlite3_value_int(argv[0]) : -1;
    if (which < 0 || which > 3) {
        sqlite3_result_error(context, "EK_AUDIT_IDENTITY takes 0, 1, 2 or 3", -1);
        return;
    }
    IdentityState& s = initialisedState();
    QMutexLocker lock(&s.mutex);
    if (which == 3) {
        sqlite3_result_int(context, s.quietConnections.value(sqlite3_context_db_handle(context)) ? 1 : 0);
        return;
    }
    const QByteArray& value = s.utf8[which];
    sqlite3_result_text(context, value.constData(), int(value.size()), SQLITE_TRANSIENT);
}

} // namespace

AuditIdentity currentAuditIdentity()
{
    IdentityState& s = initialisedState();
    QMutexLocker lock(&s.mutex);
    return s.identity;
}

void setAuditIdentity(const AuditIdentity& identity)
{
    IdentityState& s = initialisedState();
    const AuditIdentity complete = withWorkstation(identity);
    QStringList connections;
    {
        QMutexLocker lock(&s.mutex);
        store(s, complete);
        for (auto it = s.postgresConnections.cbegin(); it != s.postgresConnections.cend(); ++it)
            if (it.value() == QThread::currentThread())
                connections << it.key();
    }
    for (const QString& name : connections) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (!db.isOpen())
            continue;
        // A session the server has ended cannot take the identity, nor change anything; its
        // reconnect gives the identity to the new session.
        try {
            setOn(db, complete);
        } catch (const DbError&) {
        }
    }
}

void clearAuditIdentity()
{
    setAuditIdentity({});
}

void forgetSqliteConnection(void* connection)
{
    IdentityState& s = state();
    QMutexLocker lock(&s.mutex);
    s.quietConnections.remove(static_cast<sqlite3*>(connection));
}

void registerSqliteAuditIdentity(sqlite3* connection)
{
    {
        IdentityState& s = initialisedState();
        QMutexLocker lock(&s.mutex);
        s.quietConnections.insert(connection, false);
    }
    // Not deterministic: the value changes with the login. Innocuous: it reads nothing and changes
    // nothing, so the schema's triggers may call it.
    // The connection is its own user data: the entry of its quiet flag goes with the function,
    // as the connection closes.
    const int rc = sqlite3_create_function_v2(connection, "EK_AUDIT_IDENTITY", 1, SQLITE_UTF8 | SQLITE_INNOCUOUS, connection,
                                              sqliteAuditIdentity, nullptr, nullptr, forgetSqliteConnection);
    if (rc != SQLITE_OK)
        throw DbError(QStringLiteral("Cannot register the audit identity function: %1")
                          .arg(QString::fromUtf8(sqlite3_errmsg(connection))));
}

bool setSqliteAuditQuiet(sqlite3* connection, bool quiet)
{
    IdentityState& s = state();
    QMutexLocker lock(&s.mutex);
    const auto it = s.quietConnections.find(connection);
    if (it == s.quietConnections.end())
        throw DbError(QStringLiteral("The connection has no audit identity: its audit triggers cannot be quietened."));
    return std::exchange(*it, quiet);
}

void applyAuditIdentity(QSqlDatabase& postgresConnection)
{
    IdentityState& s = initialisedState();
    AuditIdentity identity;
    {
        QMutexLocker lock(&s.mutex);
        identity = s.identity;
        s.postgresConnections.insert(postgresConnection.connectionName(), QThread::currentThread());
    }
    setOn(postgresConnection, identity);
}

void forgetAuditConnection(const QString& qtConnectionName)
{
    IdentityState& s = state();
    QMutexLocker lock(&s.mutex);
    s.postgresConnections.remove(qtConnectionName);
}

} // namespace ek
