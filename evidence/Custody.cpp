#include "evidence/Custody.h"

#include "db/DataSet.h"
#include "db/Error.h"
#include "db/Prompter.h"
#include "db/RecordLocks.h"
#include "db/RowReader.h"
#include "db/SqlDialect.h"
#include "db/SqlText.h"
#include "db/UniqueKey.h"
#include "db/WdMSQuery.h"
#include "db/WdSqlDatabase.h"
#include "evidence/EvidenceModule.h"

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
    enum Statement { KeyOfItem, ItemState, InsertEntry, UpdateFlags, StatementCount };

    explicit Writer(WdSqlDatabase& db) : m_db(db) {}

    QSqlQuery& run(Statement which, const QVariantList& values)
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
        for (int i = 0; i < values.size(); ++i)
            q->bindValue(i, toStoredForm(values[i]));
        if (!q->exec())
            throw DbError(q->lastError().text().trimmed(), sqlOf(which), values);
        return *q;
    }

private:
    static QString sqlOf(Statement which)
    {
        switch (which) {
        case KeyOfItem:
            return QStringLiteral("SELECT UNIQUEKEY FROM EVP_PRP WHERE EVPNO = ?");
        case ItemState:
            // The item's flags and whether an entry newer than the one being added exists.
            return QStringLiteral("SELECT P.ARCHIVE, P.PreventArchive, (SELECT COUNT(*) FROM EVP_COC C WHERE C.EVPNO = P.EVPNO "
                                  "AND (C.DATE > ? OR (C.DATE = ? AND C.TIME > ?))) FROM EVP_PRP P WHERE P.UNIQUEKEY = ?");
        case InsertEntry:
            return QStringLiteral("INSERT INTO EVP_COC (UNIQUEKEY, EVPNO, DATE, TIME, PERSON, EVENT, LOCATION, SEALED, SEALBROKE, "
                                  "RESEALED) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        case UpdateFlags:
            return QStringLiteral("UPDATE EVP_PRP SET CUSTODY = ?, ARCHIVE = ? WHERE UNIQUEKEY = ?");
        case StatementCount:
            break;
        }
        return {};
    }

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

CocEntry Custody::makeBulkEntry(const QDate& date, const QTime& time, const QString& event, const QString& location,
                                bool sealed, bool sealBroken, bool resealed) const
{
    CocEntry coc;
    coc.date = date;
    coc.time = QTime(time.hour(), time.minute(), time.second());
    coc.person = m_module.userName();
    coc.event = event;
    coc.location = location;
    coc.sealed = sealed;
    coc.sealBroken = sealBroken;
    coc.resealed = resealed;
    if (const auto e = findEvent(event)) {
        coc.custody = e->custody;
        coc.archive = !e->custody && e->archive
                      && prompter().confirm(QStringLiteral("Do you want to archive the item(s)?")) == PromptAnswer::Yes;
    }
    return coc;
}

void Custody::checkEntryWidths(const CocEntry& coc)
{
    checkWidth(coc.person, {"PERSON", 15});
    checkWidth(coc.event, {"EVENT", 25});
    checkWidth(coc.location, {"LOCATION", 25});
}

void Custody::addCocEntry(const QString& evpNo, const CocEntry& coc)
{
    checkEntryWidths(coc);
    WdMSQuery& entries = m_module.qryEvpCoc();
    try {
        if (!entries.isActive()) {
            entries.paramByName(QStringLiteral("EvpNo")).value = evpNo;
            entries.open();
        }
        entries.append();
        entries.setValue(QStringLiteral("evpno"), evpNo);
        entries.setValue(QStringLiteral("date"), cocStoredDate(coc.date));
        entries.setValue(QStringLiteral("time"), cocStoredTime(coc.time));
        entries.setValue(QStringLiteral("person"), coc.person);
        entries.setValue(QStringLiteral("event"), coc.event);
        entries.setValue(QStringLiteral("location"), coc.location);
        entries.setValue(QStringLiteral("sealed"), coc.sealed);
        entries.setValue(QStringLiteral("sealbroke"), coc.sealBroken);
        entries.setValue(QStringLiteral("resealed"), coc.resealed);
        entries.post();
    } catch (...) {
        entries.close();
        throw;
    }
    entries.close();
}

void Custody::updatePropertyCocStatus(const QString& evpNo, const CocEntry& coc)
{
    WdMSQuery& item = m_module.qryViewEvp();
    try {
        item.close();
        item.paramByName(QStringLiteral("EvpNo")).value = evpNo;
        item.open();
        if (item.isEmpty())
            throw Error(QStringLiteral("Property number %1 does not exist.").arg(evpNo));
        item.edit();
        item.setValue(QStringLiteral("CUSTODY"), coc.custody);
        item.setValue(QStringLiteral("ARCHIVE"), coc.archive);
        item.post();
    } catch (...) {
        item.close();
        throw;
    }
    item.close();
}

Custody::Outcome Custody::addEntryToItem(const QString& evpNo, const CocEntry& coc)
{
    return addEntryToItem(evpNo, coc, findEvent(coc.event));
}

QString Custody::lockItem(const QString& evpNo, QString key)
{
    if (key.isEmpty()) {
        QSqlQuery& q = writer().run(Writer::KeyOfItem, {evpNo});
        if (q.next())
            key = q.value(0).toString();
        q.finish();
    }
    if (key.isEmpty() || !recordlocks::lockRecordByKey(m_module.dbEvidence(), itemTable, key))
        throw Error(QStringLiteral("Property number %1 does not exist.").arg(evpNo));
    return key;
}

Custody::Outcome Custody::writeEntry(const LockedItem& item, const CocEntry& coc, const std::optional<CustodyEvent>& event)
{
    Writer& w = writer();
    const QDateTime date = cocStoredDate(coc.date);
    const QDateTime time = cocStoredTime(coc.time);
    bool archived = false;
    bool preventArchive = false;
    bool newerEntryExists = false;
    {
        QSqlQuery& q = w.run(Writer::ItemState, {date, date, time, item.key});
        if (!q.next())
            throw Error(QStringLiteral("Property number %1 does not exist.").arg(item.evpNo));
        archived = q.value(0).toInt() != 0;
        preventArchive = q.value(1).toInt() != 0;
        newerEntryExists = q.value(2).toInt() > 0;
        q.finish();
    }
    if (archived)
        return Outcome::AlreadyArchived;
    const bool archive = coc.archive && !preventArchive;
    w.run(Writer::InsertEntry, {newUniqueKey(), item.evpNo, date, time, coc.person, coc.event, coc.location, coc.sealed,
                                coc.sealBroken, coc.resealed});
    // An entry dated before the item's newest one leaves the flags to that newer entry.
    if (event && !newerEntryExists)
        w.run(Writer::UpdateFlags, {coc.custody, archive, item.key});
    return coc.archive && preventArchive ? Outcome::Prevented : Outcome::Added;
}

Custody::Outcome Custody::addEntryToItem(const QString& evpNo, const CocEntry& coc, const std::optional<CustodyEvent>& event)
{
    checkEntryWidths(coc);
    WdSqlDatabase& db = m_module.dbEvidence();
    const LockedItem item{evpNo, lockItem(evpNo)};
    Outcome outcome = Outcome::Added;
    try {
        Transaction transaction(db);
        outcome = writeEntry(item, coc, event);
        transaction.commit();
    } catch (...) {
        recordlocks::unlockRecordByKey(db, itemTable, item.key);
        throw;
    }
    recordlocks::unlockRecordByKey(db, itemTable, item.key);
    return outcome;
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
        for (const LockedItem& item : items)
            outcomes.push_back(writeEntry(item, coc, event));
        transaction.commit();
    } catch (...) {
        // The whole batch was rolled back: the items before the failing one still get their entries.
        const std::size_t done = outcomes.size();
        outcomes.clear();
        if (done > 0) {
            Transaction transaction(db);
            for (std::size_t i = 0; i < done; ++i)
                outcomes.push_back(writeEntry(items[i], coc, event));
            transaction.commit();
            count();
        }
        throw;
    }
    count();
}

BulkCocResult Custody::bulkAddCoc(DataSet& propertySet, const CocEntry& coc)
{
    // Items are written in batches, each in one transaction, while the record locks of all its items
    // are held: a commit per item would cost more than the writes.
    constexpr int batchSize = 500;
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
        for (int start = 0; start < count; start += batchSize) {
            std::vector<LockedItem> locked;
            std::exception_ptr failure;
            try {
                for (int row = start; row < std::min(count, start + batchSize); ++row) {
                    const QString evpNo = propertySet.valueAt(row, evpNoField).toString().trimmed();
                    const QString key = keyField >= 0 ? propertySet.valueAt(row, keyField).toString().trimmed() : QString();
                    locked.push_back({evpNo, lockItem(evpNo, key)});
                }
            } catch (...) {
                failure = std::current_exception();
            }
            try {
                writeLockedItems(locked, coc, event, result);
            } catch (...) {
                for (const LockedItem& item : locked)
                    recordlocks::unlockRecordByKey(db, itemTable, item.key);
                throw;
            }
            for (const LockedItem& item : locked)
                recordlocks::unlockRecordByKey(db, itemTable, item.key);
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
    prompter().information(bulkCocSummary(result, coc.archive));
    return result;
}

} // namespace ek
