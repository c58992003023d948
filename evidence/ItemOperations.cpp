/*
 * Archives and deletes single evidence items while their record lock is held, and archives every
 * item of a list in bulk. ItemLock takes the lock by unique key and re-reads the row on each
 * state() call. setArchived and deleteItem check that the lock belongs to the module, re-read the
 * row and then write inside one transaction. archiveAll runs ArchiveWalk, which takes the list in
 * batches: it fills in missing keys by property number, locks the free keys and re-reads their
 * rows. It then decides each item, writes one guarded UPDATE for the batch and unlocks. The list
 * is refreshed afterwards, also when the walk fails.
 */
#include "evidence/ItemOperations.h"

#include "db/DataSet.h"
#include "db/Error.h"
#include "db/RecordLocks.h"
#include "db/WdSqlDatabase.h"
#include "evidence/CustodyChain.h"
#include "evidence/EvidenceModule.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <iterator>

namespace ek::items {

namespace {

const QString itemTable = QStringLiteral("EVP_PRP");
const QString crlf = QStringLiteral("\r\n");
// Items are locked, re-read and written in batches: one round trip per batch instead of several
// per item, while each item is still decided on its own row under its own lock.
constexpr int batchSize = 500;

// The column order here is the order stateOf reads by index 0 to 5, so both must change together.
const QString stateColumns = QStringLiteral("SELECT UNIQUEKEY, EVPNO, EVIDENCE, CUSTODY, ARCHIVE, PreventArchive FROM EVP_PRP ");

ItemState stateOf(const QSqlQuery& q)
{
    // Text columns are trimmed and the flag columns count as true for any nonzero value, so 2
    // reads as set just as 1 does.
    return ItemState{q.value(0).toString().trimmed(), q.value(1).toString().trimmed(), q.value(2).toInt() != 0,
                     q.value(3).toInt() != 0,          q.value(4).toInt() != 0,          q.value(5).toInt() != 0};
}

// Builds an SQL IN list of count positional marks, for example 3 gives "(?,?,?)"; every caller
// checks for an empty list first, because 0 would give "()".
QString placeholders(qsizetype count)
{
    QStringList marks;
    marks.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
}

QVariantList valuesOf(const QStringList& texts)
{
    QVariantList values;
    values.reserve(texts.size());
    for (const QString& t : texts)
        values << t;
    return values;
}

// Counted in one round trip: custody entries, persons, images, analysis tasks.
DeleteCheck deleteCheckOf(WdSqlDatabase& db, const QString& evpNo)
{
    // The same property number is bound four times, once for each subquery, so four counts come
    // back in one row.
    QSqlQuery q = db.execPositional(QStringLiteral("SELECT (SELECT COUNT(*) FROM EVP_COC WHERE EVPNO = ?), "
                                                   "(SELECT COUNT(*) FROM EVP_PER WHERE EVPNO = ?), "
                                                   "(SELECT COUNT(*) FROM Evp_Img WHERE EVPNO = ?), "
                                                   "(SELECT COUNT(*) FROM EvidenceAnalysis WHERE EvpNo = ?)"),
                                    {evpNo, evpNo, evpNo, evpNo});
    // With no result row every count is treated as zero.
    if (!q.next())
        return DeleteCheck::Ok;
    // The array order sets the priority: counts (0, 2, 1, 0) return HasPersons, because the first
    // positive count wins even though images exist too.
    const DeleteCheck inOrder[] = {DeleteCheck::HasCustody, DeleteCheck::HasPersons, DeleteCheck::HasImages,
                                   DeleteCheck::HasAnalysisTasks};
    for (int i = 0; i < int(std::size(inOrder)); ++i)
        if (q.value(i).toInt() > 0)
            return inOrder[i];
    return DeleteCheck::Ok;
}

// Throws both when the lock was never held (empty key) and when the row has since been deleted.
ItemState requireState(const ItemLock& lock)
{
    const std::optional<ItemState> state = lock.state();
    if (!state)
        throw Error(noLongerAvailableText());
    return *state;
}

// Writes the count line, a blank line and then one property number per line; a zero count adds
// nothing, not even its heading.
void appendNumbers(QString& text, int count, const QString& line, const QStringList& numbers)
{
    if (count <= 0)
        return;
    text += QString::number(count) + line + crlf + crlf;
    for (const QString& n : numbers)
        text += n + crlf;
}

// One batch of the list's rows: the number shown and the key, when the row has one.
struct ListItem
{
    QString evpNo;
    QString key;
};

// Keys of rows that came without one, looked up by property number.
void findMissingKeys(WdSqlDatabase& db, std::vector<ListItem>& items)
{
    // Only rows that have a number but no key need a lookup; rows with neither stay keyless and
    // are counted as gone.
    QStringList numbers;
    for (const ListItem& item : items)
        if (item.key.isEmpty() && !item.evpNo.isEmpty())
            numbers << item.evpNo;
    if (numbers.isEmpty())
        return;
    QHash<QString, QString> keyOf;
    QSqlQuery q = db.execPositional(QStringLiteral("SELECT EVPNO, UNIQUEKEY FROM EVP_PRP WHERE EVPNO IN ") + placeholders(numbers.size()),
                                    valuesOf(numbers));
    // Keys are indexed by the trimmed, upper-cased number so that a difference in letter case
    // between list and table still matches; when two rows share a number, the one read last wins.
    while (q.next())
        keyOf.insert(q.value(0).toString().trimmed().toUpper(), q.value(1).toString().trimmed());
    for (ListItem& item : items)
        if (item.key.isEmpty())
            item.key = keyOf.value(item.evpNo.toUpper());
}

// Carries the evidence connection, the list, the progress callback and one result that adds up
// across all batches.
class ArchiveWalk
{
public:
    ArchiveWalk(EvidenceModule& module, DataSet& list, const BulkProgress& progress)
        : m_db(module.dbEvidence()), m_list(list), m_progress(progress)
    {
    }

