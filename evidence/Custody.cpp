#include "evidence/Custody.h"

#include "db/DataSet.h"
#include "db/Error.h"
#include "db/RecordLocks.h"
#include "db/RowReader.h"
#include "db/SqlDialect.h"
#include "db/UniqueKey.h"
#include "db/WdSqlDatabase.h"
#include "evidence/CustodyChain.h"
#include "evidence/EvidenceModule.h"
#include "evidence/EvidenceRows.h"

#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <exception>

namespace ek {

namespace {

const QString itemTable = QStringLiteral("EVP_PRP");
const QString lineBreak = QStringLiteral("\r\n");

struct Width
{
    const char* field;
    int width;
};

void checkWidth(const QString& value, const Width& w)
{
    if (value.size() > w.width)
        throw Error(QStringLiteral("%1 is too long: at most %2 characters are allowed.").arg(QLatin1String(w.field)).arg(w.width));
}

} // namespace

// The statements of a custody write, prepared once per connection: on PostgreSQL every prepare is
// a round trip of its own.
class Custody::Writer
{
public:
    enum Statement { KeyOfItem, ItemState, InsertEntry, UpdateFlags, UpdateHead, StatementCount };

    explicit Writer(WdSqlDatabase& db) : m_db(db) {}

    QSqlQuery& run(Statement which, const QVariantList& values) { return bindAndRun(prepared(which), values, sqlOf(which)); }

    // A statement without rows run once per item where statements cost no round trip: through the
    // engine's own client and its kept statements, which costs far less per run than a QSqlQuery.
    void runCached(Statement which, const QVariantList& values) { m_db.openPreparedRows(sqlOf(which), values)->readToEnd(); }

    // Values that stay the same for many runs, bound once from position `from` on: the runs then bind
    // only the leading values that change.
    void bindFrom(Statement which, int from, const QVariantList& values)
    {
        QSqlQuery& q = prepared(which);
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(from + i, toStoredForm(values[i]));
    }

private:
    QSqlQuery& prepared(Statement which)
    {
        m_db.ensureOpen();
        if (m_connectionName != m_db.handle().connectionName()) {
            for (auto& q : m_queries)
                q.reset();
            m_connectionName = m_db.handle().connectionName();
        }
        auto& q = m_queries[which];
        if (!q) {
            q = std::make_unique<QSqlQuery>(m_db.handle());
            q->setForwardOnly(true);
            if (!q->prepare(m_db.dialect().translate(sqlOf(which)))) {
                const QString message = q->lastError().text().trimmed();
                q.reset();
                throw DbError(message, sqlOf(which));
            }
        }
        return *q;
    }

public:
    // Statements over many items at once (one round trip each): the leading values, then the items'
    // keys as one list; for InsertEntries, the values the entries share, then the entries' keys, the
    // items' numbers and the entries' seals as three lists; for SetFlags, the items' keys, flags and
    // heads as four lists.
    enum KeyedStatement { ItemStates, SetFlags, InsertEntries };

    // The rows of a keyed query, read straight from the engine.
    std::unique_ptr<RowReader> readKeyed(KeyedStatement which, const QVariantList& leading, const QStringList& keys)
    {
        return openKeyed(which, leading, {keys});
    }

    void insertEntries(const QVariantList& shared, const QStringList& entryKeys, const QStringList& items, const QStringList& seals)
    {
        openKeyed(InsertEntries, shared, {entryKeys, items, seals})->readToEnd();
    }

    void setHeads(const QStringList& itemKeys, const QStringList& custody, const QStringList& archive, const QStringList& heads)
    {
        openKeyed(SetFlags, {}, {itemKeys, custody, archive, heads})->readToEnd();
    }

private:
    // The leading values, then each list bound as one value.
    std::unique_ptr<RowReader> openKeyed(KeyedStatement which, QVariantList values, const QList<QStringList>& lists)
    {
        m_db.ensureOpen();
        for (const QStringList& list : lists)
            values << m_db.dialect().textList(list);
        return m_db.openRows(keyedSql(which, m_db.dialect()), values);
    }

    static QSqlQuery& bindAndRun(QSqlQuery& q, const QVariantList& values, const QString& sql)
    {
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, toStoredForm(values[i]));
        if (!q.exec())
            throw DbError(q.lastError().text().trimmed(), sql, values);
        return q;
    }

