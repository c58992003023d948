#include "db/AdvisoryLockBackend.h"

#include "db/RowReader.h"
#include "db/SqlText.h"
#include "db/WdSqlDatabase.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

namespace ek {

namespace {

// PostgreSQL: a session advisory lock on a 64-bit hash of the lock name, with a holder row that is
// trusted only while its advisory lock is held. The holder rows live beside the rows they lock, in the
// RecordLocks table of the lock's suite database (part of the schema: schema::lockHolderTable()). An
// advisory lock belongs to the session and outlives a rolled back transaction, but a holder row is a
// row like any other: gone when the transaction that wrote it rolls back. The rows of a rolled-back
// transaction are therefore written again for the locks still held.
class AdvisoryLockBackend final : public LockBackend
{
public:
    explicit AdvisoryLockBackend(WdSqlDatabase& connection) : m_connection(connection) {}

    QList<int> tryAcquireAll(const QString& database, const QStringList& lockNames,
                             const QStringList& uniqueKeys, const LockHolder& holder) override
    {
        // Advisory locks stack within a session: names held here, or that come twice, are refused here.
        QList<int> refused;
        QStringList names;
        QStringList keys;
        QList<int> asked;
        QSet<QString> seen;
        for (int i = 0; i < lockNames.size(); ++i) {
            const QString name = upperName(lockNames[i]);
            if (m_held.contains(name) || seen.contains(name)) {
                refused << i;
                continue;
            }
            seen.insert(name);
            m_keys.insert(name, keyOf(name));
            names << name;
            keys << uniqueKeys.value(i);
            asked << i;
        }
        if (names.isEmpty())
            return refused;
        const QString table = holderTable(database);
        QList<bool> granted;
        try {
            granted = names.size() == 1 ? QList<bool>{tryOne(table, names[0], keys[0], holder)}
                                        : tryBatch(table, names, keys, holder);
        } catch (...) {
            // The statement may have taken some locks before it failed (a holder row that could not be
            // written): whether it did is asked when they are given back.
            for (const QString& name : std::as_const(names)) {
                m_held.insert(name, table);
                m_uncertain.insert(name);
            }
            throw;
        }
        QStringList taken;
        for (int j = 0; j < names.size(); ++j) {
            if (granted.value(j)) {
                taken << names[j];
            } else {
                refused << asked[j];
                m_keys.remove(names[j]);
            }
        }
        for (const QString& name : std::as_const(taken))
            m_held.insert(name, table);
        if (!refused.isEmpty()) {
            std::sort(refused.begin(), refused.end());
            releaseAll(taken);
            return refused;
        }
        if (m_connection.inTransaction())
            m_writtenInTransaction.push_back(Written{table, holder, names, keys});
        return refused;
    }

    void releaseAll(const QStringList& lockNames) override
    {
        // One statement per holder table; the locks a failed statement may have taken go apart.
        std::map<std::pair<QString, bool>, QStringList> groups;
        for (const QString& lockName : lockNames) {
            const QString name = upperName(lockName);
            const auto it = m_held.constFind(name);
            if (it != m_held.cend())
                groups[{it.value(), m_uncertain.contains(name)}] << name;
        }
        for (const auto& [group, names] : groups) {
            giveBack(group.first, names, group.second);
            for (const QString& name : names) {
                m_held.remove(name);
                m_keys.remove(name);
                m_uncertain.remove(name);
            }
        }
    }

    bool holds(const QString& lockName) const override { return m_held.contains(upperName(lockName)); }

    std::optional<LockHolder> readHolder(const QString& database, const QString& lockName) override
    {
        QSqlQuery q = m_connection.exec(
            QStringLiteral("SELECT DatabaseName, TableName, UniqueKey, ComputerName, UserName, ProgramName, "
                           "TimeLocked FROM %1 WHERE LockName = :LockName")
                .arg(holderTable(database)),
            {{QStringLiteral("LockName"), upperName(lockName)}});
        if (!q.next())
            return std::nullopt;
        return LockHolder{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                          q.value(4).toString(), q.value(5).toString(), q.value(6).toDateTime()};
    }

    void transactionEnded(bool committed) override
    {
        const std::vector<Written> written = std::exchange(m_writtenInTransaction, {});
        if (committed)
            return;
        for (const Written& w : written) {
            QStringList names;
            QStringList keys;
            for (int j = 0; j < w.names.size(); ++j) {
                if (m_held.contains(w.names[j]) && !m_uncertain.contains(w.names[j])) {
                    names << w.names[j];
                    keys << w.uniqueKeys[j];
                }
            }
            if (names.isEmpty())
                continue;
            m_connection.exec(QStringLiteral("WITH u AS (%1) ").arg(listedNames) +
                                  holderInsert(w.table, QStringLiteral("u"), {}),
                              holderValues(w.holder, names, keys));
        }
    }

private:
    struct Statement
    {
        QString sql;
        QString engineSql;
        QStringList names;
    };

    // Holder rows written inside the open transaction, with what they said.
    struct Written
    {
        QString table;
        LockHolder holder;
        QStringList names;
        QStringList uniqueKeys;
    };

