#pragma once

#include "db/Schema.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

struct sqlite3;

namespace ek {

class WdSqlDatabase;

// The audit trail: every insert, update and delete of the audited tables writes one row into the
// AuditTrail table of the same suite database, in the same transaction, through triggers, so that
// no change escapes it, whoever makes it. The row says when (the server's time, UTC), who
// (db/AuditIdentity.h), which table and row, the item the row belongs to, and each changed field with
// its old and new value as JSON: {"FIELD":[old,new],...}, the old value null on insert and the new
// one on delete. Secret fields and picture bytes are written as "changed", never with their values.
// The trail is append-only: the engine refuses to change or delete its rows.
namespace schema {

struct AuditedTable
{
    QString database;
    QString table;
    QString itemColumn; // the property number of the item the row belongs to; empty for other rows
    // Written as "changed", never with their values, as the picture columns are: secrets, and the
    // custody seals, whose digits tell a reader nothing (`ekadmin verify` checks them) and made up
    // most of what the trail of a custody entry wrote.
    QStringList valuelessColumns;
};

// Every audited table, and the suite databases that hold them.
const QVector<AuditedTable>& auditedTables();
const QStringList& auditedDatabases();
const AuditedTable* findAuditedTable(const QString& database, const QString& table);

// The AuditTrail table of one suite database (one of tablesOf() for each of auditedDatabases()).
TableDef auditTrailTable(const QString& suiteDatabase);

// Makes the audit triggers of every audited table of the suite database, and the guards that keep
// its AuditTrail table (which must exist) append-only, through a connection of the same server.
// Nothing where the database has no audited table. May run again on what it made; joins the
// caller's transaction.
void makeAuditTrail(WdSqlDatabase& db, const QString& suiteDatabase);

// Makes one audited table's triggers anew. They compare the table's columns as the table has them
// now: a column added to an audited table needs this afterwards (schema::auditTriggersMade).
void makeAuditTriggers(WdSqlDatabase& db, const QString& suiteDatabase, const QString& table);
// Drops them: for the owner's bulk tools only, which make them again in the same transaction.
void dropAuditTriggers(WdSqlDatabase& db, const QString& suiteDatabase, const QString& table);

// While it lives, the audit triggers of a SQLite connection record nothing, so that a bulk write can
// record its rows itself, in the same transaction, with writeTrailOfInserted() and
// writeTrailOfUpdated(): a SQLite trigger runs once for each row of each statement, and recorded
// the bulk custody entry's rows at twice the cost of writing them. Nothing on PostgreSQL, whose
// triggers record a whole statement at once. Only statements whose rows the caller records go
// under it.
class QuietAuditTriggers
{
public:
    explicit QuietAuditTriggers(WdSqlDatabase& db);
    ~QuietAuditTriggers();
    QuietAuditTriggers(const QuietAuditTriggers&) = delete;
    QuietAuditTriggers& operator=(const QuietAuditTriggers&) = delete;

private:
    sqlite3* m_connection = nullptr;
    bool m_wasQuiet = false;
};

// One field of an updated row, as it was and as it is.
struct AuditedChange
{
    QString column;
    QVariant before;
    QVariant after;
};

struct AuditedUpdate
{
    QString key;
    QString itemNo; // the item the row belongs to, for a table that names one
    QVector<AuditedChange> changes;
};

// The trail rows of rows inserted into an audited table while its triggers were quiet, read from
// the rows by their keys, as the triggers write them. SQLite only.
void writeTrailOfInserted(WdSqlDatabase& db, const QString& suiteDatabase, const QString& table, const QStringList& keys);
// The trail rows of rows updated while the triggers were quiet, from the changes given; the fields
// that did not change are left out, as the triggers leave them out. SQLite only.
void writeTrailOfUpdated(WdSqlDatabase& db, const QString& suiteDatabase, const QString& table, const QVector<AuditedUpdate>& rows);

} // namespace schema
} // namespace ek