    static QString keyedSql(KeyedStatement which, const SqlDialect& dialect)
    {
        switch (which) {
        case InsertEntries: {
            const QStringList& columns = evidencerows::custodyEntryColumns();
            const int shared = int(evidencerows::CustodyEntryColumn::Date);
            const QString link = custodyseals::linkColumn();
            return QStringLiteral("INSERT INTO EVP_COC (") + columns.join(QStringLiteral(", ")) + QStringLiteral(", ") + link
                   + QStringLiteral(") SELECT L.") + columns[0] + QStringLiteral(", L.") + columns[1]
                   + QStringLiteral(", ?").repeated(columns.size() - shared) + QStringLiteral(", L.") + link + QStringLiteral(" FROM ")
                   + dialect.textListRows(QStringLiteral("L"), columns.mid(0, shared) << link);
        }
        case SetFlags:
            // Every item of the batch gets a new head with its flags, in one statement.
            return QStringLiteral("UPDATE EVP_PRP AS T SET CUSTODY = CAST(L.CUSTODY AS INTEGER), ARCHIVE = CAST(L.ARCHIVE AS INTEGER), ")
                   + custodyseals::headColumn() + QStringLiteral(" = L.HEAD FROM ")
                   + dialect.textListRows(QStringLiteral("L"), {QStringLiteral("ITEMKEY"), QStringLiteral("CUSTODY"),
                                                               QStringLiteral("ARCHIVE"), QStringLiteral("HEAD")})
                   + QStringLiteral(" WHERE T.UNIQUEKEY = L.ITEMKEY");
        case ItemStates:
            // With what the seals of an entry added after the newest one are made of, and whether
            // an entry at or after the new one's time exists (its chain is then sealed anew).
            return QStringLiteral("SELECT P.UNIQUEKEY, P.ARCHIVE, P.PreventArchive, P.CUSTODY, P.") + custodyseals::headColumn()
                   + QStringLiteral(", ") + entriesExist
                   + QStringLiteral(", ") + sameOrNewerEntryExists
                   + QStringLiteral(", P.EVPNO FROM EVP_PRP P WHERE ") + dialect.inTextList(QStringLiteral("P.UNIQUEKEY"));
        }
        return {};
    }

    static QString sqlOf(Statement which)
    {
        switch (which) {
        case KeyOfItem:
            return QStringLiteral("SELECT UNIQUEKEY FROM EVP_PRP WHERE EVPNO = ?");
        case ItemState:
            // The item's flags and whether an entry newer than the one being added exists.
            return QStringLiteral("SELECT P.ARCHIVE, P.PreventArchive, ") + newerEntryExists
                   + QStringLiteral(" FROM EVP_PRP P WHERE P.UNIQUEKEY = ?");
        case InsertEntry: {
            // The seal last: bound for each entry, with the key and the item's number.
            static const QString insert = [] {
                const QStringList& columns = evidencerows::custodyEntryColumns();
                return QStringLiteral("INSERT INTO EVP_COC (") + columns.join(QStringLiteral(", ")) + QStringLiteral(", ")
                       + custodyseals::linkColumn() + QStringLiteral(") VALUES (?") + QStringLiteral(", ?").repeated(columns.size())
                       + QLatin1Char(')');
            }();
            return insert;
        }
        case UpdateFlags:
            return QStringLiteral("UPDATE EVP_PRP SET CUSTODY = ?, ARCHIVE = ? WHERE UNIQUEKEY = ?");
        case UpdateHead:
            return QStringLiteral("UPDATE EVP_PRP SET CUSTODY = ?, ARCHIVE = ?, ") + custodyseals::headColumn()
                   + QStringLiteral(" = ? WHERE UNIQUEKEY = ?");
        case StatementCount:
            break;
        }
        return {};
    }

