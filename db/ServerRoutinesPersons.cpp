// Routines without tables of their own: names, the juvenile test and unique ids.
#include "db/ServerRoutines.h"

#include "db/RoutineSupport.h"
#include "db/UniqueKey.h"
#include "db/WdSqlDatabase.h"

#include <QStringList>

namespace ek::routines {

namespace {

// Trims each part and drops the blank ones, so a missing name part leaves no double or trailing
// space.
QString joinNonEmpty(const QStringList& parts)
{
    QStringList kept;
    for (const QString& part : parts)
        if (!part.trimmed().isEmpty())
            kept << part.trimmed();
    return kept.join(QLatin1Char(' '));
}

// Whole years from birth to a date: the anniversary counts from its own day on; a date before the
// birth gives 0.
int ageOn(const QDate& birth, const QDate& date)
{
    if (date < birth)
        return 0;
    int years = date.year() - birth.year();
    // Month and day are compared as one number. Born on the 15th of March and asked on the 14th of
    // March gives 314 < 315, so one year less. Someone born on the 29th of February counts the new
    // year on the 1st of March in other years.
    if (date.month() * 100 + date.day() < birth.month() * 100 + birth.day())
        --years;
    return years;
}

int ageOfMajorityFor(WdSqlDatabase& db, const QString& rule)
{
    const QVariant stored =
        db.scalar(QStringLiteral("SELECT VariableValue FROM Cfg..SHAREDINI "
                                 "WHERE VariableGroup = 'JuvenileAges' AND VariableId = :Rule"),
                  {{QStringLiteral("Rule"), rule}});
    bool ok = false;
    const int age = stored.toString().trimmed().toInt(&ok);
    // A missing, non-numeric or non-positive stored age falls back to the age of majority in the
    // routine settings.
    return ok && age > 0 ? age : routineSettings().ageOfMajority;
}

} // namespace

QString makeFullName(const QString& first, const QString& middle, const QString& last, const QString& title)
{
    // Last name and title form the surname, and first and middle name form the given names. With
    // both sides present the result reads "Smith Jr, Ann"; with only one side it is just that
    // side, with no comma.
    const QString surname = joinNonEmpty({last, title});
    const QString given = joinNonEmpty({first, middle});
    if (surname.isEmpty() || given.isEmpty())
        return surname + given;
    return surname + QStringLiteral(", ") + given;
}

bool isJuvenile(const QDate& birthDate, const QDate& referenceDate1, const QDate& referenceDate2,
                int ageOfMajority)
{
    if (!birthDate.isValid())
        return false;
    QDate reference;
    // The earlier of the two valid reference dates decides; with neither valid, the settings
    // clock's current date is used.
    for (const QDate& d : {referenceDate1, referenceDate2})
        if (d.isValid() && (!reference.isValid() || d < reference))
            reference = d;
    if (!reference.isValid())
        reference = routineSettings().clock().date();
    return ageOn(birthDate, reference) < ageOfMajority;
}

bool isJuvenile2(WdSqlDatabase& db, const QVariant& birthDate, const QVariant& referenceDate1,
                 const QVariant& referenceDate2, const QString& ruleName)
{
    const QDate birth = detail::dateValue(birthDate);
    if (!birth.isValid())
        return false;
    // A blank rule name reads the ages stored under General.
    const QString rule = ruleName.trimmed().isEmpty() ? QStringLiteral("General") : ruleName.trimmed();
    return isJuvenile(birth, detail::dateValue(referenceDate1), detail::dateValue(referenceDate2),
                      ageOfMajorityFor(db, rule));
}

QString getUniqueId(const QString& guid)
{
    const QString key = uniqueKeyFromGuid(guid);
    return key.isEmpty() ? newUniqueKey() : key;
}

} // namespace ek::routines
