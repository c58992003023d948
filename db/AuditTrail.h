#pragma once

#include "db/Schema.h"

#include <QString>
#include <QStringList>
#include <QVector>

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
    QStringList secretColumns; // besides the picture columns, which are never written either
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

} // namespace schema
} // namespace ek