    // Whether the item has an entry later than the given date and time: one step into the entries'
    // index, where comparing the date and the time apart would read every entry of the item.
    static inline const QString newerEntryExists =
        QStringLiteral("EXISTS (SELECT 1 FROM EVP_COC C WHERE C.EVPNO = P.EVPNO AND (C.DATE, C.TIME) > (?, ?))");
    static inline const QString entriesExist = QStringLiteral("EXISTS (SELECT 1 FROM EVP_COC C WHERE C.EVPNO = P.EVPNO)");
    // An entry at the same time may sort after the new one, whose key is random.
    static inline const QString sameOrNewerEntryExists =
        QStringLiteral("EXISTS (SELECT 1 FROM EVP_COC C WHERE C.EVPNO = P.EVPNO AND (C.DATE, C.TIME) >= (?, ?))");

    WdSqlDatabase& m_db;
    QString m_connectionName;
    std::unique_ptr<QSqlQuery> m_queries[StatementCount];
};

QString bulkCocSummary(const BulkCocResult& result, bool archiveEntry)
{
    QString text = QString::number(result.added) + QStringLiteral(" COC record(s) added.  ") + lineBreak + lineBreak;
    if (archiveEntry && result.prevented > 0)
        text += QString::number(result.prevented)
                + QStringLiteral(" item(s) could not be archived due to the Prevent Archive option.  A COC entry was added.  "
                                 "Property Number(s): ")
                + lineBreak + lineBreak + result.preventedList;
    if (result.alreadyArchived > 0)
        text += QString::number(result.alreadyArchived)
                + QStringLiteral(" item(s) were already archived.  COC entries cannot be added to Archived items.") + lineBreak
                + lineBreak;
    if (result.locked > 0)
        text += QString::number(result.locked)
                + QStringLiteral(" item(s) got no COC entry because they are being edited elsewhere.  Property Number(s): ")
                + lineBreak + lineBreak + result.lockedList;
    if (result.cancelled)
        text += QStringLiteral("Cancelled after %1 of %2 item(s); the remaining items got no COC entry.").arg(result.done).arg(result.total)
                + lineBreak;
    return text;
}

Custody::Custody(EvidenceModule& module) : m_module(module) {}

Custody::~Custody() = default;

Custody::Writer& Custody::writer()
{
    if (!m_writer)
        m_writer = std::make_unique<Writer>(m_module.dbEvidence());
    return *m_writer;
}

std::optional<CustodyEvent> Custody::findEvent(const QString& name) const
{
    const QString wanted = name.trimmed();
    if (wanted.isEmpty())
        return std::nullopt;
    QSqlQuery q = m_module.dbEvidence().exec(
        QStringLiteral("SELECT EVENT, CUSTODY, ARCHIVE FROM EVP_EVT WHERE UPPER(EVENT) = UPPER(:Event)"),
        {{QStringLiteral("Event"), wanted}});
    if (!q.next())
        return std::nullopt;
    return CustodyEvent{q.value(0).toString().trimmed(), q.value(1).toInt() != 0, q.value(2).toInt() != 0};
}

Custody::BulkEntry Custody::makeBulkEntry(const QDate& date, const QTime& time, const QString& event,
                                          const QString& location, bool sealed, bool sealBroken, bool resealed) const
{
    BulkEntry entry;
    CocEntry& coc = entry.coc;
    coc.date = date;
    coc.time = QTime(time.hour(), time.minute(), time.second());
    coc.person = m_module.userName();
    coc.event = event;
    coc.location = location;
    coc.sealed = sealed;
    coc.sealBroken = sealBroken;
    coc.resealed = resealed;
    if (const auto e = findEvent(event)) {
        takeEventFlags(coc, *e, false);
        entry.archiveOffered = offersArchive(*e);
    }
    return entry;
}

void Custody::checkEntryWidths(const CocEntry& coc)
{
    checkWidth(coc.person, {"PERSON", 15});
    checkWidth(coc.event, {"EVENT", 25});
    checkWidth(coc.location, {"LOCATION", 25});
}

QString Custody::keyOfItem(const QString& evpNo)
{
    QString key;
    QSqlQuery& q = writer().run(Writer::KeyOfItem, {evpNo});
    if (q.next())
        key = q.value(0).toString();
    q.finish();
    if (key.isEmpty())
        throw Error(QStringLiteral("Property number %1 does not exist.").arg(evpNo));
    return key;
}