    // Lists go to the server as arrays in their text form, each one value.
    QVariant textArray(const QStringList& texts) const { return m_connection.dialect().textList(texts); }

    // The advisory lock keys of held names are kept from when they were taken: each is a digest.
    QString keyArray(const QStringList& names) const
    {
        QString literal = QStringLiteral("{");
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (i > 0)
                literal += QLatin1Char(',');
            literal += QString::number(keyOfKnown(names[i]));
        }
        return literal + QLatin1Char('}');
    }

    // The rows (ord, name, uk, key) of the :Names, :UniqueKeys and :Keys lists.
    static inline const QString listedNames =
        QStringLiteral("SELECT t.ord, t.n AS name, t.uk AS uk, t.k AS key "
                       "FROM unnest(CAST(:Names AS VARCHAR ARRAY), CAST(:UniqueKeys AS VARCHAR ARRAY), "
                       "CAST(:Keys AS BIGINT ARRAY)) WITH ORDINALITY AS t(n, uk, k, ord)");

    // Writes the holder rows of the locks that `source` (name, uk) lists, over any row left behind.
    static QString holderInsert(const QString& table, const QString& source, const QString& condition)
    {
        return QStringLiteral("INSERT INTO %1 (LockName, DatabaseName, TableName, UniqueKey, ComputerName, UserName, "
                              "ProgramName, TimeLocked) SELECT name, :DatabaseName, :TableName, uk, :ComputerName, "
                              ":UserName, :ProgramName, :TimeLocked FROM %2 %3 ON CONFLICT (LockName) DO UPDATE SET "
                              "DatabaseName = EXCLUDED.DatabaseName, TableName = EXCLUDED.TableName, "
                              "UniqueKey = EXCLUDED.UniqueKey, ComputerName = EXCLUDED.ComputerName, "
                              "UserName = EXCLUDED.UserName, ProgramName = EXCLUDED.ProgramName, "
                              "TimeLocked = EXCLUDED.TimeLocked")
            .arg(table, source, condition);
    }

    static QVariantMap holderValues(const LockHolder& holder)
    {
        return {{QStringLiteral("DatabaseName"), holder.databaseName},
                {QStringLiteral("TableName"), holder.tableName},
                {QStringLiteral("ComputerName"), holder.computerName},
                {QStringLiteral("UserName"), holder.userName},
                {QStringLiteral("ProgramName"), holder.programName},
                {QStringLiteral("TimeLocked"), holder.timeLocked}};
    }

    // The holder's values and the lists that listedNames reads.
    QVariantMap holderValues(const LockHolder& holder, const QStringList& names, const QStringList& uniqueKeys) const
    {
        QVariantMap values = holderValues(holder);
        values.insert(QStringLiteral("Names"), textArray(names));
        values.insert(QStringLiteral("UniqueKeys"), textArray(uniqueKeys));
        values.insert(QStringLiteral("Keys"), keyArray(names));
        return values;
    }

    // The statements of this class are written in PostgreSQL's own SQL: they skip the suite dialect,
    // and each is put into its positional form once per holder table, so that a lock costs its round
    // trip and little more. They go through the engine's client, as scalar() does: no prepare.
    std::unique_ptr<RowReader> run(const QString& kind, const QString& table,
                                   const std::function<QString()>& text, const QVariantMap& values)
    {
        const QString key = kind + QLatin1Char(' ') + table;
        auto it = m_statements.constFind(key);
        if (it == m_statements.cend()) {
            const QString sql = text();
            sqltext::PositionalSql positional = sqltext::toPositional(sql);
            it = m_statements.insert(key,
                                     Statement{sql, std::move(positional.sql), std::move(positional.names)});
        }
        QVariantList ordered;
        ordered.reserve(it->names.size());
        for (const QString& name : it->names)
            ordered << values.value(name);
        return RowReader::open(m_connection.handle(), it->engineSql, ordered, it->sql);
    }

    static QVariant firstValue(RowReader& rows)
    {
        QList<QVariant> row;
        return rows.appendRow(row) && !row.isEmpty() ? row.first() : QVariant();
    }

    // Takes the advisory lock and, only when it was granted, writes the holder row: one round trip.
    bool tryOne(const QString& table, const QString& name, const QString& uniqueKey, const LockHolder& holder)
    {
        QVariantMap values = holderValues(holder);
        values.insert(QStringLiteral("Key"), keyOfKnown(name));
        values.insert(QStringLiteral("LockName"), name);
        values.insert(QStringLiteral("UniqueKey"), uniqueKey);
        const auto rows = run(
            QStringLiteral("take"), table,
            [&] {
                return QStringLiteral("WITH l AS (SELECT pg_try_advisory_lock(:Key) AS ok, "
                                      "CAST(:LockName AS varchar) AS name, CAST(:UniqueKey AS varchar) AS uk), w AS (") +
                       holderInsert(table, QStringLiteral("l"), QStringLiteral("WHERE l.ok")) +
                       QStringLiteral(" RETURNING 1) SELECT ok FROM l");
            },
            values);
        return firstValue(*rows).toBool();
    }

