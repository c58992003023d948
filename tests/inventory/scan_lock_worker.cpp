// Another workstation for the scanning-lock tests. Arguments: evidence connection string, inventory
// key, personnel number, computer name. Takes the scanning lock and prints "LOCKED", or "ERROR" and
// the message; then holds the lock until a line arrives on its input (or the input ends), gives it
// back, prints "RELEASED" and ends. Killed instead, it gives back nothing itself.
#include "db/Error.h"
#include "db/WdSqlDatabase.h"
#include "inventory/ScanningLocks.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: scan_lock_worker CONNECTION-STRING INVENTORY-KEY PERNO COMPUTER\n");
        return 2;
    }
    try {
        ek::WdSqlDatabase evidence;
        evidence.setConnectionString(QString::fromLocal8Bit(argv[1]));
        ek::inventory::ScanningLock lock(evidence, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                                         QString::fromLocal8Bit(argv[4]));
        std::fprintf(stdout, "LOCKED\n");
        std::fflush(stdout);
        char line[64];
        (void)std::fgets(line, sizeof line, stdin);
        lock.release();
        std::fprintf(stdout, "RELEASED\n");
        return 0;
    } catch (const ek::Error& e) {
        std::fprintf(stdout, "ERROR %s\n", e.what());
        return 1;
    }
}
