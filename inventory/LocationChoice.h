#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace ek::inventory {

class InventoryModule;

// A storage location as the picking window lists it.
struct Location
{
    qint64 locNo = 0;
    QString description; // empty for a location without a building

    bool operator==(const Location&) const = default;
};

// Locations to choose from, each number at most once, shown in number order.
class LocationList
{
public:
    void add(const Location& location) { m_items.append(location); }
    // The entry of that number, or nullptr.
    const Location* find(qint64 locNo) const;
    // Removes the entry of that number and returns it; nothing when it is not listed.
    std::optional<Location> take(qint64 locNo);
    void sort();

    const QList<Location>& items() const { return m_items; }
    bool isEmpty() const { return m_items.isEmpty(); }
    qsizetype size() const { return m_items.size(); }
    void clear() { m_items.clear(); }

private:
    QList<Location> m_items;
};

// An inventory's locations and every other storage location, for picking the set a partial inventory
// audits. A location the inventory names that no longer exists is listed as included, without a
// description, so that the user can take it out.
struct LocationChoice
{
    LocationList available;
    LocationList included;
};
LocationChoice loadLocationChoice(InventoryModule& module, const QString& inventoryKey);

} // namespace ek::inventory
