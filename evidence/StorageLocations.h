#pragma once

#include "evidence/BulkProgress.h"

#include <QString>
#include <QStringList>

namespace ek {

class DataSet;
class EvidenceModule;

// What moving a list of items to a storage location did; summary() is the message a window shows.
struct LocationUpdateResult
{
    int total = 0;   // rows of the list
    int changed = 0; // item rows the update wrote
    int locked = 0;  // items another workstation held: not moved
    int archived = 0;
    int gone = 0; // items deleted since the list was read
    QStringList lockedNumbers, archivedNumbers, goneNumbers;
    bool cancelled = false; // stopped by the user before the last row
    // "%d storage location(s) updated." with the rows changed, then, when there are any, the items
    // left where they were and why; lines end with CR LF.
    QString summary() const;
    // Adds what another part of the list did: the rows changed and the items left where they were.
    void addCounts(const LocationUpdateResult& part);
};

// Moves every item of `items` (fields EVPNO and, when it has one, UNIQUEKEY; rows read where they are,
// the current row not moved) to location `locNo`. Items are taken in batches, each under the record
// locks of all its items and in one transaction; items another workstation holds, archived items (an
// archived item has left the room) and items deleted meanwhile stay as they are and are listed in the
// result. A location number without an EVP_LOC row is refused with Error before anything changes.
// Progress is told after each item; answering false stops before the next one and keeps what was done.
// A failure rolls back the batch it happened in and gives back its locks; the batches before it stay,
// and the error's message tells how many locations were updated before it. The list is refreshed at
// the end, also on failure.
LocationUpdateResult updateStorageLocation(EvidenceModule& module, DataSet& items, qint64 locNo, const BulkProgress& progress = {});

} // namespace ek
