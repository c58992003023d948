/*
 * Keeps the hash chain that links an item's custody entries (EVP_COC) to a head seal on the item
 * (EVP_PRP.CHAINHEAD): each entry's seal holds the tag of the previous entry's digest and a digest
 * of its own values over that one, and the head seals the item's fields over the newest digest. A
 * change is meant to go through these steps in order: a HeadsBefore is taken before the write, and
 * deletedEntryDigest is read before an entry is deleted. Both then feed resealItem or resealHeads
 * after the write. verifyItem walks one item's stored chain, and sealAppended seals a single new
 * entry without rereading the chain.
 */
#include "evidence/CustodyChain.h"

#include "db/RowReader.h"
#include "db/SqlDialect.h"
#include "db/WdSqlDatabase.h"

#include <vector>

namespace ek::custodychain {

using namespace custodyseals;

namespace {

// One item's row and its entries, in the order itemChainStatement() returns them.
struct ItemChain
{
    QList<QVariant> item; // item fields and head; empty when the item is gone
    std::vector<QList<QVariant>> entries;
};

// The first row gives the item's fields and head. Only rows whose entry key is not null add an
// entry, so an item with no entries still yields its item part. The row is cleared on each pass
// because appendRow adds to it.
ItemChain readItemChain(WdSqlDatabase& db, const QString& itemKey)
{
    db.ensureOpen();
    ItemChain chain;
    const std::unique_ptr<RowReader> rows = db.openPreparedRows(itemChainStatement(), {itemKey});
    QList<QVariant> row;
    while (rows->appendRow(row)) {
        if (chain.item.isEmpty())
            chain.item = row.mid(0, rowEntryAt);
        if (!row[rowEntryAt + int(EntryField::UniqueKey)].isNull())
            chain.entries.push_back(row.mid(rowEntryAt));
        row.clear();
    }
    return chain;
}

// The entry's columns within an entries' row of readItemChain(), and its seal after them.
constexpr int entrySealAt = int(EntryField::Count);

// An empty previous digest never fits, so an empty deleted digest from deletedEntryDigest accepts
// no entry.
bool sealFits(const QVariant& stored, const QByteArray& previous, const QVariant* entryValues)
{
    const std::optional<Seal> seal = parseSeal(stored);
    return seal && !previous.isEmpty() && seal->previousTag == tagOf(previous)
           && seal->digest == entryDigest(previous, entryValues);
}

// The newest seal column comes after the item fields and CHAINHEAD, so readHeads finds it at
// ItemField::Count + 1.
QString headsStatement(const SqlDialect& dialect)
{
    return QStringLiteral("SELECT P.EVPNO, P.UNIQUEKEY, P.CUSTODY, P.ARCHIVE, P.CHAINHEAD, ") + newestSealColumn()
           + QStringLiteral(" FROM Evidence..EVP_PRP P WHERE ") + dialect.inTextList(QStringLiteral("P.UNIQUEKEY"));
}

// Each row of headsStatement() with the digest of its newest entry as stored.
template<typename Visit>
void readHeads(WdSqlDatabase& db, const QStringList& itemKeys, Visit visit)
{
    db.ensureOpen();
    const std::unique_ptr<RowReader> rows = db.openRows(headsStatement(db.dialect()), {db.dialect().textList(itemKeys)});
    QList<QVariant> row;
    while (rows->appendRow(row)) {
        const QVariant& newest = row[int(ItemField::Count) + 1];
        // A null column means the item has no entries at all. An entry without a seal gives ''
        // through the COALESCE in newestSealColumn, so it still counts as an entry.
        const bool hasEntries = !newest.isNull();
        visit(row, hasEntries ? storedDigest(newest) : chainStart(), hasEntries);
        row.clear();
    }
}

QString stateKey(const QString& itemKey)
{
    // Trimmed and upper-cased, so keys differing only in spaces or letter case map to one state.
    return itemKey.trimmed().toUpper();
}

} // namespace

HeadsBefore::HeadsBefore(WdSqlDatabase& db, const QStringList& itemKeys)
{
    if (itemKeys.isEmpty())
        return;
    readHeads(db, itemKeys, [&](const QList<QVariant>& row, const QByteArray& newest, bool hasEntries) {
        m_states.insert(stateKey(row[int(ItemField::UniqueKey)].toString()),
                        headStateBefore(row[rowHeadAt], newest, hasEntries, row.constData()));
    });
}

HeadState HeadsBefore::of(const QString& itemKey) const
{
    // An item not read when the HeadsBefore was taken is treated as fitting.
    return m_states.value(stateKey(itemKey), HeadState::Fits);
}

void resealItem(WdSqlDatabase& db, const QString& itemKey, const HeadsBefore& before, const ItemChange& change)
{
    const ItemChain chain = readItemChain(db, itemKey);
    if (chain.item.isEmpty())
        return;
    SealWrites writes(db);
    // storedPrevious skips new entries, so an old entry is checked against the old entry before
    // it, as it was sealed before the change.
    QByteArray storedPrevious = chainStart(); // the previous old entry's digest as stored
    QByteArray previous = chainStart();       // the previous entry's digest as sealed now
    bool trusted = true;
    for (const QList<QVariant>& entry : chain.entries) {
        const QVariant* values = entry.constData();
        const QVariant& stored = entry[entrySealAt];
        const QString key = values[int(EntryField::UniqueKey)].toString().trimmed();
        const bool isNew = change.newEntryKeys.contains(key, Qt::CaseInsensitive);
        if (trusted && !isNew)
            trusted = sealFits(stored, storedPrevious, values) || sealFits(stored, change.deletedDigest, values);
        if (trusted) {
            const QByteArray digest = entryDigest(previous, values);
            const QString seal = sealText(tagOf(previous), digest);
            if (seal != stored.toString())
                writes.addEntry(values[int(EntryField::UniqueKey)].toString(), seal);
            previous = digest;
        } else {
            // Untrusted entries keep their stored seals, and the chain continues from the stored
            // digest instead of being resealed over.
            previous = storedDigest(stored);
        }
        if (!isNew)
            storedPrevious = storedDigest(stored);
    }
    const QVariant& storedHead = chain.item[rowHeadAt];
    const QString head = headSeal(previous, chain.item.constData(), before.of(itemKey), storedHead);
    if (head != storedHead.toString())
        writes.addHead(chain.item[int(ItemField::UniqueKey)].toString(), head);
    // Only seals that differ from the stored text were queued, so an unchanged chain writes
    // nothing.
    writes.flush();
}

QByteArray deletedEntryDigest(WdSqlDatabase& db, const QString& entryKey)
{
    db.ensureOpen();
    const std::unique_ptr<RowReader> rows =
        db.openRows(QStringLiteral("SELECT CHAINLINK FROM Evidence..EVP_COC WHERE UNIQUEKEY = ?"), {entryKey});
    QList<QVariant> row;
    // No such entry gives an empty digest. This must be read before the entry is deleted.
    if (!rows->appendRow(row))
        return {};
    rows->readToEnd();
    const std::optional<Seal> seal = parseSeal(row[0]);
    return seal ? seal->digest : QByteArray();
}

QString newestSealColumn()
{
    // Ties on DATE and TIME are broken by UNIQUEKEY, so the same entry counts as newest each time.
    return QStringLiteral("(SELECT COALESCE(C.CHAINLINK, '') FROM Evidence..EVP_COC C WHERE C.EVPNO = P.EVPNO "
                          "ORDER BY C.DATE DESC, C.TIME DESC, C.UNIQUEKEY DESC LIMIT 1)");
}

void resealHeads(WdSqlDatabase& db, const QStringList& itemKeys, const HeadsBefore& before)
{
    if (itemKeys.isEmpty())
        return;
    SealWrites writes(db);
    readHeads(db, itemKeys, [&](const QList<QVariant>& row, const QByteArray& newest, bool) {
        const QVariant& storedHead = row[rowHeadAt];
        const QString key = row[int(ItemField::UniqueKey)].toString();
        const QString head = headSeal(newest, row.constData(), before.of(key), storedHead);
        if (head != storedHead.toString())
            writes.addHead(key, head);
    });
    writes.flush();
}

std::optional<QByteArray> newestFromHead(const QVariant& storedHead, bool hasEntries, const QVariant* itemValues)
{
    const std::optional<Seal> head = parseHead(storedHead);
    if (!head)
        return headStateBefore(storedHead, chainStart(), hasEntries, itemValues) == HeadState::Fits
                   ? std::optional<QByteArray>(chainStart())
                   : std::nullopt;
    // A head of an item without entries must name the chain start.
    if (!hasEntries && head->previousTag != chainStart())
        return std::nullopt;
    if (head->digest != headDigest(head->previousTag, itemValues))
        return std::nullopt;
    return head->previousTag;
}

Appended sealAppended(const QByteArray& newestDigest, const QVariant* entryValues, const QVariant* newItemValues)
{
    const QByteArray digest = entryDigest(newestDigest, entryValues);
    // The head is sealed over the new entry's digest and the item's new values, as fitting, with
    // no stored head.
    return Appended{sealText(tagOf(newestDigest), digest), headSeal(digest, newItemValues, HeadState::Fits, {})};
}

std::optional<BrokenLink> verifyItem(WdSqlDatabase& db, const QString& itemKey)
{
    const ItemChain chain = readItemChain(db, itemKey);
    // An item that no longer exists reports no broken link.
    if (chain.item.isEmpty())
        return std::nullopt;
    ChainWalk walk;
    for (const QList<QVariant>& entry : chain.entries)
        walk.addEntry(entry.constData(), entry[entrySealAt]);
    return walk.finish(chain.item.constData(), chain.item[rowHeadAt]);
}

RoomCheck verifyRoom(WdSqlDatabase& db, const RoomProgress& progress)
{
    return checkRoom(db, progress);
}

QString alteredWarning()
{
    return QStringLiteral("Custody record altered outside the program \u2014 see the audit trail");
}

} // namespace custodychain
