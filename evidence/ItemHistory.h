#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVector>

namespace ek {

class WdSqlDatabase;

// One row of the audit trail (db/AuditTrail.h) as the record view's History page and ekadmin's audit
// export show it.
struct AuditRecord
{
    QDateTime changedAt; // UTC
    QString loginName;
    QString personnelNo;
    QString workstation;
    QString serverUser;
    QString database;
    QString table;
    QString rowKey;
    QString itemNo;
    QString action;  // I, U or D
    QString changes; // JSON: {"FIELD":[old,new],...}
};

// Which rows to read: those of one item, or those one user wrote, within the dates (local days,
// both included; either may be missing).
struct AuditFilter
{
    QString itemNo;
    QString loginName;
    QDate from;
    QDate to;
};

// The trail's rows that the filter asks for, oldest first. An item's rows are all in the Evidence
// database's trail; a user's are read from every database's trail that the connection (one of the
// Evidence database) reaches. Exactly one of itemNo and loginName is given. Raises DbError, Error.
QVector<AuditRecord> readAuditTrail(WdSqlDatabase& evidence, const AuditFilter& filter);

// The action in words: "Added", "Changed", "Deleted".
QString auditActionText(const QString& action);

// The changed fields as a reader takes them in: "FIELD: old → new" for a change, "FIELD: new" for an
// added row, "FIELD: old" for a deleted one, "FIELD changed" for a secret or a picture, joined by
// "; ". Text that is not such JSON is shown as it stands.
QString readableAuditChanges(const QString& action, const QString& changes);

} // namespace ek
