/*
 * Keeps a process-wide registry of server routines and runs them. execProc looks up the dataset's
 * name, opens the connection if needed and passes the routine the connection and the parameters.
 * Opening the dataset for rows always fails.
 */
#include "db/WdMSStoredProc.h"

#include "db/Error.h"
#include "db/WdSqlDatabase.h"

#include <QHash>

namespace ek {

namespace {
QHash<QString, ServerRoutine>& registry()
{
    static QHash<QString, ServerRoutine> routines;
    return routines;
}
} // namespace

void registerServerRoutine(const QString& name, ServerRoutine routine)
{
    // Upper-casing the key makes lookups ignore letter case; registering a name again replaces its
    // routine.
    registry().insert(name.toUpper(), std::move(routine));
}

const ServerRoutine* findServerRoutine(const QString& name)
{
    auto it = registry().constFind(name.toUpper());
    return it == registry().constEnd() ? nullptr : &it.value();
}

WdMSStoredProc::WdMSStoredProc(WdSqlDatabase* connection, const QString& name, QObject* parent)
    : DataSet(parent), m_name(name)
{
    setConnection(connection);
}

void WdMSStoredProc::execProc()
{
    if (!connection())
        throw DbError(QStringLiteral("%1: no connection").arg(objectName().isEmpty() ? m_name : objectName()));
    const ServerRoutine* routine = findServerRoutine(m_name);
    if (!routine)
        throw DbError(QStringLiteral("Could not find stored procedure '%1'.").arg(m_name));
    connection()->ensureOpen();
    (*routine)(*connection(), params());
}

QString WdMSStoredProc::selectStatement() const
{
    throw DbError(QStringLiteral("The server routine '%1' returns no rows; call execProc.").arg(m_name));
}

} // namespace ek
