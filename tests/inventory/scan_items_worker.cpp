// A second workstation scanning for the inventory tests. Arguments: evidence connection string,
// inventory key, personnel number, location barcode, then the item barcodes. Waits for a line on its
// input, so that two workers start together, then scans the location and every item through a
// scanning session and prints "DONE" and the number of items recorded, or "ERROR" and the message.
#include "db/Error.h"
#include "db/WdSqlDatabase.h"
#include "inventory/InventoryModule.h"
#include "inventory/InventoryScan.h"

#include <QCoreApplication>
#include <QDateTime>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 5) {
        std::fprintf(stderr, "usage: scan_items_worker CONNECTION-STRING INVENTORY-KEY PERNO LOCATION [ITEM ...]\n");
        return 2;
    }
    try {
        ek::WdSqlDatabase evidence;
        evidence.setConnectionString(QString::fromLocal8Bit(argv[1]));
        ek::inventory::InventoryModule module(evidence);
        ek::inventory::InventoryScanSession session(module, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), true, {});
        char line[64];
        (void)std::fgets(line, sizeof line, stdin);
        session.process(QString::fromLocal8Bit(argv[4]), QDateTime::currentDateTime());
        int recorded = 0;
        for (int i = 5; i < argc; ++i)
            recorded += session.process(QString::fromLocal8Bit(argv[i]), QDateTime::currentDateTime()).recorded ? 1 : 0;
        std::fprintf(stdout, "DONE %d\n", recorded);
        return 0;
    } catch (const ek::Error& e) {
        std::fprintf(stdout, "ERROR %s\n", e.what());
        return 1;
    }
}
