#pragma once

#include "db/Error.h"
#include "evidence/BulkProgress.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>

namespace ek {

class EvidenceModule;
class WdMSQuery;
struct BulkCocResult;
struct CocEntry;
struct LocationUpdateResult;

// The items collected in the batch-scan window, in the order they were scanned, and what a scanned
// code does to them. Items are looked up with the main list's agency condition, so a user collects
// only the items the main list would show. The moves and custody entries re-read the listed items
// by their keys when they run, under the items' record locks, so they work on the items as they are
// then, not as they were when scanned. Nothing here asks or shows anything: scan() says what
// happened, and the window asks before a move.
class BatchScan
{
public:
    explicit BatchScan(EvidenceModule& module);
    ~BatchScan();
    BatchScan(const BatchScan&) = delete;
    BatchScan& operator=(const BatchScan&) = delete;

    struct Item
    {
        QString evpNo;
        QString article;
        QString description;
        QString location;
        QString key;
    };
    const QVector<Item>& items() const { return m_items; }
    bool isEmpty() const { return m_items.isEmpty(); }
    void clear() { m_items.clear(); }
    void remove(int row);

    // The instruction line for the list as it is now.
    QString instruction() const;

    struct Outcome
    {
        enum class Kind
        {
            ItemAdded,          // the item joined the list
            ItemAlreadyListed,  // nothing changed
            ItemNotFound,       // message says so
            LocationCollected,  // the items stored there joined the empty list (`added` of them)
            MoveOffered,        // a known location scanned over a list: `question` asks about the move
            UnknownLocation,    // message says so
            Refused,            // the code can name nothing: message says why
        };
        Kind kind = Kind::Refused;
        QString message;
        QString question;
        qint64 locNo = -1;
        int added = 0;
    };
    // Handles one scanned or typed code: a location barcode ("LOCNO" and ten digits, in any letter
    // case) or a property number. Raises DbError.
    Outcome scan(const QString& code);

    // A move or custody entry that failed part-way: what it did is kept, those items have left the
    // list, and the items still listed were not changed. The message says so after the error's own.
    class PartlyDone : public Error
    {
    public:
        PartlyDone(const QString& error, int done, int untouched);
        int done() const { return m_done; }
        int untouched() const { return m_untouched; }

    private:
        int m_done;
        int m_untouched;
    };

    // Moves the listed items to the location. The items moved, archived (not moved) or gone leave
    // the list; those locked elsewhere, and on a cancel the ones not reached, stay. Raises PartlyDone.
    LocationUpdateResult moveTo(qint64 locNo, const BulkProgress& progress = {});
    // Gives the listed items the custody entry, with the same rules for what stays listed. Raises
    // PartlyDone.
    BulkCocResult addCustodyEntry(const CocEntry& coc, const BulkProgress& progress = {});

    // Items per transaction of a move or custody entry.
    static constexpr int chunkSize = 500;

private:
    struct Collected
    {
        int found = 0;
        int added = 0;
    };
    struct ChunkHooks
    {
        std::function<void(int first, int count)> beforeChunk;
        // The keys of a failed or cancelled chunk's items that were done all the same.
        std::function<QSet<QString>(int first, int count)> doneInChunk;
    };

    // Listed items [first, first + count) as a dataset of the item table, read by their keys.
    WdMSQuery& openSelection(int first, int count);
    // Runs the scanned-item statement with the condition and appends its rows that are not listed.
    Collected collect(const QString& condition, const QString& param, const QVariant& value);
    template <typename Result, typename Operation>
    Result inChunks(const BulkProgress& progress, const ChunkHooks& hooks, Operation operation,
                    void (*add)(Result&, const Result&), QStringList (*lockedElsewhere)(const Result&));
    QHash<QString, int> matchingEntries(const CocEntry& coc, int first, int count);

    EvidenceModule& m_module;
    QVector<Item> m_items;
    std::unique_ptr<WdMSQuery> m_selection;
};

} // namespace ek
