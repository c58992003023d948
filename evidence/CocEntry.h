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

// A custody event's flags, looked up by its name.
struct CustodyEvent
{
    QString name;
    bool custody = false;
    bool archive = false;
};

// Only an event that archives without keeping custody archives an item, and only when the user agrees.
inline bool offersArchive(const CustodyEvent& event)
{
    return event.archive && !event.custody;
}

// The item flags an entry of the event sets: custody as the event says; archived when the event
// offers archiving and the user agreed to it.
inline void takeEventFlags(CocEntry& coc, const CustodyEvent& event, bool archiveAgreed)
{
    coc.custody = event.custody;
    coc.archive = archiveAgreed && offersArchive(event);
}

struct ItemFlags
{
    bool custody = false;
    bool archive = false;
};

// The flags an item takes from an entry that is its newest: an item marked "prevent archive" keeps
// its custody entry but is never archived by it.
inline ItemFlags itemFlagsFrom(const CocEntry& coc, bool preventArchive)
{
    return {coc.custody, coc.archive && !preventArchive};
}

// How an entry stores its date and its time of day: two date-times, the time on the base date of the
// suite's time values.
inline QDateTime cocStoredDate(const QDate& date)
{
    return QDateTime(date, QTime(0, 0));
}

// The base date of the suite's time values.
inline QDate cocTimeBaseDate()
{
    return QDate(1899, 12, 30);
}

inline QDateTime cocStoredTime(const QTime& time)
{
    return QDateTime(cocTimeBaseDate(), time);
}

} // namespace ek