    ArchiveAllResult run()
    {
        // EVPNO must exist (the lookup throws otherwise); UNIQUEKEY is optional and -1 when
        // absent, in which case every key comes from findMissingKeys.
        const int evpNoField = m_list.fieldIndexOrThrow(QStringLiteral("EVPNO"));
        const int keyField = m_list.fieldIndex(QStringLiteral("UNIQUEKEY"));
        m_result.total = m_list.recordCount();
        // With 1200 rows the batches are 0–499, 500–999 and 1000–1199; a cancel stops the loop
        // before the next batch starts.
        for (int start = 0; start < m_result.total && !m_result.cancelled; start += batchSize) {
            std::vector<ListItem> items;
            for (int row = start; row < std::min(m_result.total, start + batchSize); ++row)
                items.push_back({m_list.valueAt(row, evpNoField).toString().trimmed(),
                                 keyField >= 0 ? m_list.valueAt(row, keyField).toString().trimmed() : QString()});
            findMissingKeys(m_db, items);
            runBatch(items);
        }
        return m_result;
    }

private:
    void runBatch(const std::vector<ListItem>& items)
    {
        // Duplicate keys are dropped so that each record is locked and unlocked once and the IN
        // list has no repeats.
        QStringList keys;
        QSet<QString> seen;
        for (const ListItem& item : items) {
            if (!item.key.isEmpty() && !seen.contains(item.key)) {
                seen.insert(item.key);
                keys << item.key;
            }
        }
        // The returned set names the keys another holder already has; decide counts those items as
        // locked instead of touching them.
        const QSet<QString> lockedElsewhere = recordlocks::tryLockFreeRecordsByKeys(m_db, itemTable, keys);
        // The keys are unlocked on both the failing and the normal path, and the exception is then
        // passed on unchanged.
        try {
            decideAndWrite(items, keys, lockedElsewhere);
        } catch (...) {
            recordlocks::unlockRecordsByKeys(m_db, itemTable, keys);
            throw;
        }
        recordlocks::unlockRecordsByKeys(m_db, itemTable, keys);
    }