Custody::Outcome Custody::writeEntry(const LockedItem& item, const CocEntry& coc, const std::optional<CustodyEvent>& event)
{
    const evidencerows::CustodyEntryRow row = evidencerows::custodyEntryRow({}, {}, coc);
    const QVariant& date = evidencerows::valueOf(row, evidencerows::CustodyEntryColumn::Date);
    const QVariant& time = evidencerows::valueOf(row, evidencerows::CustodyEntryColumn::Time);
    ItemState state;
    {
        QSqlQuery& q = writer().run(Writer::ItemState, {date, time, item.key});
        if (!q.next())
            throw Error(QStringLiteral("Property number %1 does not exist.").arg(item.evpNo));
        state.archived = q.value(0).toInt() != 0;
        state.preventArchive = q.value(1).toInt() != 0;
        state.newerEntryExists = q.value(2).toInt() > 0;
        q.finish();
    }
    bindEntry(row);
    if (state.archived)
        return Outcome::AlreadyArchived;
    // The entry goes in unsealed and its item's chain is sealed anew around it, wherever it sorts.
    const QString entryKey = newUniqueKey();
    const custodychain::HeadsBefore before(m_module.dbEvidence(), {item.key});
    Writer& w = writer();
    w.bindFrom(Writer::InsertEntry, int(evidencerows::CustodyEntryColumn::Count), {QVariant(QMetaType(QMetaType::QString))});
    w.run(Writer::InsertEntry, {entryKey, item.evpNo});
    // An entry dated before the item's newest one leaves the flags to that newer entry.
    if (event && !state.newerEntryExists) {
        const ItemFlags flags = itemFlagsFrom(coc, state.preventArchive);
        w.run(Writer::UpdateFlags, {flags.custody, flags.archive, item.key});
    }
    custodychain::resealItem(m_module.dbEvidence(), item.key, before, {{entryKey}, {}});
    return coc.archive && state.preventArchive ? Outcome::Prevented : Outcome::Added;
}

void Custody::bindEntry(const evidencerows::CustodyEntryRow& row)
{
    // The columns before the date, the key and the item's number, are bound for each item.
    const int shared = int(evidencerows::CustodyEntryColumn::Date);
    writer().bindFrom(Writer::InsertEntry, shared, QVariantList(row.begin() + shared, row.end()));
}

Custody::Outcome Custody::writeEntry(const LockedItem& item, const ItemState& state, const QByteArray& newestDigest,
                                     const CocEntry& coc, const std::optional<CustodyEvent>& event,
                                     const evidencerows::CustodyEntryRow& row, SetWrites& later)
{
    using custodyseals::EntryField;
    if (state.archived)
        return Outcome::AlreadyArchived;
    // The entry is the item's newest: no entry at or after its time (ItemState::sameOrNewerExists).
    const ItemFlags flags = event ? itemFlagsFrom(coc, state.preventArchive) : ItemFlags{state.custody, state.archived};
    const QString entryKey = newUniqueKey();
    using Column = evidencerows::CustodyEntryColumn;
    const auto value = [&](Column c) { return evidencerows::valueOf(row, c); };
    const QVariant entry[int(EntryField::Count)] = {item.evpNo,         entryKey,
                                                    value(Column::Date),     value(Column::Time),
                                                    value(Column::Person),   value(Column::Event),
                                                    value(Column::Location), value(Column::Sealed),
                                                    value(Column::SealBroken), value(Column::Resealed)};
    const QVariant itemValues[int(custodyseals::ItemField::Count)] = {state.evpNo, state.key, flags.custody ? 1 : 0,
                                                                       flags.archive ? 1 : 0};
    const custodychain::Appended seals = custodychain::sealAppended(newestDigest, entry, itemValues);
    if (later.entriesTogether) {
        later.entryKeys << entryKey;
        later.entryItems << item.evpNo;
        later.entrySeals << seals.entrySeal;
        later.headKeys << state.key;
        later.custody << QString::number(flags.custody ? 1 : 0);
        later.archive << QString::number(flags.archive ? 1 : 0);
        later.heads << seals.head;
    } else {
        QVariantList values{entryKey, item.evpNo};
        values.reserve(int(Column::Count) + 1);
        for (int c = int(Column::Date); c < int(Column::Count); ++c)
            values << value(Column(c));
        values << seals.entrySeal;
        Writer& w = writer();
        {
            const schema::QuietAuditTriggers quiet(m_module.dbEvidence());
            w.runCached(Writer::InsertEntry, values);
            w.runCached(Writer::UpdateHead, {flags.custody ? 1 : 0, flags.archive ? 1 : 0, seals.head, state.key});
        }
        later.trailEntries << entryKey;
        later.trailItems << schema::AuditedUpdate{state.key,
                                                  state.evpNo,
                                                  {{QStringLiteral("CUSTODY"), state.custody ? 1 : 0, flags.custody ? 1 : 0},
                                                   {QStringLiteral("ARCHIVE"), state.archived ? 1 : 0, flags.archive ? 1 : 0},
                                                   {custodyseals::headColumn(), state.head, seals.head}}};
    }
    return coc.archive && state.preventArchive ? Outcome::Prevented : Outcome::Added;
}

