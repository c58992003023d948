#pragma once

#include "evidence/CocEntry.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

namespace ek {
class WdSqlDatabase;
}

namespace ek::tools {

// What new items refer to, read from a suite: agencies, officers, users, locations, custody events
// and the configuration lists.
struct SuiteReferenceData
{
    struct Agency
    {
        QString abbrev;
        bool primary = false;
    };
    struct Officer
    {
        QString perNo;
        QString name;    // "LAST, FIRST MIDDLE"
        QString callNo;
        QString agency;
        QString unit;
    };
    struct Location
    {
        qint64 locNo = 0;
        QString description;
        bool dropOff = false;
    };
    using Event = CustodyEvent;
    struct PropertyType
    {
        QString key;
        QString description;
    };
    struct OffenseCode
    {
        QString code;
        QString description;
    };
    struct NamedPerson
    {
        QString mniNo;
        QString lastName;
        QString firstName;
        QString middleName;
        QString title;
        QDate birthDate;
        QString race;
        QString sex;
    };

    QVector<Agency> agencies;
    QVector<Officer> officers;
    QStringList userNames;
    QVector<Location> locations;
    QVector<Event> events;
    QVector<PropertyType> propertyTypes;
    QVector<OffenseCode> offenseCodes;
    QStringList analysisStatusKeys;
    QStringList analysisTypeKeys;
    QStringList drugTypes;
    QStringList drugMeasurements;
    QVector<NamedPerson> namedPersons;

    // Reads everything through a connection to the Evidence database (the others are reached by
    // their cross-database names). Raises ek::Error when the suite lacks what items need.
    static SuiteReferenceData load(WdSqlDatabase& evidence);
};

} // namespace ek::tools
