/*
 * Loads both sides of the location picker from the database: every storage location the inventory
 * does not name, and each location number it does name, both using the shared description rule.
 * Each result fills a LocationList that is then sorted by number; find and take search it linearly
 * by number.
 */
#include "inventory/LocationChoice.h"

#include "db/Schema.h"
#include "db/WdSqlDatabase.h"
#include "inventory/InventoryModule.h"

#include <QSqlQuery>
#include <algorithm>

namespace ek::inventory {

namespace {

// The description the inventory windows show everywhere: none for a location without a building.
QString description(const QString& alias)
{
    return QStringLiteral("CASE WHEN COALESCE(%1.BUILDING, '') <> '' THEN %2 ELSE '' END")
        .arg(alias, schema::locationDescription(alias).trimmed());
}

void fill(LocationList& list, QSqlQuery rows)
{
    while (rows.next())
        list.add({rows.value(0).toLongLong(), rows.value(1).toString()});
    // Sorted after filling because neither query orders its rows.
    list.sort();
}

} // namespace

const Location* LocationList::find(qint64 locNo) const
{
    const auto it = std::find_if(m_items.cbegin(), m_items.cend(), [locNo](const Location& l) { return l.locNo == locNo; });
    return it == m_items.cend() ? nullptr : &*it;
}

std::optional<Location> LocationList::take(qint64 locNo)
{
    const auto it = std::find_if(m_items.begin(), m_items.end(), [locNo](const Location& l) { return l.locNo == locNo; });
    if (it == m_items.end())
        return std::nullopt;
    Location taken = *it;
    m_items.erase(it);
    return taken;
}

void LocationList::sort()
{
    // stable_sort keeps entries of equal number in the order they were added.
    std::stable_sort(m_items.begin(), m_items.end(), [](const Location& a, const Location& b) { return a.locNo < b.locNo; });
}

LocationChoice loadLocationChoice(InventoryModule& module, const QString& inventoryKey)
{
    WdSqlDatabase& db = module.dbEvidence();
    const QVariantMap key{{QStringLiteral("K"), inventoryKey}};
    LocationChoice choice;
    fill(choice.available,
         db.exec(QStringLiteral("SELECT G.LOCNO, ") + description(QStringLiteral("G"))
                     + QStringLiteral(" FROM EVP_LOC G WHERE NOT EXISTS (SELECT 1 FROM EvidenceInvLocations L "
                                      "WHERE L.EvidenceInvKey = :K AND L.Locno = G.LOCNO)"),
                 key));
    // DISTINCT lists a number named twice only once. The LEFT JOIN keeps numbers with no EVP_LOC
    // row, and their description comes out empty because a null BUILDING yields ''.
    fill(choice.included,
         db.exec(QStringLiteral("SELECT DISTINCT L.Locno, ") + description(QStringLiteral("G"))
                     + QStringLiteral(" FROM EvidenceInvLocations L LEFT JOIN EVP_LOC G ON G.LOCNO = L.Locno WHERE L.EvidenceInvKey = :K"),
                 key));
    return choice;
}

} // namespace ek::inventory
