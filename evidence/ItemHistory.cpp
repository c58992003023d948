/*
 * Reads the audit trail for one item or one user and turns its rows and JSON change lists into
 * display text. readAuditTrail checks the filter and builds one SELECT per audited database, all
 * with the same conditions. It joins them with UNION ALL and binds the values once for every part.
 * trailTimeText turns local days into the trail's UTC bounds, and readableAuditChanges with
 * valueText renders each row's changes, hiding the custody-seal columns.
 */
#include "evidence/ItemHistory.h"

#include "db/AuditTrail.h"
#include "db/CustodySeals.h"
#include "db/Error.h"
#include "db/WdSqlDatabase.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTime>

namespace ek {

namespace {

// Takes midnight at the start of the local day, converts it to UTC and writes it with milliseconds
// and a trailing Z.
QString trailTimeText(const QDate& day)
{
    // The trail keeps UTC; the user's days are local ones.
    return QDateTime(day, QTime(0, 0)).toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

// Null and undefined read "(empty)", and an empty string shows as two quotes so it differs from a
// missing value. A whole number drops its decimal part (12.0 shows as 12, 12.5 as 12.5, up to 15
// significant digits). An array is written as compact JSON.
QString valueText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QStringLiteral("(empty)");
    case QJsonValue::String:
        return value.toString().isEmpty() ? QStringLiteral("\"\"") : value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        return d == qint64(d) ? QString::number(qint64(d)) : QString::number(d, 'g', 15);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    }
}

} // namespace

QVector<AuditRecord> readAuditTrail(WdSqlDatabase& evidence, const AuditFilter& filter)
{
    // The equality is true exactly when both are given or both are empty, and either case is
    // refused.
    if (filter.itemNo.isEmpty() == filter.loginName.isEmpty())
        throw Error(QStringLiteral("The audit trail is read for one item or for one user."));
    if (filter.from.isValid() && filter.to.isValid() && filter.from > filter.to)
        throw Error(QStringLiteral("The first day (%1) is after the last (%2).")
                        .arg(filter.from.toString(Qt::ISODate), filter.to.toString(Qt::ISODate)));
    QStringList conditions;
    QVariantMap values;
    // The item number is trimmed and upper-cased, while the login is only trimmed.
    if (!filter.itemNo.isEmpty()) {
        conditions << QStringLiteral("ItemNo = :ItemNo");
        values.insert(QStringLiteral("ItemNo"), filter.itemNo.trimmed().toUpper());
    } else {
        conditions << QStringLiteral("LoginName = :LoginName");
        values.insert(QStringLiteral("LoginName"), filter.loginName.trimmed());
    }
    if (filter.from.isValid()) {
        conditions << QStringLiteral("ChangedAt >= :FromTime");
        values.insert(QStringLiteral("FromTime"), trailTimeText(filter.from));
    }
    // The last day is included by comparing strictly against the next day's local midnight: with
    // to set to a Friday, rows before Saturday 00:00 local time pass.
    if (filter.to.isValid()) {
        conditions << QStringLiteral("ChangedAt < :ToTime");
        values.insert(QStringLiteral("ToTime"), trailTimeText(filter.to.addDays(1)));
    }
    // Items live in the Evidence database alone; a user may have changed any audited database.
    const QStringList databases = filter.itemNo.isEmpty() ? schema::auditedDatabases() : QStringList{QStringLiteral("Evidence")};
    QStringList selects;
    // The Evidence trail belongs to the connection's own database and is named bare, while any
    // other is reached as Database..AuditTrail. Every part uses the same placeholder names, so one
    // value map serves them all.
    for (const QString& database : databases) {
        const QString trail = database.compare(QLatin1String("Evidence"), Qt::CaseInsensitive) == 0
                                  ? QStringLiteral("AuditTrail")
                                  : database + QStringLiteral("..AuditTrail");
        selects << QStringLiteral("SELECT ChangedAt, AuditId, '%1' AS DatabaseName, LoginName, PersonnelNo, Workstation, ServerUser, "
                                  "TableName, RowKey, ItemNo, Action, Changes FROM %2 WHERE %3")
                       .arg(database, trail, conditions.join(QStringLiteral(" AND ")));
    }
    // Rows are ordered by ChangedAt, then AuditId, giving changes at the same instant a fixed
    // order.
    QSqlQuery q = evidence.exec(selects.join(QStringLiteral(" UNION ALL ")) + QStringLiteral(" ORDER BY 1, 2"), values);
    QVector<AuditRecord> records;
    while (q.next()) {
        AuditRecord r;
        // ChangedAt is read as ISO text with milliseconds; text that does not parse gives an
        // invalid QDateTime.
        r.changedAt = QDateTime::fromString(q.value(0).toString(), Qt::ISODateWithMs);
        r.database = q.value(2).toString();
        r.loginName = q.value(3).toString();
        r.personnelNo = q.value(4).toString();
        r.workstation = q.value(5).toString();
        r.serverUser = q.value(6).toString();
        r.table = q.value(7).toString();
        r.rowKey = q.value(8).toString();
        r.itemNo = q.value(9).toString();
        r.action = q.value(10).toString();
        r.changes = q.value(11).toString();
        records << r;
    }
    return records;
}

// Any code other than I, U or D is returned as it stands.
QString auditActionText(const QString& action)
{
    if (action == QLatin1String("I"))
        return QStringLiteral("Added");
    if (action == QLatin1String("U"))
        return QStringLiteral("Changed");
    if (action == QLatin1String("D"))
        return QStringLiteral("Deleted");
    return action;
}

QString readableAuditChanges(const QString& action, const QString& changes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(changes.toUtf8(), &error);
    // Text that does not parse, or JSON that is not an object, is shown unchanged.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return changes;
    QStringList parts;
    bool sealed = false;
    const QJsonObject fields = document.object();
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        // A seal's digits tell a reader nothing; verify checks them.
        if (it.key().compare(custodyseals::linkColumn(), Qt::CaseInsensitive) == 0 ||
            it.key().compare(custodyseals::headColumn(), Qt::CaseInsensitive) == 0) {
            sealed = true;
            continue;
        }
        // A field whose value is not an [old, new] array is only named.
        if (!it.value().isArray()) {
            parts << it.key() + QStringLiteral(" changed");
            continue;
        }
        const QJsonArray pair = it.value().toArray();
        // An added row shows index 1, the new value, and a deleted row shows index 0, the old one.
        // Any other action shows both.
        if (action == QLatin1String("I"))
            parts << it.key() + QStringLiteral(": ") + valueText(pair.at(1));
        else if (action == QLatin1String("D"))
            parts << it.key() + QStringLiteral(": ") + valueText(pair.at(0));
        else
            parts << it.key() + QStringLiteral(": ") + valueText(pair.at(0)) + QStringLiteral(" → ") + valueText(pair.at(1));
    }
    // When the only fields were seal columns, the row still gets a line rather than an empty text.
    if (parts.isEmpty() && sealed)
        return QStringLiteral("custody seal renewed");
    return parts.join(QStringLiteral("; "));
}

} // namespace ek
