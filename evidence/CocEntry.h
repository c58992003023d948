#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace ek {

// One custody entry as it passes from the entry dialog to the evidence module. `custody` and
// `archive` are the item flags the entry sets.
struct CocEntry
{
    QDate date;
    QTime time;
    QString person;
    QString event;
    QString location;
    bool sealed = false;
    bool sealBroken = false;
    bool resealed = false;
    bool custody = false;
    bool archive = false;
};

// How an entry stores its date and its time of day: two date-times, the time on the base date of the
// suite's time values.
inline QDateTime cocStoredDate(const QDate& date)
{
    return QDateTime(date, QTime(0, 0));
}

inline QDateTime cocStoredTime(const QTime& time)
{
    return QDateTime(QDate(1899, 12, 30), time);
}

} // namespace ek
