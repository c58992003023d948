/*
 * Runs a catalogue statement with positional binds and returns every result row as text;
 * catalogueColumn builds on it and keeps only each row's first value.
 */
#include "db/CatalogueRows.h"

#include "db/Error.h"
#include "db/WdSqlDatabase.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace ek {

QVector<QStringList> catalogueRows(WdSqlDatabase& db, const QString& sql, const QVariantList& values)
{
    QSqlQuery q(db.handle());
    // Rows are read once, front to back, which is all the loop below needs.
    q.setForwardOnly(true);
    bool ok = q.prepare(sql);
    if (ok) {
        for (const QVariant& value : values)
            q.addBindValue(value);
        ok = q.exec();
    }
    if (!ok)
        throw DbError(q.lastError().text().trimmed(), sql, values);
    QVector<QStringList> rows;
    while (q.next()) {
        QStringList row;
        for (int i = 0; i < q.record().count(); ++i)
            row << q.value(i).toString();
        rows << row;
    }
    return rows;
}

QStringList catalogueColumn(WdSqlDatabase& db, const QString& sql, const QVariantList& values)
{
    QStringList column;
    for (const QStringList& row : catalogueRows(db, sql, values))
        column << row.value(0);
    return column;
}

} // namespace ek
