#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

namespace ek {

class WdSqlDatabase;

// The seals that make an item's chain of custody tamper-evident. Each custody entry carries a seal
// that chains it to the item's previous entry, in the order (DATE, TIME, UNIQUEKEY); the item
// carries a head that seals its newest entry together with its custody and archive flags. A row
// edited, deleted or inserted outside the program no longer fits the seals around it.
//
// A digest is BLAKE2b (32 bytes) over the previous digest and a canonical encoding of the row; a
// seal is stored as hex text: the first 8 bytes of the digest it was chained to, then its own
// digest. The first part tells a missing predecessor from an edited row. An item's head holds the
// whole digest of its newest entry, so that a writer adds an entry after it from the head alone.
//
// These are the rules shared by every writer of entries and flags (evidence/CustodyChain.h), by
// the upgrade step that seals the entries that exist, and by the verification of a room.
namespace custodyseals {

inline constexpr int digestSize = 32;
inline constexpr int tagSize = 8;

// The columns a seal covers, in the encoding's order, as the tables name them.
enum class EntryField { EvpNo, UniqueKey, Date, Time, Person, Event, Location, Sealed, SealBroke, Resealed, Count };
const QStringList& entryFields();
enum class ItemField { EvpNo, UniqueKey, Custody, Archive, Count };
const QStringList& itemFields();
// The seal's columns: EVP_COC.CHAINLINK and EVP_PRP.CHAINHEAD.
QString linkColumn();
QString headColumn();

// The same bytes for the same stored row on both engines: every field length-prefixed, text as
// UTF-8, a missing value as empty text (the drivers write an empty text as either), date-times as
// "yyyy-MM-ddTHH:mm:ss.zzz" however the engine hands them out, numbers in decimal.
QByteArray entryEncoding(const QVariant* values); // EntryField::Count values
QByteArray itemEncoding(const QVariant* values);  // ItemField::Count values
// A date-time value as the encoding writes it.
QString canonicalDateTime(const QVariant& value);

// The digest a chain starts from (all zero).
const QByteArray& chainStart();
QByteArray entryDigest(const QByteArray& previous, const QVariant* entryValues);
QByteArray headDigest(const QByteArray& newestEntry, const QVariant* itemValues);

struct Seal
{
    QByteArray previousTag; // the digest it was chained to: its first tagSize bytes, or all of it for a head
    QByteArray digest;
};
QString sealText(const QByteArray& previousTag, const QByteArray& digest);
QString sealText(const Seal& seal);
QByteArray tagOf(const QByteArray& digest);
// nullopt for a missing or malformed seal: an entry's, or with parseHead() an item's head.
std::optional<Seal> parseSeal(const QVariant& stored, int previousBytes = tagSize);
std::optional<Seal> parseHead(const QVariant& stored);

enum class Problem { EntryEdited, EntryMissingBefore, EntryInserted, ItemFlagsChanged };
// "entry edited", "entry missing before", "entry inserted", "item flags changed"
QString problemText(Problem problem);

// The first link of an item's chain that does not hold.
struct BrokenLink
{
    QString evpNo;
    QString itemKey;
    QString entryKey; // empty: the item's head
    QString date;     // the entry's, canonical; empty for the head
    QString time;
    Problem problem = Problem::EntryEdited;
};

// How an item's stored head judged the item just before the program changes it: the newest
// entry's digest as stored and the item's flags as read under its lock. A head never written fits
// an item without entries whose flags are clear (the new-record routine makes such items).
enum class HeadState { Fits, EndMissing, FlagsChanged };
HeadState headStateBefore(const QVariant& storedHead, const QByteArray& newestDigest, bool hasEntries, const QVariant* itemValues);
// The head of an item whose chain ends in `newestDigest`. A head that did not fit before stays
// broken the same way, so that the program's later writes never seal a change made outside it.
QString headSeal(const QByteArray& newestDigest, const QVariant* itemValues, HeadState before, const QVariant& storedHead);
// The digest a stored seal carries; an unreadable seal gives a digest nothing was chained to.
QByteArray storedDigest(const QVariant& storedSeal);

// The columns of a row of the chain statements: item fields, head, entry fields, seal.
inline constexpr int rowItemAt = 0;
inline constexpr int rowHeadAt = int(ItemField::Count);
inline constexpr int rowEntryAt = rowHeadAt + 1;
inline constexpr int rowLinkAt = rowEntryAt + int(EntryField::Count);
// One item's row by UNIQUEKEY with its entries in chain order (suite SQL, one parameter).
QString itemChainStatement();

// Walks one item's entries in chain order and then its head, finding the first link that does not
// hold. Entries before it are trusted; so is its own previous digest.
class ChainWalk
{
public:
    void addEntry(const QVariant* entryValues, const QVariant& storedSeal);
    // The item's verdict; the walk is then ready for the next item.
    std::optional<BrokenLink> finish(const QVariant* itemValues, const QVariant& storedHead);
    // The digest of the newest entry as stored (chainStart() for none).
    const QByteArray& newestDigest() const { return m_previous; }

private:
    QByteArray m_previous = chainStart();
    bool m_hasEntries = false;
    std::optional<BrokenLink> m_broken;
};

// Reads a whole room in one ordered pass (every item with its entries), checking every chain.
// `progress` is told the items read so far now and then; the broken items come as found.
struct RoomCheck
{
    qint64 items = 0;
    qint64 entries = 0;
    QList<BrokenLink> broken;
};
using RoomProgress = std::function<void(qint64 itemsRead)>;
// Runs on the evidence database of the connection. From a server the rows are read `rowsPerRead`
// at a time. Raises DbError.
RoomCheck checkRoom(WdSqlDatabase& db, const RoomProgress& progress = {}, int rowsPerRead = 20000);
// The statement checkRoom() reads (suite SQL): item fields, head, entry fields, seal.
QString roomStatement();

// Seals to write, gathered and then written with as few statements as the engine needs, in the
// caller's transaction: one per table where every statement is a round trip, else one prepared
// statement run per row.
class SealWrites
{
public:
    explicit SealWrites(WdSqlDatabase& db);
    void addEntry(const QString& entryKey, const QString& seal);
    void addHead(const QString& itemKey, const QString& seal);
    // Raises DbError.
    void flush();

private:
    void write(const QString& table, const QString& column, const QStringList& keys, const QStringList& seals);

    WdSqlDatabase& m_db;
    QStringList m_entryKeys, m_entrySeals, m_itemKeys, m_itemSeals;
};

// Seals every entry and item of the room that has none yet, chaining each item's entries in their
// order, in the caller's transaction; an item already sealed is left as it is. Items are read and
// written in batches; `progress` is told the items done. Returns the items sealed. Raises DbError.
qint64 sealUnsealedItems(WdSqlDatabase& db, const RoomProgress& progress = {});

} // namespace custodyseals
} // namespace ek
