// Another workstation for the record-lock tests. Arguments: connection string, table, key, and how:
//   hold (the default)  locks the row, prints "LOCKED" and holds the lock until it is killed;
//   try                 tries the lock once without reading the row, prints "LOCKED" or "REFUSED"
//                       followed by the holder's program name ("-" when it could not be read), and ends.
#include "db/RecordLocks.h"
#include "db/WdSqlDatabase.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool tryOnce = argc == 5 && std::strcmp(argv[4], "try") == 0;
    if (argc != 4 && !tryOnce && !(argc == 5 && std::strcmp(argv[4], "hold") == 0)) {
        std::fprintf(stderr, "usage: lock_holder_worker CONNECTION-STRING TABLE KEY [hold|try]\n");
        return 2;
    }
    const QString table = QString::fromLocal8Bit(argv[2]);
    const QString key = QString::fromLocal8Bit(argv[3]);
    try {
        ek::WdSqlDatabase db;
        db.setConnectionString(QString::fromLocal8Bit(argv[1]));
        db.open();
        if (tryOnce) {
            const QList<ek::RefusedLock> refused = ek::recordlocks::tryLockRecordsByKeys(db, table, {key});
            if (refused.isEmpty())
                std::fprintf(stdout, "LOCKED\n");
            else
                std::fprintf(stdout, "REFUSED %s\n",
                             refused.first().holder
                                 ? refused.first().holder->programName.toLocal8Bit().constData()
                                 : "-");
            ek::recordlocks::releaseAll();
            return 0;
        }
        if (!ek::recordlocks::lockRecordByKey(db, table, key)) {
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
