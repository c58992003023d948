#include "db/AuditTrail.h"
#include "db/schema/Columns.h"
#include "db/schema/Tables.h"

namespace ek::schema {

using namespace col;

// One row per insert, update or delete of an audited row, written by the audited table's triggers
// (db/AuditTrail.cpp) and never changed. The time is the server's, in UTC, as ISO text, so that both
// engines write, compare and sort it alike.
TableDef auditTrailTable(const QString& suiteDatabase)
{
    return TableDef{.database = suiteDatabase,
                    .name = QStringLiteral("AuditTrail"),
                    .columns = {identity(QStringLiteral("AuditId")),
                                notNull(exactText(QStringLiteral("ChangedAt"), 24)),
                                text(QStringLiteral("LoginName"), 30),
                                exactText(QStringLiteral("PersonnelNo"), 15),
                                text(QStringLiteral("Workstation"), 64),
                                // The server's own user, which names who changed a row behind the program's back.
                                exactText(QStringLiteral("ServerUser"), 64),
                                notNull(exactText(QStringLiteral("TableName"), 30)),
                                exactText(QStringLiteral("RowKey"), 64),
                                // Upper-cased, so that one exact index finds an item's rows whatever the case typed.
                                exactText(QStringLiteral("ItemNo"), 15),
                                notNull(exactText(QStringLiteral("Action"), 1)),
                                ColumnDef{.name = QStringLiteral("Changes"), .type = ColumnType::Memo, .caseInsensitive = false}},
                    // The item's rows are read by every History page. A user's rows are read by the
                    // administrator's export alone: an index for it would cost every change an entry
                    // more, while the export may read the whole trail.
                    .indexes = {index(QStringLiteral("ix_audittrail_itemno"), {QStringLiteral("ItemNo"), QStringLiteral("AuditId")})}};
}

QVector<TableDef> auditTables()
{
    QVector<TableDef> tables;
    for (const QString& database : auditedDatabases())
        tables << auditTrailTable(database);
    return tables;
}

} // namespace ek::schema
