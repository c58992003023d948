#pragma once

#include "db/CustodySeals.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace ek {

class WdSqlDatabase;

// The hash chain of an item's custody (db/CustodySeals.h) as the program's writers keep it: every
// write of an entry or of an item's custody or archive flags seals it inside the writer's own
// transaction, while the item's record lock is held, so that two workstations never fork a chain.
// A row changed outside the program is never sealed again: the chain is made anew only up to the
// first link that no longer holds, and the break stays where verify finds it.
namespace custodychain {

using custodyseals::BrokenLink;
using custodyseals::RoomCheck;

// What the program has just changed on one item, inside the transaction that reseals it.
struct ItemChange
{
    QStringList newEntryKeys;  // entries it wrote
    QByteArray deletedDigest;  // the digest of the entry it deleted (deletedEntryDigest()), or empty
};

// How the heads of items judged them just before the program changes them (flags or entries): read
// in the writer's transaction, under the items' locks, before its first write. Raises DbError.
class HeadsBefore
{
public:
    HeadsBefore(WdSqlDatabase& db, const QStringList& itemKeys);
    custodyseals::HeadState of(const QString& itemKey) const;

private:
    QHash<QString, custodyseals::HeadState> m_states;
};

// Seals one item's chain after the program changed its entries or flags (the item by UNIQUEKEY),
// in the caller's transaction. Raises DbError.
void resealItem(WdSqlDatabase& db, const QString& itemKey, const HeadsBefore& before, const ItemChange& change = {});
// The digest of an entry's stored seal, read before the program deletes it.
QByteArray deletedEntryDigest(WdSqlDatabase& db, const QString& entryKey);
// The heads of many items after the program set their flags (their entries unchanged), in the
// caller's transaction: one read and the writes for all.
void resealHeads(WdSqlDatabase& db, const QStringList& itemKeys, const HeadsBefore& before);

// The digest of the newest entry that an item's head was made for, from what the writer read of the
// item under its lock (the head, whether it has entries, its fields): so an entry is added after it
// without reading the entries. None when the head does not fit the item: the writer then reseals
// the item with resealItem(), which keeps whatever was changed outside the program visible.
std::optional<QByteArray> newestFromHead(const QVariant& storedHead, bool hasEntries, const QVariant* itemValues);
// The seals of an entry added after the newest one (newestFromHead()), and of the item's new head.
struct Appended
{
    QString entrySeal;
    QString head;
};
Appended sealAppended(const QByteArray& newestDigest, const QVariant* entryValues, const QVariant* newItemValues);
// The newest entry's seal of the item P, for a statement over the item table as P.
QString newestSealColumn();

// The first broken link of one item's chain (by UNIQUEKEY); none when intact or the item is gone.
std::optional<BrokenLink> verifyItem(WdSqlDatabase& db, const QString& itemKey);
// Every item of the room, in one ordered pass.
RoomCheck verifyRoom(WdSqlDatabase& db, const custodyseals::RoomProgress& progress = {});

// What the record view shows over an item whose chain is broken.
QString alteredWarning();

} // namespace custodychain
} // namespace ek
