/*
 * Reads the lists that new items refer to through one connection on the Evidence database; the
 * other databases are reached by cross-database names. Each list is read by one ordered query
 * through forEachRow, with text values trimmed. After all are read, the six lists items cannot do
 * without are checked, and every one that is missing is named in a single error.
 */
#include "tools/SuiteReferenceData.h"

#include "db/Error.h"
#include "db/WdSqlDatabase.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <algorithm>

namespace ek::tools {

namespace {

// Each row of a statement, handed to `read`.
template <typename F> void forEachRow(WdSqlDatabase& db, const QString& sql, F read)
{
    // Rows reach the callback in the query's order, which sets the order of every list.
    QSqlQuery q = db.exec(sql);
    while (q.next())
        read(q);
}

QString trimmed(const QSqlQuery& q, int column)
{
    return q.value(column).toString().trimmed();
}

} // namespace

SuiteReferenceData SuiteReferenceData::load(WdSqlDatabase& evidence)
{
    SuiteReferenceData data;
    // Only agencies whose abbreviation can prefix a report number (one to four letters) get items.
    static const QRegularExpression prefix(QStringLiteral("^[A-Z]{1,4}$"));
    // Primary only when the column is exactly 1. PRIMARY is bracketed because it is an SQL
    // keyword.
    forEachRow(evidence, QStringLiteral("SELECT ORG_ABBREV, [PRIMARY] FROM Cfg..CFGAGNCY ORDER BY ORG_ABBREV"), [&](const QSqlQuery& q) {
        const QString abbrev = trimmed(q, 0).toUpper();
        if (prefix.match(abbrev).hasMatch())
            data.agencies << Agency{abbrev, q.value(1).toInt() == 1};
    });
    // Hidden employees and apparatus are left out; a NULL apparatus flag counts as not apparatus.
    forEachRow(evidence,
               QStringLiteral("SELECT PERNO, NAME, CALLNO, AGENCY, UNIT FROM EmpMast..EMPMAST "
                              "WHERE HIDE = 0 AND COALESCE(ISAPPARATUS, 0) = 0 ORDER BY PERNO"),
               [&](const QSqlQuery& q) {
                   data.officers << Officer{trimmed(q, 0), trimmed(q, 1), trimmed(q, 2), trimmed(q, 3).toUpper(), trimmed(q, 4)};
               });
    forEachRow(evidence, QStringLiteral("SELECT UserName FROM EmpMast..USERS ORDER BY UserName"),
               [&](const QSqlQuery& q) { data.userNames << trimmed(q, 0); });
    forEachRow(evidence,
               QStringLiteral("SELECT LOCNO, BUILDING, ROOM, SUBLOC1, SUBLOC2, SUBLOC3, DropOffPoint FROM EVP_LOC "
                              "WHERE BUILDING IS NOT NULL AND BUILDING <> '' ORDER BY LOCNO"),
               [&](const QSqlQuery& q) {
                   // BUILDING, ROOM and the three sublocations are joined with '/', skipping empty
                   // ones, e.g. "HQ", "101", "", "B", "" gives "HQ/101/B".
                   QStringList parts;
                   for (int i = 1; i <= 5; ++i)
                       if (!trimmed(q, i).isEmpty())
                           parts << trimmed(q, i);
                   // A location is a drop-off point only when DropOffPoint is exactly 1.
                   data.locations << Location{q.value(0).toLongLong(), parts.join(QLatin1Char('/')), q.value(6).toInt() == 1};
               });
    forEachRow(evidence, QStringLiteral("SELECT EVENT, CUSTODY, ARCHIVE FROM EVP_EVT ORDER BY EVENT"), [&](const QSqlQuery& q) {
        // The custody and archive flags are true only for the value 1.
        data.events << Event{trimmed(q, 0), q.value(1).toInt() == 1, q.value(2).toInt() == 1};
    });
    forEachRow(evidence, QStringLiteral("SELECT UniqueKey, Description FROM Cfg..CfgPropertyType WHERE Include = 1 ORDER BY Description"),
               [&](const QSqlQuery& q) { data.propertyTypes << PropertyType{trimmed(q, 0), trimmed(q, 1)}; });
    forEachRow(evidence, QStringLiteral("SELECT CODE, DESCRIPT FROM CAD..DISPCOD1 ORDER BY CODE"),
               [&](const QSqlQuery& q) { data.offenseCodes << OffenseCode{trimmed(q, 0), trimmed(q, 1)}; });
    forEachRow(evidence, QStringLiteral("SELECT UniqueKey FROM CFG_AnalysisStatus ORDER BY Description"),
               [&](const QSqlQuery& q) { data.analysisStatusKeys << trimmed(q, 0); });
    forEachRow(evidence, QStringLiteral("SELECT UniqueKey FROM CFG_AnalysisType ORDER BY Description"),
               [&](const QSqlQuery& q) { data.analysisTypeKeys << trimmed(q, 0); });
    // Group 34 fills drugTypes and group 35 fills drugMeasurements, each in priority order and
    // then by description.
    forEachRow(evidence, QStringLiteral("SELECT GroupID, LongDescr FROM Cfg..CfgChoices WHERE GroupID IN (34, 35) ORDER BY Priority, LongDescr"),
               [&](const QSqlQuery& q) { (q.value(0).toInt() == 34 ? data.drugTypes : data.drugMeasurements) << trimmed(q, 1); });
    forEachRow(evidence, QStringLiteral("SELECT ECSOID, LNAME, FNAME, MNAME, TITLE, DOB, RACE, SEX FROM MNI..MNI ORDER BY ECSOID"),
               [&](const QSqlQuery& q) {
                   // A NULL DOB becomes an invalid QDate.
                   data.namedPersons << NamedPerson{trimmed(q, 0), trimmed(q, 1), trimmed(q, 2), trimmed(q, 3),
                                                    trimmed(q, 4), q.value(5).toDate(),  trimmed(q, 6), trimmed(q, 7)};
               });

    // Only six lists are required. Offense codes, analysis keys, drug lists and named persons may
    // be empty.
    QStringList missing;
    if (data.agencies.isEmpty())
        missing << QStringLiteral("agencies with a report-number prefix of one to four letters (Cfg CFGAGNCY)");
    if (data.userNames.isEmpty())
        missing << QStringLiteral("users (EmpMast USERS)");
    if (data.officers.isEmpty())
        missing << QStringLiteral("employees (EmpMast EMPMAST)");
    if (data.locations.isEmpty())
        missing << QStringLiteral("storage locations (EVP_LOC)");
    // Having events is not enough; at least one must put an item into custody.
    if (std::none_of(data.events.cbegin(), data.events.cend(), [](const Event& e) { return e.custody; }))
        missing << QStringLiteral("a custody event that puts an item into custody (EVP_EVT)");
    if (data.propertyTypes.isEmpty())
        missing << QStringLiteral("property types (Cfg CfgPropertyType)");
    // All gaps are reported at once, e.g. "no users (EmpMast USERS), property types (Cfg
    // CfgPropertyType)".
    if (!missing.isEmpty())
        throw Error(QStringLiteral("The suite has no %1; create a demo suite with 'ekadmin init-demo' or add them first.")
                        .arg(missing.join(QStringLiteral(", "))));
    return data;
}

} // namespace ek::tools
