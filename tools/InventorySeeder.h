#pragma once

#include <QDate>
#include <cstdint>

namespace ek {
class WdSqlDatabase;
}

namespace ek::tools {

struct InventorySeedOptions
{
    int finished = 3;            // finished inventories, the older ones approved
    int locationsEach = 5;       // storage locations each inventory audits
    std::uint64_t seed = 1;
    QDate today = QDate::currentDate();
};

struct InventorySeedResult
{
    int inventories = 0;
    qint64 itemRows = 0; // scans and missing items
};

// Adds partial inventories over the items in custody of a few storage locations each: `finished`
// of them scanned and finished the way the program finishes them (the items not found added as
// missing, the totals kept), the older ones approved, and one still open, half scanned. Most items
// are found where their records say, a few elsewhere, a few not at all.
InventorySeedResult seedInventories(WdSqlDatabase& evidence, const InventorySeedOptions& options);

} // namespace ek::tools