void Custody::writeLockedItems(const std::vector<LockedItem>& items, const CocEntry& coc,
                               const std::optional<CustodyEvent>& event, BulkCocResult& result)
{
    WdSqlDatabase& db = m_module.dbEvidence();
    std::vector<Outcome> outcomes;
    outcomes.reserve(items.size());
    const auto count = [&] {
        for (std::size_t i = 0; i < outcomes.size(); ++i) {
            switch (outcomes[i]) {
            case Outcome::AlreadyArchived:
                ++result.alreadyArchived;
                break;
            case Outcome::Prevented:
                ++result.prevented;
                result.preventedList += items[i].evpNo + lineBreak;
                ++result.added;
                break;
            case Outcome::Added:
                ++result.added;
                break;
            }
        }
    };
    try {
        Transaction transaction(db);
        const evidencerows::CustodyEntryRow row = evidencerows::custodyEntryRow({}, {}, coc);
        const QVariant& date = evidencerows::valueOf(row, evidencerows::CustodyEntryColumn::Date);
        const QVariant& time = evidencerows::valueOf(row, evidencerows::CustodyEntryColumn::Time);
        // Every item's row is re-read here, under its lock and in the transaction that writes it.
        QHash<QString, ItemState> states;
        if (!items.empty()) {
            QStringList keys;
            for (const LockedItem& item : items)
                keys << item.key;
            states.reserve(keys.size());
            const std::unique_ptr<RowReader> rows = writer().readKeyed(Writer::ItemStates, {date, time}, keys);
            QList<QVariant> r;
            while (rows->appendRow(r)) {
                // Whether a newer entry exists is left out: an item with one goes the single entry's way.
                states.insert(r[0].toString().trimmed(),
                              ItemState{r[1].toInt() != 0, r[2].toInt() != 0, false, r[3].toInt() != 0, r[4], r[5].toInt() > 0,
                                        r[6].toInt() > 0, r[0].toString(), r[7].toString()});
                r.clear();
            }
        }
        // Each item's entry and flags are decided on its row; the flags are then written for all items
        // in one statement per outcome, and the entries, where a statement per item would cost a
        // round trip per item, in one statement.
        SetWrites later;
        later.entriesTogether = db.dialect().statementsAreRoundTrips();
        for (const LockedItem& item : items) {
            const auto state = states.constFind(item.key.trimmed());
            if (state == states.cend())
                throw Error(QStringLiteral("Property number %1 does not exist.").arg(item.evpNo));
            // An entry that does not sort last, or an item whose head no longer fits it, goes the way
            // of a single entry, which seals the item's chain anew around it: rare, since entries are
            // mostly made as things happen and outside changes are rarer still.
            const QVariant oldItemValues[int(custodyseals::ItemField::Count)] = {state->evpNo, state->key, state->custody ? 1 : 0,
                                                                                  state->archived ? 1 : 0};
            const std::optional<QByteArray> newest =
                state->archived ? custodyseals::chainStart() : custodychain::newestFromHead(state->head, state->hasEntries, oldItemValues);
            if (!state->archived && (state->sameOrNewerExists || !newest)) {
                outcomes.push_back(writeEntry(item, coc, event));
                continue;
            }
            outcomes.push_back(writeEntry(item, *state, *newest, coc, event, row, later));
        }
        // Each item's entry before the item, in the order their triggers would have written them.
        schema::writeTrailOfInserted(db, db.databaseName(), QStringLiteral("EVP_COC"), later.trailEntries);
        schema::writeTrailOfUpdated(db, db.databaseName(), itemTable, later.trailItems);
        if (!later.entryKeys.isEmpty()) {
            writer().insertEntries(QVariantList(row.begin() + int(evidencerows::CustodyEntryColumn::Date), row.end()),
                                   later.entryKeys, later.entryItems, later.entrySeals);
            writer().setHeads(later.headKeys, later.custody, later.archive, later.heads);
        }
        transaction.commit();
    } catch (...) {
        // The whole batch was rolled back: the items before the failing one still get their entries.
        // When the flags of all items failed together, the failing one is among them: each item goes
        // in a transaction of its own, so that the ones before it stay and it gets neither.
        const std::size_t before = outcomes.size();
        outcomes.clear();
        for (std::size_t i = 0; i < before; ++i) {
            try {
                Transaction transaction(db);
                const Outcome outcome = writeEntry(items[i], coc, event);
                transaction.commit();
                outcomes.push_back(outcome);
            } catch (...) {
                break;
            }
        }
        count();
        throw;
    }
    count();
}

