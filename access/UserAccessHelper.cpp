/*
 * Answers each question with one single-value query: the personnel number from the Users table on
 * the employee connection, and the level from AccessV4 on the access connection. Both answers are
 * trimmed and upper-cased, so stored " la " compares equal to "LA".
 */
#include "access/UserAccessHelper.h"

#include "db/SqlRoutines.h"
#include "db/WdSqlDatabase.h"

namespace ek {

UserAccessHelper::UserAccessHelper(WdSqlDatabase& empMastConnection, WdSqlDatabase& userAccessConnection)
    : m_empMastConnection(empMastConnection), m_userAccessConnection(userAccessConnection)
{
}

QString UserAccessHelper::accessLevelByPerNo(const QString& perNo, const QString& suite,
                                             const QString& section, const QString& module)
{
    const QString noAccess = QStringLiteral("XX");
    // An empty personnel number is answered without a query.
    if (perNo.isEmpty())
        return noAccess;
    // The values are bound in the query's order, PerNo, Suite, Module, Section, which differs from
    // the method's argument order of section before module. TOP 1 keeps one row when several
    // match.
    const QString level =
        sqlroutines::lookupValue(m_userAccessConnection,
                                 QStringLiteral("SELECT TOP 1 [Level] FROM AccessV4 WHERE PerNo = :PerNo AND "
                                                "Suite = :Suite AND Module = :Module AND Section = :Section"),
                                 {perNo, suite, module, section})
            .toString()
            .trimmed()
            .toUpper();
    // A missing row and a blank stored level both read as "XX".
    return level.isEmpty() ? noAccess : level;
}

QString UserAccessHelper::loginPerNo(const QString& login)
{
    // An empty login is answered without a query.
    if (login.isEmpty())
        return {};
    return sqlroutines::lookupValue(
               m_empMastConnection,
               QStringLiteral("SELECT TOP 1 PerNo FROM Users WHERE UserName = :UserName"), {login})
        .toString()
        .trimmed()
        .toUpper();
}

} // namespace ek
