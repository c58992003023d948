#include "db/schema/Columns.h"
#include "db/schema/Tables.h"

// Tables that only the suite's server routines read and write.
namespace ek::schema {

using namespace col;

namespace {

// One counter per number type, agency and year; wdsp_GetNextNumber and spwd_AddNewEvidenceRecord
// raise it, so property numbers from either never repeat.
TableDef nextNumbers()
{
    return TableDef{
        .database = QStringLiteral("Cfg"),
        .name = QStringLiteral("NextNumbers"),
        .columns = {notNull(exactText(QStringLiteral("NumberType"), 3)),
                    notNull(exactText(QStringLiteral("Agency"), 4)),
                    notNull(integer(QStringLiteral("NumberYear"))),
                    withDefault(notNull(integer(QStringLiteral("LastNumber"))), QStringLiteral("0"))},
        .primaryKey = {QStringLiteral("NumberType"), QStringLiteral("Agency"), QStringLiteral("NumberYear")}};
}

// The last exhibit number handed out per offense (fnwd_GetNextExhibitNo).
TableDef nextExhibitNumbers()
{
    return TableDef{
        .database = QStringLiteral("Evidence"),
        .name = QStringLiteral("NextExhibitNumbers"),
        .columns = {notNull(exactText(QStringLiteral("OffenseNo"), 15)),
                    withDefault(notNull(integer(QStringLiteral("LastExhibitNo"))), QStringLiteral("0"))},
        .primaryKey = {QStringLiteral("OffenseNo")}};
}

// Every login attempt, accepted or refused. Holds no password.
TableDef loginHistory()
{
    return TableDef{
        .database = QStringLiteral("EmpMast"),
        .name = QStringLiteral("LoginHistory"),
        .columns = {uniqueKey(), text(QStringLiteral("UserName"), 128),
                    notNull(dateTime(QStringLiteral("LoginTime"))), flag(QStringLiteral("Success")),
                    flag(QStringLiteral("PrimaryLogin")), text(QStringLiteral("ModuleName"), 128),
                    text(QStringLiteral("ModuleVersion"), 128), text(QStringLiteral("Workstation"), 128),
                    key(QStringLiteral("LoginSessionKey")), text(QStringLiteral("Message"), 300)},
        .primaryKey = {QStringLiteral("UniqueKey")},
        .indexes = {index(QStringLiteral("ix_loginhistory_user_time"),
                          {QStringLiteral("UserName"), QStringLiteral("LoginTime")})}};
}

// One row per primary login; LogoutTime stays empty while the session lasts.
TableDef loginSessions()
{
    return TableDef{
        .database = QStringLiteral("EmpMast"),
        .name = QStringLiteral("LoginSessions"),
        .columns = {notNull(key(QStringLiteral("LoginSessionKey"))), text(QStringLiteral("UserName"), 128),
                    text(QStringLiteral("ModuleName"), 128), text(QStringLiteral("ModuleVersion"), 128),
                    text(QStringLiteral("Workstation"), 128), notNull(dateTime(QStringLiteral("LoginTime"))),
                    dateTime(QStringLiteral("LogoutTime"))},
        .primaryKey = {QStringLiteral("LoginSessionKey")},
        .indexes = {index(QStringLiteral("ix_loginsessions_user"), {QStringLiteral("UserName")})}};
}

// Restricted offenses: an offense with rows here may be seen only by the persons listed
// (fnwd_PersonHasOffenseAccess); an offense without rows is open to everyone.
TableDef offenseAccess()
{
    return TableDef{.database = QStringLiteral("Offense"),
                    .name = QStringLiteral("OffenseAccess"),
                    .columns = {uniqueKey(), notNull(text(QStringLiteral("OffenseNo"), 15)),
                                notNull(exactText(QStringLiteral("PerNo"), 15))},
                    .primaryKey = {QStringLiteral("UniqueKey")},
                    .indexes = {caselessUniqueIndex(QStringLiteral("ux_offenseaccess_offense_perno"),
                                            {QStringLiteral("OffenseNo"), QStringLiteral("PerNo")})}};
}

} // namespace

QVector<TableDef> routineTables()
{
    return {nextNumbers(), nextExhibitNumbers(), loginHistory(), loginSessions(), offenseAccess()};
}

} // namespace ek::schema