BulkCocResult Custody::bulkAddCoc(DataSet& propertySet, const CocEntry& coc, const BulkProgress& progress)
{
    // Items are written in batches, each in one transaction, while the record locks of all its items
    // are held: a commit per item would cost more than the writes, and every commit writes the
    // changed index pages again (on SQLite, batches of 500 took about 1.4 times as long as 2,000).
    constexpr int batchSize = 2000;
    checkEntryWidths(coc);
    BulkCocResult result;
    const std::optional<CustodyEvent> event = findEvent(coc.event);
    const int evpNoField = propertySet.fieldIndexOrThrow(QStringLiteral("EVPNO"));
    const int keyField = propertySet.fieldIndex(QStringLiteral("UNIQUEKEY"));
    WdSqlDatabase& db = m_module.dbEvidence();
    // Rows are read where they are, without moving the current row: the bound controls see nothing
    // until the refresh at the end.
    try {
        const int count = propertySet.recordCount();
        result.total = count;
        for (int start = 0; start < count && !result.cancelled; start += batchSize) {
            std::vector<LockedItem> batch;
            std::exception_ptr failure;
            QSet<QString> inBatch;
            try {
                for (int row = start; row < std::min(count, start + batchSize); ++row) {
                    const QString evpNo = propertySet.valueAt(row, evpNoField).toString().trimmed();
                    QString key = keyField >= 0 ? propertySet.valueAt(row, keyField).toString().trimmed() : QString();
                    if (key.isEmpty())
                        key = keyOfItem(evpNo);
                    // An item listed twice gets one entry.
                    if (!inBatch.contains(key.toUpper())) {
                        inBatch.insert(key.toUpper());
                        batch.push_back({evpNo, key});
                    }
                    // The batch is written right after this loop: an item told as done is written
                    // with it, and a cancel cuts the batch after that item.
                    ++result.done;
                    if (!progress.report(result.done, count)) {
                        result.cancelled = result.done < count;
                        break;
                    }
                }
            } catch (...) {
                failure = std::current_exception();
            }
            // All the batch's locks at once, all or none: the items another workstation holds are
            // left out until the others are locked.
            QStringList keys;
            for (const LockedItem& item : batch)
                keys << item.key;
            QSet<QString> refusedKeys;
            for (const QString& key : recordlocks::tryLockFreeRecordsByKeys(db, itemTable, keys))
                refusedKeys.insert(key.toUpper());
            std::vector<LockedItem> locked;
            locked.reserve(batch.size());
            for (const LockedItem& item : batch) {
                if (refusedKeys.contains(item.key.toUpper())) {
                    ++result.locked;
                    result.lockedList += item.evpNo + lineBreak;
                } else {
                    locked.push_back(item);
                }
            }
            try {
                writeLockedItems(locked, coc, event, result);
            } catch (...) {
                recordlocks::unlockRecordsByKeys(db, itemTable, keys);
                throw;
            }
            recordlocks::unlockRecordsByKeys(db, itemTable, keys);
            if (failure)
                std::rethrow_exception(failure);
        }
    } catch (...) {
        try {
            propertySet.refresh();
        } catch (...) {
        }
        throw;
    }
    propertySet.refresh();
    return result;
}

} // namespace ek