    // One round trip for a batch: every advisory lock is tried (the main query reads them all before
    // the insert runs), and the holder rows are written only when all were granted.
    QList<bool> tryBatch(const QString& table, const QStringList& names, const QStringList& uniqueKeys,
                         const LockHolder& holder)
    {
        const auto rows = run(
            QStringLiteral("take all"), table,
            [&] {
                return QStringLiteral("WITH u AS (%1), l AS MATERIALIZED (SELECT ord, name, uk, "
                                      "pg_try_advisory_lock(key) AS ok "
                                      "FROM u), w AS (")
                           .arg(listedNames) +
                       holderInsert(table, QStringLiteral("l"),
                                    QStringLiteral("WHERE NOT EXISTS (SELECT 1 FROM l WHERE NOT l.ok)")) +
                       QStringLiteral(" RETURNING 1) SELECT ord, ok FROM l");
            },
            holderValues(holder, names, uniqueKeys));
        QList<bool> granted(names.size(), false);
        for (QList<QVariant> row; rows->appendRow(row); row.clear()) {
            const qsizetype j = row.value(0).toLongLong() - 1;
            if (j >= 0 && j < granted.size())
                granted[j] = row.value(1).toBool();
        }
        return granted;
    }

    // The holder rows and the locks go together, in one round trip. The unlocks read what the delete
    // returned, so they run only once it has succeeded: a statement that fails leaves the locks held.
    // For the locks a failed statement may have taken, only those the session holds: another
    // session's row is not this one's to delete.
    void giveBack(const QString& table, const QStringList& names, bool uncertain)
    {
        if (names.size() == 1 && !uncertain) {
            run(QStringLiteral("give back"), table,
                [&] {
                    return QStringLiteral(
                               "WITH d AS (DELETE FROM %1 WHERE LockName = :LockName RETURNING 1) "
                               "SELECT pg_advisory_unlock(:Key) FROM (SELECT COUNT(*) FROM d) AS deleted")
                        .arg(table);
                },
                {{QStringLiteral("LockName"), names[0]}, {QStringLiteral("Key"), keyOfKnown(names[0])}});
            return;
        }
        run(uncertain ? QStringLiteral("give back held") : QStringLiteral("give back all"), table,
            [&] {
                const QString held =
                    uncertain
                        ? QStringLiteral(
                              ", h AS (SELECT u.name, u.key FROM u WHERE EXISTS (SELECT 1 FROM pg_locks l "
                              "WHERE l.locktype = 'advisory' AND l.pid = pg_backend_pid() AND l.granted "
                              "AND l.objsubid = 1 AND l.classid = CAST((u.key >> 32) & 4294967295 AS oid) "
                              "AND l.objid = CAST(u.key & 4294967295 AS oid)))")
                        : QString();
                const QString source = uncertain ? QStringLiteral("h") : QStringLiteral("u");
                return QStringLiteral(
                           "WITH u AS (SELECT t.n AS name, t.k AS key FROM unnest(CAST(:Names AS VARCHAR ARRAY), "
                           "CAST(:Keys AS BIGINT ARRAY)) AS t(n, k))%1, "
                           "d AS (DELETE FROM %2 WHERE LockName IN (SELECT name FROM %3) RETURNING 1) "
                           "SELECT COUNT(pg_advisory_unlock(%3.key)) FROM %3 "
                           "CROSS JOIN (SELECT COUNT(*) FROM d) AS deleted")
                    .arg(held, table, source);
            },
            {{QStringLiteral("Names"), textArray(names)}, {QStringLiteral("Keys"), keyArray(names)}});
    }

    QString holderTable(const QString& database) const
    {
        if (database.isEmpty() || database.compare(m_connection.databaseName(), Qt::CaseInsensitive) == 0)
            return QStringLiteral("RecordLocks");
        return m_connection.dialect().databaseQualifier(database) + QStringLiteral(".RecordLocks");
    }

    qint64 keyOfKnown(const QString& name) const
    {
        const auto known = m_keys.constFind(name);
        return known != m_keys.cend() ? *known : keyOf(name);
    }

    static qint64 keyOf(const QString& name)
    {
        const QByteArray d = lockDigest(name);
        qint64 key = 0;
        for (int i = 0; i < 8; ++i)
            key = (key << 8) | quint8(d[i]);
        return key;
    }

    WdSqlDatabase& m_connection;
    // Upper-cased lock name -> its holder table, and its advisory lock key (also of names being asked for).
    QHash<QString, QString> m_held;
    QHash<QString, qint64> m_keys;
    // Taken or not by a statement that failed.
    QSet<QString> m_uncertain;
    std::vector<Written> m_writtenInTransaction;
    QHash<QString, Statement> m_statements;
};

} // namespace

std::unique_ptr<LockBackend> createAdvisoryLockBackend(WdSqlDatabase& connection)
{
    return std::make_unique<AdvisoryLockBackend>(connection);
}

} // namespace ek
