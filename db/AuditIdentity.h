#pragma once

#include <QString>

class QSqlDatabase;
struct sqlite3;

namespace ek {

// Who makes the changes that the audit trail records (db/AuditTrail.h). The program sets it once a
// user has logged in; until then, and in programs without a login (ekadmin), the login name and the
// personnel number are empty and the workstation is this machine's name.
struct AuditIdentity
{
    QString loginName;
    QString personnelNo;
    QString workstation;
};

AuditIdentity currentAuditIdentity();

// Makes `identity` the one that every connection of this process records from now on: SQLite
// connections read it at each change; open PostgreSQL connections of this thread get it at once,
// the others as they connect (db/Connector.cpp). An empty workstation stands for this machine.
void setAuditIdentity(const AuditIdentity& identity);
// Back to the identity before any login.
void clearAuditIdentity();

// Makes EK_AUDIT_IDENTITY(n) (n: 0 login name, 1 personnel number, 2 workstation; 3 whether the
// connection's audit triggers are quiet) available on a SQLite connection: the audit triggers call
// it. A client without it cannot change audited tables, since a change that cannot say who made it
// is refused rather than recorded without a name.
void registerSqliteAuditIdentity(sqlite3* connection);
// Quietens the audit triggers of a SQLite connection registered above, or wakes them; returns what
// they were. Only for statements whose trail rows the program writes itself in the same
// transaction (schema::QuietAuditTriggers in db/AuditTrail.h).
bool setSqliteAuditQuiet(sqlite3* connection, bool quiet);

// Gives a PostgreSQL connection the current identity as session settings, which the audit triggers
// read, and keeps giving it on each later change of identity while the connection is open.
void applyAuditIdentity(QSqlDatabase& postgresConnection);
// Called as a PostgreSQL connection closes, by its Qt connection name.
void forgetAuditConnection(const QString& qtConnectionName);

} // namespace ek
