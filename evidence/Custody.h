#pragma once

#include "db/AuditTrail.h"
#include "evidence/BulkProgress.h"
#include "evidence/CocEntry.h"
#include "evidence/EvidenceRows.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace ek {

class DataSet;
class EvidenceModule;
class WdSqlDatabase;

// What a bulk custody entry did; bulkCocSummary() is the message a window shows for it.
struct BulkCocResult
{
    int added = 0;
    int prevented = 0;
    int alreadyArchived = 0;
    QString preventedList; // property numbers, each followed by a line break
    int done = 0;          // items of the dataset dealt with, of total
    int total = 0;
    bool cancelled = false; // stopped by the user before the last item
    int locked = 0;         // items another workstation held: they got nothing
    QString lockedList;     // their property numbers, each followed by a line break
};
QString bulkCocSummary(const BulkCocResult& result, bool archiveEntry);

// The chain of custody of property items: custody entries and the CUSTODY and ARCHIVE flags they
// drive. Every write of an entry takes the item's record lock first, decides on the item's flags as
// read under that lock, and writes the entry and the flags in one transaction, so that no entry is
// ever left without its flags, and two workstations never interleave on one item. There is no way
// to write an entry, or an item's flags, on their own.
class Custody
{
public:
    explicit Custody(EvidenceModule& module);
    ~Custody();

    // The event of that name (letter case ignored); none for an empty or unknown name.
    std::optional<CustodyEvent> findEvent(const QString& name) const;

    // The entry of the bulk dialog with the flags of the chosen event, not archiving. When the event
    // offers archiving (see offersArchive), the window asks the user; agreeing sets coc.archive.
    struct BulkEntry
    {
        CocEntry coc;
        bool archiveOffered = false;
    };
    BulkEntry makeBulkEntry(const QDate& date, const QTime& time, const QString& event, const QString& location,
                            bool sealed, bool sealBroken, bool resealed) const;

    // Raises Error naming the first field that is too long for its column.
    static void checkEntryWidths(const CocEntry& coc);

    // Adds the entry to every item of the dataset (fields EVPNO, ARCHIVE, PreventArchive) under the
    // archive rules and refreshes the dataset, also when an item fails; a failure stops at that item.
    // An item's flags change only when the entry names an existing event and is the item's newest entry.
    // Items another workstation holds get nothing and are listed in the result; the others go on.
    // Progress is told after each item; answering false stops before the next one, keeps what was
    // done and tells in the result how far it got.
    BulkCocResult bulkAddCoc(DataSet& propertySet, const CocEntry& coc, const BulkProgress& progress = {});

private:
    enum class Outcome { Added, Prevented, AlreadyArchived };
    class Writer;
    struct LockedItem
    {
        QString evpNo;
        QString key;
    };
    Writer& writer();
    // The item's key, read by its number; raises Error for an unknown item.
    QString keyOfItem(const QString& evpNo);
    // The entry and the flags of one locked item, inside the caller's transaction.
    Outcome writeEntry(const LockedItem& item, const CocEntry& coc, const std::optional<CustodyEvent>& event);
    // An item's flags as read under its lock, and whether an entry newer than the one being added exists.
    struct ItemState
    {
        bool archived = false;
        bool preventArchive = false;
        bool newerEntryExists = false;
        // What the seals of an entry added after the newest one are made of (evidence/CustodyChain.h).
        bool custody = false;
        QVariant head;
        bool hasEntries = false;
        bool sameOrNewerExists = false; // an entry at or after the new one's time
        QString key;                    // the item's key and number as stored
        QString evpNo;
    };
    // Binds an entry's values but its key, its item's number and its seal to the insert of a single entry.
    void bindEntry(const evidencerows::CustodyEntryRow& row);
    // What a batch writes for all its items at once where statements are round trips: the entries
    // with their seals, and the items' flags with their heads.
    struct SetWrites
    {
        bool entriesTogether = false;
        QStringList entryKeys, entryItems, entrySeals;
        QStringList headKeys, custody, archive, heads;
        // Where entries go one by one, what the audit trail records of them and their items, written
        // with the batch (schema::QuietAuditTriggers).
        QStringList trailEntries;
        QVector<schema::AuditedUpdate> trailItems;
    };
    // The entry of an item without an entry at or after its time, sealed after the newest entry its
    // head names, and the item's flags with its head: written at once where entries do not go
    // together (their trail rows added to `later`), else added to `later` themselves.
    Outcome writeEntry(const LockedItem& item, const ItemState& state, const QByteArray& newestDigest, const CocEntry& coc,
                       const std::optional<CustodyEvent>& event, const evidencerows::CustodyEntryRow& row, SetWrites& later);
    // Writes locked items in one transaction; when one fails, those before it are written one by one
    // (up to the first that fails again) and the failure goes on up.
    void writeLockedItems(const std::vector<LockedItem>& items, const CocEntry& coc,
                          const std::optional<CustodyEvent>& event, BulkCocResult& result);

    EvidenceModule& m_module;
    std::unique_ptr<Writer> m_writer;
};

} // namespace ek
