// Holds one record lock from another process until it is killed: the other workstation of the
// record-lock tests. Arguments: connection string, table, key.
#include "db/RecordLocks.h"
#include "db/WdSqlDatabase.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: lock_holder_worker CONNECTION-STRING TABLE KEY\n");
        return 2;
    }
    try {
        ek::WdSqlDatabase db;
        db.setConnectionString(QString::fromLocal8Bit(argv[1]));
        db.open();
        if (!ek::recordlocks::lockRecordByKey(db, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]))) {
            std::fprintf(stdout, "NOROW\n");
            return 1;
        }
        std::fprintf(stdout, "LOCKED\n");
        std::fflush(stdout);
        for (;;)
            QThread::sleep(1);
    } catch (const ek::Error& e) {
        std::fprintf(stdout, "ERROR %s\n", e.what());
        return 1;
    }
}