    void decideAndWrite(const std::vector<ListItem>& items, const QStringList& lockedKeys, const QSet<QString>& lockedElsewhere)
    {
        // Every row is re-read under its lock; the list may be older than the database.
        QHash<QString, ItemState> states;
        // Rows locked elsewhere are read here too, but decide turns them away before it looks at
        // their state.
        if (!lockedKeys.isEmpty()) {
            QSqlQuery q = m_db.execPositional(stateColumns + QStringLiteral("WHERE UNIQUEKEY IN ") + placeholders(lockedKeys.size()),
                                              valuesOf(lockedKeys));
            while (q.next()) {
                const ItemState s = stateOf(q);
                states.insert(s.uniqueKey, s);
            }
        }
        QStringList toArchive;
        for (const ListItem& item : items) {
            decide(item, states, lockedElsewhere, toArchive);
            ++m_result.done;
            // Progress is reported after each item. A false return ends the batch, and cancelled
            // is set only when items remain, so a stop on the very last item is not reported as a
            // cancel. Items already decided in this batch are still written below.
            if (!m_progress.report(m_result.done, m_result.total)) {
                m_result.cancelled = m_result.done < m_result.total;
                break;
            }
        }
        // When nothing in the batch qualifies, no transaction is opened.
        if (toArchive.isEmpty())
            return;
        // The condition repeats the decision, so that the write can never archive what the rules refuse.
        Transaction transaction(m_db);
        // The custody chain heads are captured before the update and resealed after it, inside the
        // same transaction, so both are committed together.
        const custodychain::HeadsBefore before(m_db, toArchive);
        m_db.execPositional(QStringLiteral("UPDATE EVP_PRP SET ARCHIVE = 1 WHERE ARCHIVE = 0 AND PreventArchive = 0 AND CUSTODY = 0 "
                                           "AND UNIQUEKEY IN ")
                                + placeholders(toArchive.size()),
                            valuesOf(toArchive));
        custodychain::resealHeads(m_db, toArchive, before);
        transaction.commit();
    }

    void decide(const ListItem& item, QHash<QString, ItemState>& states, const QSet<QString>& lockedElsewhere, QStringList& toArchive)
    {
        // Being locked elsewhere is checked first, so such an item counts as locked even when it
        // is already archived or gone.
        if (!item.key.isEmpty() && lockedElsewhere.contains(item.key)) {
            ++m_result.locked;
            m_result.lockedNumbers << item.evpNo;
            return;
        }
        const auto found = states.find(item.key);
        // A missing key, or a key whose row did not come back from the re-read, means the item was
        // deleted since the list was filled.
        if (item.key.isEmpty() || found == states.end()) {
            ++m_result.gone;
            m_result.goneNumbers << item.evpNo;
            return;
        }
        ItemState& state = found.value();
        // Already archived items are only counted; the summary does not list their numbers.
        if (state.archived) {
            ++m_result.alreadyArchived;
            return;
        }
        // The order inside checkArchive decides which reason is recorded when both flags are set.
        switch (checkArchive(state)) {
        case ArchiveCheck::PreventArchive:
            ++m_result.prevented;
            m_result.preventedNumbers << state.evpNo;
            return;
        case ArchiveCheck::InCustody:
            ++m_result.custody;
            m_result.custodyNumbers << state.evpNo;
            return;
        case ArchiveCheck::Ok:
            break;
        }
        // The item is counted as archived when it is decided, before the batch UPDATE runs.
        ++m_result.archived;
        toArchive << state.uniqueKey;
        // The same item again further down the list is already archived then.
        state.archived = true;
    }

