#pragma once

#include <QDate>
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

} // namespace ek
