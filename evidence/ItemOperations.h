#pragma once

#include "evidence/BulkProgress.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace ek {

class DataSet;
class EvidenceModule;

namespace items {

// An item as re-read from the database while its record lock is held.
struct ItemState
{
    QString uniqueKey;
    QString evpNo;
    bool evidence = false;
    bool custody = false;
    bool archived = false;
    bool preventArchive = false;
};

// Takes the item's record lock (EVP_PRP row by UniqueKey) on the evidence connection for its
// lifetime; raises WdDbLockError (with the holder's message) when another workstation holds it.
class ItemLock
{
public:
    ItemLock(EvidenceModule& module, const QString& uniqueKey);
    ~ItemLock();
    ItemLock(const ItemLock&) = delete;
    ItemLock& operator=(const ItemLock&) = delete;

    std::optional<ItemState> state() const; // re-read now; nullopt when the row is gone
    const QString& uniqueKey() const { return m_uniqueKey; }
    EvidenceModule& module() const { return m_module; }

private:
    EvidenceModule& m_module;
    QString m_uniqueKey;
    bool m_held = false;
};

// What a user is told when an item is gone (deleted on another workstation meanwhile).
QString noLongerAvailableText();

enum class ArchiveCheck { Ok, PreventArchive, InCustody };
// An item marked "prevent archive" is refused before one still in custody.
ArchiveCheck checkArchive(const ItemState& item);
// The error text of a refusal (empty for Ok).
QString archiveRefusalText(ArchiveCheck check, const QString& evpNo);
// Writes the flag of the locked item; raises Error when the row is gone.
void setArchived(EvidenceModule& module, const ItemLock& lock, bool archived);

// An item with any of these would leave them pointing at nothing.
enum class DeleteCheck { Ok, HasCustody, HasPersons, HasImages, HasAnalysisTasks };
// Custody entries, then persons, then images, then analysis tasks, counted now; raises Error when
// the row is gone.
DeleteCheck checkDelete(EvidenceModule& module, const ItemLock& lock);
// The information text of a refusal (empty for Ok).
QString deleteRefusalText(DeleteCheck check);
// One transaction: the offense property entries lose their link, the item row goes; or nothing
// changes. The checks run again inside it, so a refusal raises Error with its text.
void deleteItem(EvidenceModule& module, const ItemLock& lock);

struct ArchiveAllResult
{
    int archived = 0, alreadyArchived = 0, prevented = 0, custody = 0, locked = 0, done = 0, total = 0;
    QStringList preventedNumbers, custodyNumbers, lockedNumbers;
    bool cancelled = false;
    // Items of the list that no longer exist (deleted elsewhere since the search).
    int gone = 0;
    QStringList goneNumbers;
    // Lines end with CR LF; lines for locked and vanished items and for a cancel when there are any.
    QString summary() const;
};
// Walks `list` (fields EVPNO and, when it has one, UNIQUEKEY) from the first row without moving its
// current row; each item decided on its re-read row under its lock. Items locked elsewhere are
// counted and left alone. Refreshes the list at the end, also on failure; the caller shows summary().
ArchiveAllResult archiveAll(EvidenceModule& module, DataSet& list, const BulkProgress& progress = {});

} // namespace items
} // namespace ek