    WdSqlDatabase& m_db;
    DataSet& m_list;
    const BulkProgress& m_progress;
    // Accumulates the counts and number lists over all batches; run returns it by value.
    ArchiveAllResult m_result;
};

} // namespace

QString noLongerAvailableText()
{
    return QStringLiteral("The record is no longer available");
}

// The key is trimmed, and an empty key takes no lock, so m_held stays false and state() then
// reports the item as gone. If the lock call throws, the constructor throws too and the destructor
// never runs.
ItemLock::ItemLock(EvidenceModule& module, const QString& uniqueKey) : m_module(module), m_uniqueKey(uniqueKey.trimmed())
{
    if (m_uniqueKey.isEmpty())
        return;
    recordlocks::lockRecordsByKeys(m_module.dbEvidence(), itemTable, {m_uniqueKey});
    m_held = true;
}

ItemLock::~ItemLock()
{
    // Only a lock this object actually took is released.
    if (!m_held)
        return;
    try {
        recordlocks::unlockRecordsByKeys(m_module.dbEvidence(), itemTable, {m_uniqueKey});
    } catch (...) {
        // The connection went away, and the lock with it.
    }
}

std::optional<ItemState> ItemLock::state() const
{
    if (!m_held)
        return std::nullopt;
    // Each call queries the database again; nothing is cached between calls.
    QSqlQuery q = m_module.dbEvidence().exec(stateColumns + QStringLiteral("WHERE UNIQUEKEY = :Key"), {{QStringLiteral("Key"), m_uniqueKey}});
    if (!q.next())
        return std::nullopt;
    return stateOf(q);
}

ArchiveCheck checkArchive(const ItemState& item)
{
    // Prevent Archive is checked before custody, so an item with both flags set is refused for
    // Prevent Archive.
    if (item.preventArchive)
        return ArchiveCheck::PreventArchive;
    if (item.custody)
        return ArchiveCheck::InCustody;
    return ArchiveCheck::Ok;
}

QString archiveRefusalText(ArchiveCheck check, const QString& evpNo)
{
    switch (check) {
    case ArchiveCheck::PreventArchive:
        return QStringLiteral("Cannot Archive ") + evpNo + QStringLiteral(".  The Prevent Archive option is selected for the record.");
    case ArchiveCheck::InCustody:
        return QStringLiteral("Cannot Archive ") + evpNo
               + QStringLiteral(" Until Chain of Custody reflects item is out of custody.  i.e. Released");
    case ArchiveCheck::Ok:
        break;
    }
    // Ok, and any value outside the enum, gives an empty text.
    return {};
}

void setArchived(EvidenceModule& module, const ItemLock& lock, bool archived)
{
    // The lock must come from the same module, so that the lock and the write use the same
    // evidence connection.
    if (&lock.module() != &module)
        throw Error(QStringLiteral("The item's lock belongs to another evidence module."));
    // This check reports a deleted row before the transaction starts; the zero-row check on the
    // UPDATE below catches a delete that happens in between.
    if (!lock.state())
        throw Error(noLongerAvailableText());
    WdSqlDatabase& db = module.dbEvidence();
    Transaction transaction(db);
    const custodychain::HeadsBefore before(db, {lock.uniqueKey()});
    // A zero affected-row count throws before commit, so the custody reseal never runs for a
    // missing row.
    if (db.executeNonQuery(QStringLiteral("UPDATE EVP_PRP SET ARCHIVE = :Archive WHERE UNIQUEKEY = :Key"),
                           {{QStringLiteral("Archive"), archived ? 1 : 0}, {QStringLiteral("Key"), lock.uniqueKey()}})
        == 0)
        throw Error(noLongerAvailableText());
    custodychain::resealHeads(db, {lock.uniqueKey()}, before);
    transaction.commit();
}

DeleteCheck checkDelete(EvidenceModule& module, const ItemLock& lock)
{
    // The counts are taken for the property number of the freshly re-read row, not for any number
    // the caller may hold.
    return deleteCheckOf(module.dbEvidence(), requireState(lock).evpNo);
}

QString deleteRefusalText(DeleteCheck check)
{
    switch (check) {
    case DeleteCheck::HasCustody:
        return QStringLiteral("RECORD CANNOT BE DELETED IF CHAIN OF CUSTODY EXISTS!");
    case DeleteCheck::HasPersons:
        return QStringLiteral("RECORD CANNOT BE DELETED IF PERSONS EXIST!");
    case DeleteCheck::HasImages:
        return QStringLiteral("RECORD CANNOT BE DELETED IF IMAGES EXIST!");
    case DeleteCheck::HasAnalysisTasks:
        return QStringLiteral("RECORD CANNOT BE DELETED IF ANALYSIS TASKS EXIST!");
    case DeleteCheck::Ok:
        break;
    }
    return {};
}

void deleteItem(EvidenceModule& module, const ItemLock& lock)
{
    if (&lock.module() != &module)
        throw Error(QStringLiteral("The item's lock belongs to another evidence module."));
    WdSqlDatabase& db = module.dbEvidence();
    // The state is read before the transaction, while the refusal checks are repeated inside it,
    // so the counts and the delete see the same transaction.
    const ItemState state = requireState(lock);
    // The offense database is reached from the evidence connection (attached on SQLite, a schema of
    // the same database on PostgreSQL), so the unlinking and the delete share one transaction.
    Transaction transaction(db);
    const DeleteCheck check = deleteCheckOf(db, state.evpNo);
    if (check != DeleteCheck::Ok)
        throw Error(deleteRefusalText(check));
    // With an empty property number the offense entries are left alone, since every unlinked entry
    // already has an empty EVPNO.
    if (!state.evpNo.isEmpty())
        db.executeNonQuery(QStringLiteral("UPDATE Offense..OFF_PRP SET EVPNO = '' WHERE EVPNO = :EVPNO"),
                           {{QStringLiteral("EVPNO"), state.evpNo}});
    // The row is deleted by unique key; zero rows means another workstation removed it first.
    if (db.executeNonQuery(QStringLiteral("DELETE FROM EVP_PRP WHERE UNIQUEKEY = :Key"), {{QStringLiteral("Key"), state.uniqueKey}}) == 0)
        throw Error(noLongerAvailableText());
    transaction.commit();
}

QString ArchiveAllResult::summary() const
{
    // The archived line always appears, even when it says 0.
    QString text = QString::number(archived) + QStringLiteral(" item(s) successfully archived.  ") + crlf + crlf;
    if (alreadyArchived > 0)
        text += QString::number(alreadyArchived) + QStringLiteral(" item(s) already archived.  ") + crlf + crlf;
    appendNumbers(text, prevented, QStringLiteral(" item(s) could not be archived due to the Prevent Archive option.  Property Number(s): "),
                  preventedNumbers);
    appendNumbers(text, custody, QStringLiteral(" item(s) could not be archived due to the Chain of Custody.  Property Number(s): "),
                  custodyNumbers);
    appendNumbers(text, locked,
                  QStringLiteral(" item(s) could not be archived because they are being edited elsewhere.  Property Number(s): "),
                  lockedNumbers);
    appendNumbers(text, gone, QStringLiteral(" item(s) no longer exist.  Property Number(s): "), goneNumbers);
    // The cancel line reports how many items were decided, for example "Cancelled after 500 of
    // 1200 item(s)".
    if (cancelled)
        text += QStringLiteral("Cancelled after %1 of %2 item(s); the remaining items were not changed.").arg(done).arg(total) + crlf;
    return text;
}

ArchiveAllResult archiveAll(EvidenceModule& module, DataSet& list, const BulkProgress& progress)
{
    ArchiveAllResult result;
    try {
        // The result is assigned only when the walk completes, so a failure never returns partial
        // counts.
        result = ArchiveWalk(module, list, progress).run();
    } catch (...) {
        // A failing refresh is swallowed here so that the walk's own exception is the one
        // rethrown.
        try {
            list.refresh();
        } catch (...) {
            // The first failure is the one to report.
        }
        throw;
    }
    // On success a refresh failure propagates, and the counted result is then lost to the caller.
    list.refresh();
    return result;
}

} // namespace ek::items
