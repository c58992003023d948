#include "evidence/BatchScan.h"

#include "db/Barcodes.h"
#include "db/Error.h"
#include "db/SqlDialect.h"
#include "db/WdMSQuery.h"
#include "db/WdSqlDatabase.h"
#include "evidence/Custody.h"
#include "evidence/EvidenceModule.h"
#include "evidence/EvidenceStatements.h"
#include "evidence/EvidenceRows.h"
#include "evidence/StorageLocations.h"

#include <QSet>
#include <QSqlQuery>

namespace ek {

namespace {

const QString whereMacro = QStringLiteral("WHERE");
const QString agencyParam = QStringLiteral("Agency");
const QString keysParam = QStringLiteral("Keys");
// The width of EVP_PRP.EVPNO: a longer code cannot be a property number.
constexpr int evpNoWidth = 15;
const QString locationPrefix = QStringLiteral("LOCNO");

bool hasControlCharacter(const QString& text)
{
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return true;
    return false;
}

// The code as it may be shown back to the user: printable, and not a screenful.
QString shown(const QString& code)
{
    QString text;
    for (const QChar c : code.left(40))
        text += c.isPrint() ? c : QChar(u'?');
    return code.size() > 40 ? text + QStringLiteral("...") : text;
}

QString locationDescription(EvidenceModule& module, qint64 locNo)
{
    WdMSQuery& locations = module.qryEvpLocLookup();
    if (!locations.isActive())
        locations.open();
    const int number = locations.fieldIndexOrThrow(QStringLiteral("LOCNO"));
    const int description = locations.fieldIndexOrThrow(QStringLiteral("Description"));
    for (int row = 0; row < locations.recordCount(); ++row)
        if (!locations.valueAt(row, number).isNull() && locations.valueAt(row, number).toLongLong() == locNo)
            return locations.valueAt(row, description).toString().trimmed();
    return {};
}

} // namespace

BatchScan::PartlyDone::PartlyDone(const QString& error, int done, int untouched)
    : Error(done == 0 ? error
                      : error + QStringLiteral("\n\n%1 item(s) were done before the error and left the list; the %2 item(s) still "
                                               "listed were not changed.")
                                    .arg(done)
                                    .arg(untouched)),
      m_done(done), m_untouched(untouched)
{
}

BatchScan::BatchScan(EvidenceModule& module) : m_module(module) {}

BatchScan::~BatchScan() = default;

void BatchScan::remove(int row)
{
    if (row >= 0 && row < m_items.size())
        m_items.removeAt(row);
}

QString BatchScan::instruction() const
{
    return m_items.isEmpty() ? QStringLiteral("Scan the item barcodes you wish to perform a batch operation on or scan a location "
                                              "barcode to select all items from that location.")
                             : QStringLiteral("Scan the item barcodes you wish to perform a batch operation on or scan a location "
                                              "barcode to move the scanned items to that location.");
}

BatchScan::Outcome BatchScan::scan(const QString& typed)
{
    using Kind = Outcome::Kind;
    const QString code = typed.trimmed();
    if (code.isEmpty())
        return {Kind::Refused, QStringLiteral("Nothing was scanned.")};
    if (hasControlCharacter(code))
        return {Kind::Refused, QStringLiteral("The scanned code contains a control character; it cannot be a property number or a "
                                              "location barcode.")};

    if (code.startsWith(locationPrefix, Qt::CaseInsensitive)) {
        const qint64 locNo = barcode::barcodeToLocNo(code);
        // A location barcode is the prefix and ten digits; anything else there names no location.
        if (locNo < 0)
            return {Kind::Refused, shown(code) + QStringLiteral(" is not a location barcode.")};
        if (m_items.isEmpty()) {
            // The item's location number is text: the number is bound as its decimal text.
            const Collected collected =
                collect(QStringLiteral("WHERE F.LOCNO = :LOCNo"), QStringLiteral("LOCNo"), QString::number(locNo));
            Outcome outcome{Kind::LocationCollected};
            outcome.locNo = locNo;
            outcome.added = collected.added;
            return outcome;
        }
        const QString description = locationDescription(m_module, locNo);
        if (description.isEmpty())
            return {Kind::UnknownLocation, QStringLiteral("Unknown location.")};
        Outcome outcome{Kind::MoveOffered};
        outcome.locNo = locNo;
        outcome.question = QStringLiteral("Update storage location of the selected property item(s) to %1?").arg(description);
        return outcome;
    }

    // Only the exact number can name an item; a longer code is not asked for.
    if (code.size() > evpNoWidth)
        return {Kind::ItemNotFound, QStringLiteral("Evidence record not found.")};
    const Collected collected = collect(QStringLiteral("WHERE F.EVPNO = :EVPNo"), QStringLiteral("EVPNo"), code);
    if (collected.found == 0)
        return {Kind::ItemNotFound, QStringLiteral("Evidence record not found.")};
    return {collected.added > 0 ? Kind::ItemAdded : Kind::ItemAlreadyListed};
}

BatchScan::Collected BatchScan::collect(const QString& condition, const QString& param, const QVariant& value)
{
    WdMSQuery& q = m_module.qryScannedItem();
    q.close();
    const bool everyAgency = m_module.seesEveryAgency();
    // The statement ends with its condition, so the order follows it: a location's items by number.
    q.setMacro(whereMacro, condition + (everyAgency ? QString() : QStringLiteral(" AND F.AGENCY = :Agency"))
                               + QStringLiteral(" ORDER BY F.EVPNO"));
    q.paramByName(param).value = value;
    if (!everyAgency)
        q.paramByName(agencyParam).value = m_module.agencyAbbrev();
    Collected collected;
    try {
        q.open();
        collected.found = q.recordCount();
        const int evpNo = q.fieldIndexOrThrow(QStringLiteral("EVPNO"));
        const int article = q.fieldIndexOrThrow(QStringLiteral("ARTICLE"));
        const int description = q.fieldIndexOrThrow(QStringLiteral("DESCRIPT"));
        const int location = q.fieldIndexOrThrow(QStringLiteral("Location"));
        const int key = q.fieldIndexOrThrow(QStringLiteral("UNIQUEKEY"));
        for (int row = 0; row < q.recordCount(); ++row) {
            Item item{q.valueAt(row, evpNo).toString().trimmed(), q.valueAt(row, article).toString().trimmed(),
                      q.valueAt(row, description).toString().trimmed(), q.valueAt(row, location).toString().trimmed(),
                      q.valueAt(row, key).toString().trimmed()};
            const bool listed = std::any_of(m_items.cbegin(), m_items.cend(), [&](const Item& i) { return i.key == item.key; });
            if (!listed) {
                m_items.append(item);
                ++collected.added;
            }
        }
    } catch (...) {
        q.close();
        throw;
    }
    q.close();
    return collected;
}

WdMSQuery& BatchScan::openSelection(int first, int count)
{
    WdSqlDatabase& db = m_module.dbEvidence();
    if (!m_selection) {
        // The keys go in as one bound list, however many the list holds.
        QString condition = db.dialect().inTextList(QStringLiteral("F.UNIQUEKEY"));
        condition.replace(QLatin1Char('?'), QLatin1Char(':') + keysParam);
        m_selection = std::make_unique<WdMSQuery>(&db, evidencesql::scannedItem(db.engine()));
        m_selection->setObjectName(QStringLiteral("qryBatchItems"));
        m_selection->setReadOnly(true);
        m_selection->setRecordLocksMake(false);
        m_selection->setMacro(whereMacro, QStringLiteral("WHERE ") + condition);
    }
    QStringList keys;
    keys.reserve(count);
    for (int i = first; i < first + count; ++i)
        keys << m_items[i].key;
    m_selection->close();
    m_selection->paramByName(keysParam).value = db.dialect().textList(keys);
    m_selection->open();
    return *m_selection;
}

// The listed items in chunks, each read afresh by its keys and handed to the operation, which
// writes it in transactions of its own. The items of a chunk that was finished leave the list; of a
// chunk that failed or was cancelled, those that `doneInChunk` finds done. The items still listed
// afterwards are the untouched ones.
template <typename Result, typename Operation>
Result BatchScan::inChunks(const BulkProgress& progress, const ChunkHooks& hooks, Operation operation,
                           void (*add)(Result&, const Result&), QStringList (*lockedElsewhere)(const Result&))
{
    Result total;
    const int count = int(m_items.size());
    int done = 0;
    QSet<QString> doneKeys;
    try {
        while (done < count) {
            const int size = std::min(chunkSize, count - done);
            if (hooks.beforeChunk)
                hooks.beforeChunk(done, size);
            WdMSQuery& selection = openSelection(done, size);
            const int first = done;
            const BulkProgress step{[&](int d, int) { return progress.report(first + d, count); }};
            Result part;
            try {
                part = operation(selection, step);
            } catch (...) {
                if (hooks.doneInChunk)
                    doneKeys += hooks.doneInChunk(first, size);
                throw;
            }
            selection.close();
            add(total, part);
            if (part.cancelled) {
                if (hooks.doneInChunk)
                    doneKeys += hooks.doneInChunk(first, size);
                break;
            }
            // Items another workstation held got nothing: they stay listed for another try.
            QSet<QString> kept;
            for (const QString& number : lockedElsewhere(part))
                kept.insert(number.trimmed().toUpper());
            for (int i = first; i < first + size; ++i)
                if (!kept.contains(m_items[i].evpNo.toUpper()))
                    doneKeys.insert(m_items[i].key);
            done += size;
        }
    } catch (...) {
        if (m_selection)
            m_selection->close();
        const int listed = int(m_items.size());
        m_items.removeIf([&](const Item& item) { return doneKeys.contains(item.key); });
        const int left = int(m_items.size());
        if (left == listed)
            throw;
        try {
            throw;
        } catch (const Error& e) {
            throw PartlyDone(e.message(), listed - left, left);
        }
    }
    m_items.removeIf([&](const Item& item) { return doneKeys.contains(item.key); });
    return total;
}

LocationUpdateResult BatchScan::moveTo(qint64 locNo, const BulkProgress& progress)
{
    // A chunk's move that fails is rolled back whole, and moving an item again does no harm: a
    // failed or cancelled chunk stays listed.
    return inChunks<LocationUpdateResult>(
        progress, {}, [&](WdMSQuery& items, const BulkProgress& step) { return updateStorageLocation(m_module, items, locNo, step); },
        [](LocationUpdateResult& total, const LocationUpdateResult& part) {
            total.total += part.total;
            total.addCounts(part);
            total.cancelled = total.cancelled || part.cancelled;
        },
        [](const LocationUpdateResult& part) { return part.lockedNumbers; });
}

// How many entries with the date, time and event of `coc` each listed item of a chunk has, by
// upper-cased property number.
QHash<QString, int> BatchScan::matchingEntries(const CocEntry& coc, int first, int count)
{
    WdSqlDatabase& db = m_module.dbEvidence();
    QStringList numbers;
    for (int i = first; i < first + count; ++i)
        numbers << m_items[i].evpNo;
    const evidencerows::CustodyEntryRow row = evidencerows::custodyEntryRow({}, {}, coc);
    QString sql = QStringLiteral("SELECT EVPNO, COUNT(*) FROM EVP_COC WHERE DATE = :D AND TIME = :T AND EVENT = :E AND ")
                  + db.dialect().inTextList(QStringLiteral("EVPNO")) + QStringLiteral(" GROUP BY EVPNO");
    sql.replace(QLatin1Char('?'), QStringLiteral(":Numbers"));
    QHash<QString, int> found;
    QSqlQuery q = db.exec(sql, {{QStringLiteral("D"), evidencerows::valueOf(row, evidencerows::CustodyEntryColumn::Date)},
                                {QStringLiteral("T"), evidencerows::valueOf(row, evidencerows::CustodyEntryColumn::Time)},
                                {QStringLiteral("E"), coc.event},
                                {QStringLiteral("Numbers"), db.dialect().textList(numbers)}});
    while (q.next())
        found.insert(q.value(0).toString().trimmed().toUpper(), q.value(1).toInt());
    return found;
}

BulkCocResult BatchScan::addCustodyEntry(const CocEntry& coc, const BulkProgress& progress)
{
    // Of a chunk that fails or is cancelled, the items before the failing one keep their entries (each
    // goes in a transaction of its own then): they are told by the entries they had before.
    QHash<QString, int> before;
    ChunkHooks hooks;
    hooks.beforeChunk = [&](int first, int count) { before = matchingEntries(coc, first, count); };
    hooks.doneInChunk = [&](int first, int count) {
        QSet<QString> done;
        const QHash<QString, int> after = matchingEntries(coc, first, count);
        for (int i = first; i < first + count; ++i) {
            const QString number = m_items[i].evpNo.toUpper();
            if (after.value(number) > before.value(number))
                done.insert(m_items[i].key);
        }
        return done;
    };
    return inChunks<BulkCocResult>(
        progress, hooks, [&](WdMSQuery& items, const BulkProgress& step) { return m_module.bulkAddCoc(items, coc, step); },
        [](BulkCocResult& total, const BulkCocResult& part) {
            total.added += part.added;
            total.prevented += part.prevented;
            total.alreadyArchived += part.alreadyArchived;
            total.preventedList += part.preventedList;
            total.done += part.done;
            total.total += part.total;
            total.cancelled = total.cancelled || part.cancelled;
            total.locked += part.locked;
            total.lockedList += part.lockedList;
        },
        [](const BulkCocResult& part) { return part.lockedList.split(QLatin1Char('\n'), Qt::SkipEmptyParts); });
}

} // namespace ek
