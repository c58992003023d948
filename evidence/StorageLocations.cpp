#include "evidence/StorageLocations.h"

#include "db/DataSet.h"
#include "db/Error.h"
#include "db/RecordLocks.h"
#include "db/RowReader.h"
#include "db/SqlDialect.h"
#include "db/WdSqlDatabase.h"
#include "evidence/EvidenceModule.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <algorithm>
#include <vector>

namespace ek {

namespace {

const QString itemTable = QStringLiteral("EVP_PRP");
const QString crlf = QStringLiteral("\r\n");

// Items are locked, read and written in batches, each in one transaction: a statement per item
// would cost a round trip per item on a server, and a commit per item more than the writes.
constexpr int batchSize = 2000;

void appendNumbers(QString& text, int count, const QString& line, const QStringList& numbers)
{
    if (count <= 0)
        return;
    text += crlf + crlf + QString::number(count) + line + crlf + crlf;
    for (const QString& n : numbers)
        text += n + crlf;
}

struct ListItem
{
    QString evpNo;
    QString key;
};

class LocationMove
{
public:
    LocationMove(EvidenceModule& module, DataSet& items, qint64 locNo, const BulkProgress& progress)
        : m_db(module.dbEvidence()), m_items(items), m_progress(progress), m_locNo(locNo),
          // Items name their location by its number as decimal text.
          m_locText(QString::number(locNo))
    {
    }

    LocationUpdateResult run()
    {
        int done = 0;
        refuseUnknownLocation();
        const int evpNoField = m_items.fieldIndexOrThrow(QStringLiteral("EVPNO"));
        const int keyField = m_items.fieldIndex(QStringLiteral("UNIQUEKEY"));
        m_result.total = m_items.recordCount();
        for (int start = 0; start < m_result.total && !m_result.cancelled; start += batchSize) {
            std::vector<ListItem> batch;
            for (int row = start; row < std::min(m_result.total, start + batchSize); ++row) {
                batch.push_back({m_items.valueAt(row, evpNoField).toString().trimmed(),
                                 keyField >= 0 ? m_items.valueAt(row, keyField).toString().trimmed() : QString()});
                // The batch is written right after this loop: an item told as done is written with
                // it, and a cancel cuts the batch after that item.
                ++done;
                if (!m_progress.report(done, m_result.total)) {
                    m_result.cancelled = done < m_result.total;
                    break;
                }
            }
            findMissingKeys(batch);
            runBatch(batch);
        }
        return m_result;
    }

    const LocationUpdateResult& result() const { return m_result; }

private:
    void refuseUnknownLocation()
    {
        const QVariant found = m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM EVP_LOC WHERE LOCNO = :LocNo"),
                                           {{QStringLiteral("LocNo"), m_locNo}});
        if (m_locNo < 0 || found.toInt() == 0)
            throw Error(QStringLiteral("Storage location %1 does not exist.").arg(m_locNo));
    }

    // Keys of rows that came without one, looked up by property number; an item not found keeps none.
    void findMissingKeys(std::vector<ListItem>& batch)
    {
        QStringList numbers;
        for (const ListItem& item : batch)
            if (item.key.isEmpty() && !item.evpNo.isEmpty())
                numbers << item.evpNo;
        if (numbers.isEmpty())
            return;
        QHash<QString, QString> keyOf;
        const std::unique_ptr<RowReader> rows =
            m_db.openRows(QStringLiteral("SELECT EVPNO, UNIQUEKEY FROM EVP_PRP WHERE ") + m_db.dialect().inTextList(QStringLiteral("EVPNO")),
                          {m_db.dialect().textList(numbers)});
        QList<QVariant> r;
        while (rows->appendRow(r)) {
            keyOf.insert(r[0].toString().trimmed().toUpper(), r[1].toString().trimmed());
            r.clear();
        }
        for (ListItem& item : batch)
            if (item.key.isEmpty())
                item.key = keyOf.value(item.evpNo.toUpper());
    }

    void runBatch(const std::vector<ListItem>& batch)
    {
        // An item listed twice is moved once.
        QStringList keys;
        QSet<QString> seen;
        for (const ListItem& item : batch)
            if (!item.key.isEmpty() && !seen.contains(item.key)) {
                seen.insert(item.key);
                keys << item.key;
            }
        // All the batch's locks at once, all or none: the items another workstation holds are left out
        // until the others are locked.
        const QSet<QString> lockedElsewhere = recordlocks::tryLockFreeRecordsByKeys(m_db, itemTable, keys);
        try {
            decideAndWrite(batch, keys, lockedElsewhere);
        } catch (...) {
            recordlocks::unlockRecordsByKeys(m_db, itemTable, keys);
            throw;
        }
        recordlocks::unlockRecordsByKeys(m_db, itemTable, keys);
    }

