#pragma once

#include "db/Error.h"
#include "db/SqlDialect.h"
#include "db/SqlText.h"
#include "db/WdMSQuery.h"
#include "db/WdSqlDatabase.h"

#include <QSqlError>
#include <QSqlQuery>

namespace ek::test {

// The statement as the engine receives it, its parameters written in as the planner sees them.
inline QString finalStatement(WdMSQuery& query)
{
    const QString sql = sqltext::replaceParameters(query.finalSql(), [&](const QString& name) {
        const QVariant v = query.paramByName(name).value;
        if (v.typeId() == QMetaType::QDateTime)
            return sqltext::quoted(v.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
        return v.typeId() == QMetaType::QString ? sqltext::quoted(v.toString()) : v.toString();
    });
    return query.connection()->dialect().translate(sql);
}

// The engine's plan of a statement, a line per step.
inline QString queryPlan(WdSqlDatabase& db, const QString& statement)
{
    const bool pg = db.engine() == Engine::PostgreSQL;
    QSqlQuery q(db.handle());
    if (!q.exec((pg ? QStringLiteral("EXPLAIN ") : QStringLiteral("EXPLAIN QUERY PLAN ")) + statement))
        throw DbError(q.lastError().text(), statement);
    QString text;
    while (q.next())
        text += q.value(pg ? 0 : 3).toString() + QLatin1Char('\n');
    return text;
}

} // namespace ek::test
