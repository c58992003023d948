/*
 * Seeds sample partial inventories into the evidence database. For each inventory it picks storage
 * locations that have a building, writes the inventory row and its locations, reads the items in
 * custody there, and writes scan rows for most of them, all inside one transaction. After that
 * transaction commits, a finished inventory is closed through InventoryModule, and all but the
 * newest finished one are approved. One random source and one key sequence are shared by the whole
 * loop, and the counts written are summed into the result.
 */
#include "tools/InventorySeeder.h"

#include "db/Error.h"
#include "db/WdSqlDatabase.h"
#include "inventory/InventoryModule.h"
#include "tools/BulkInserter.h"
#include "tools/SampleRandom.h"

#include <QSqlQuery>

namespace ek::tools {

namespace {

// The text form given to DateStart and ScanDate, a date-time with milliseconds.
QString stamp(const QDateTime& moment)
{
    return moment.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// An item in custody as read from EVP_PRP: the location its record names becomes ExpectedLocno of
// its scan.
struct Held
{
    QString evpNo;
    qint64 locNo = 0;
};

} // namespace

InventorySeedResult seedInventories(WdSqlDatabase& evidence, const InventorySeedOptions& options)
{
    // finished may be 0, and then only the open inventory is written.
    if (options.finished < 0 || options.locationsEach < 1)
        throw Error(QStringLiteral("Inventories need at least one location each."));
    SampleRandom random(options.seed);
    KeySequence keys;
    QVector<qint64> places;
    QSqlQuery q = evidence.exec(QStringLiteral("SELECT LOCNO FROM EVP_LOC WHERE COALESCE(BUILDING, '') <> '' ORDER BY LOCNO"));
    while (q.next())
        places << q.value(0).toLongLong();
    q.finish();
    InventorySeedResult result;
    // Without a location that has a building there is nothing to audit, so the result stays at
    // zero inventories and rows.
    if (places.isEmpty())
        return result;
    // The first employee number in order stands as the scanner of every item and as the approver.
    const QString perNo = evidence.scalar(QStringLiteral("SELECT TOP 1 PERNO FROM EmpMast..EMPMAST ORDER BY PERNO")).toString();
    inventory::InventoryModule module(evidence);

    // Runs finished + 1 times, and the last pass is the open inventory. With finished 3, passes 0,
    // 1 and 2 start 270, 180 and 90 days before today, and pass 3 starts yesterday, each at 8:00.
    for (int n = 0; n <= options.finished; ++n) {
        const bool open = n == options.finished;
        const QDateTime started(options.today.addDays(open ? -1 : -90 * (options.finished - n)), QTime(8, 0));
        QVector<qint64> audited;
        // A repeated pick is dropped, so an inventory may audit fewer than locationsEach places.
        // The size check ends the loop once every place is taken.
        for (int i = 0; i < options.locationsEach && audited.size() < places.size(); ++i) {
            const qint64 place = random.pick(places);
            if (!audited.contains(place))
                audited << place;
        }
        const QString key = keys.next();
        QVector<Held> held;
        {
            Transaction transaction(evidence);
            evidence.exec(QStringLiteral("INSERT INTO EvidenceInv (UniqueKey, Description, DateStart, IsPartial) VALUES (:K, :D, :S, 1)"),
                          {{QStringLiteral("K"), key},
                           {QStringLiteral("D"), open ? QStringLiteral("SPOT CHECK %1").arg(started.date().toString(Qt::ISODate))
                                                      : QStringLiteral("LOCATION AUDIT %1").arg(started.date().toString(Qt::ISODate))},
                           {QStringLiteral("S"), stamp(started)}});
            BulkInserter locations(evidence, QStringLiteral("EvidenceInvLocations"), {"UniqueKey", "EvidenceInvKey", "Locno"});
            QStringList marks;
            QVariantList numbers;
            for (qint64 place : audited) {
                locations.add({keys.next(), key, place});
                marks << QStringLiteral("?");
                numbers << QString::number(place);
            }
            locations.flush();
            // The IN list has one placeholder per audited place, and the location numbers are
            // bound positionally as text.
            QSqlQuery items = evidence.execPositional(
                QStringLiteral("SELECT EVPNO, LOCNO FROM EVP_PRP WHERE CUSTODY = 1 AND ARCHIVE = 0 AND LOCNO IN (%1)").arg(marks.join(u',')),
                numbers);
            while (items.next())
                held << Held{items.value(0).toString(), items.value(1).toString().toLongLong()};
            items.finish();
            BulkInserter scans(evidence, QStringLiteral("EvidenceInvItems"),
                               {"UniqueKey", "EvidenceInvKey", "Evpno", "ScanDate", "ExpectedLocno", "FoundLocno", "Archive", "Custody", "UserID"});
            for (const Held& h : held) {
                // Found where expected, elsewhere among the audited places, not found; an open
                // inventory has come half way.
                const int outcome = random.weighted({94, 3, 3});
                // Outcome 2 writes no scan. An open inventory also skips about half of the rest.
                if (outcome == 2 || (open && random.chance(0.5)))
                    continue;
                const qint64 found = outcome == 1 ? random.pick(audited) : h.locNo;
                // Scan times fall up to 86400 seconds (one day) after the start.
                scans.add({keys.next(), key, h.evpNo, stamp(started.addSecs(random.between(0, 3 * 8 * 3600))), h.locNo, found, 0, 1, perNo});
                ++result.itemRows;
            }
            scans.flush();
            transaction.commit();
        }
        if (!open) {
            // The rise in unscannedCount across finish is counted into itemRows, since finish
            // accounts for the items not scanned.
            const int before = module.unscannedCount(key);
            module.finish(key, started.addDays(3));
            result.itemRows += module.unscannedCount(key) - before;
            // Approves all finished inventories but the newest. With finished 3, passes 0 and 1
            // are approved and pass 2 is left finished only.
            if (n + 1 < options.finished)
                module.approve(key, perNo, started.addDays(5));
        }
        ++result.inventories;
    }
    return result;
}

} // namespace ek::tools