    void decideAndWrite(const std::vector<ListItem>& batch, const QStringList& lockedKeys, const QSet<QString>& lockedElsewhere)
    {
        // Counted only once the batch is in: a failure leaves the counts of the batches before it.
        LocationUpdateResult counts;
        Transaction transaction(m_db);
        // Every item is decided on its row as read under its lock; the list may be older than the rows.
        QHash<QString, bool> archivedByKey;
        if (!lockedKeys.isEmpty()) {
            const std::unique_ptr<RowReader> rows = m_db.openRows(
                QStringLiteral("SELECT UNIQUEKEY, ARCHIVE FROM EVP_PRP WHERE ") + m_db.dialect().inTextList(QStringLiteral("UNIQUEKEY")),
                {m_db.dialect().textList(lockedKeys)});
            QList<QVariant> r;
            while (rows->appendRow(r)) {
                archivedByKey.insert(r[0].toString().trimmed(), r[1].toInt() != 0);
                r.clear();
            }
        }
        QStringList toMove;
        QSet<QString> decided;
        for (const ListItem& item : batch) {
            if (!item.key.isEmpty() && decided.contains(item.key))
                continue;
            decided.insert(item.key);
            if (!item.key.isEmpty() && lockedElsewhere.contains(item.key)) {
                ++counts.locked;
                counts.lockedNumbers << item.evpNo;
                continue;
            }
            const auto found = archivedByKey.constFind(item.key);
            if (item.key.isEmpty() || found == archivedByKey.cend()) {
                ++counts.gone;
                counts.goneNumbers << item.evpNo;
            } else if (found.value()) {
                ++counts.archived;
                counts.archivedNumbers << item.evpNo;
            } else {
                toMove << item.key;
            }
        }
        if (!toMove.isEmpty()) {
            // The condition repeats the decision, so that the write can never move an archived item.
            QSqlQuery q = m_db.execPositional(QStringLiteral("UPDATE EVP_PRP SET LOCNO = ? WHERE ARCHIVE = 0 AND ")
                                                  + m_db.dialect().inTextList(QStringLiteral("UNIQUEKEY")),
                                              {m_locText, m_db.dialect().textList(toMove)});
            counts.changed = q.numRowsAffected();
        }
        transaction.commit();
        m_result.addCounts(counts);
    }

    WdSqlDatabase& m_db;
    DataSet& m_items;
    const BulkProgress& m_progress;
    const qint64 m_locNo;
    const QString m_locText;
    LocationUpdateResult m_result;
};

void refreshQuietly(DataSet& items)
{
    try {
        items.refresh();
    } catch (...) {
        // The first failure is the one to report.
    }
}

} // namespace

void LocationUpdateResult::addCounts(const LocationUpdateResult& part)
{
    changed += part.changed;
    locked += part.locked;
    archived += part.archived;
    gone += part.gone;
    lockedNumbers += part.lockedNumbers;
    archivedNumbers += part.archivedNumbers;
    goneNumbers += part.goneNumbers;
}

QString LocationUpdateResult::summary() const
{
    QString text = QStringLiteral("%1 storage location(s) updated.").arg(changed);
    appendNumbers(text, locked, QStringLiteral(" item(s) were not moved because they are being edited elsewhere.  Property Number(s): "),
                  lockedNumbers);
    appendNumbers(text, archived, QStringLiteral(" item(s) were not moved because they are archived.  Property Number(s): "),
                  archivedNumbers);
    appendNumbers(text, gone, QStringLiteral(" item(s) no longer exist.  Property Number(s): "), goneNumbers);
    if (cancelled)
        text += (text.endsWith(crlf) ? crlf : crlf + crlf)
                + QStringLiteral("Cancelled: the remaining items were not moved.") + crlf;
    return text;
}

LocationUpdateResult updateStorageLocation(EvidenceModule& module, DataSet& items, qint64 locNo, const BulkProgress& progress)
{
    LocationMove move(module, items, locNo, progress);
    LocationUpdateResult result;
    try {
        result = move.run();
    } catch (Error& e) {
        // The batches before the failing one stay written: the message says how far it got.
        if (move.result().changed > 0)
            e.appendToMessage(crlf + crlf
                              + QStringLiteral("%1 storage location(s) were updated before this failure; the other items were not moved.")
                                    .arg(move.result().changed));
        refreshQuietly(items);
        throw;
    } catch (...) {
        refreshQuietly(items);
        throw;
    }
    items.refresh();
    return result;
}

} // namespace ek
