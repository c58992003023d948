// Another workstation for the backup tests: adds items, each with two custody entries in the same
// transaction and sealed as the program seals them, until it is killed, and prints the number of
// items it has committed after each one. Arguments: the suite's configuration file.
#include "db/UniqueKey.h"
#include "db/WdSqlDatabase.h"
#include "evidence/CustodyChain.h"
#include "tools/SuiteConfig.h"

#include <QCoreApplication>
#include <QDateTime>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: custody_writer_worker INI-FILE\n");
        return 2;
    }
    try {
        ek::tools::SuiteConnection connection(QString::fromLocal8Bit(argv[1]), QStringLiteral("EVIDENCE"));
        ek::WdSqlDatabase& db = connection.db();
        for (int n = 1;; ++n) {
            const QString item = QStringLiteral("BKW26EVP%1").arg(n, 6, 10, QLatin1Char('0'));
            const QDateTime now = QDateTime::currentDateTime();
            const QString itemKey = ek::newUniqueKey();
            ek::custodychain::ItemChange change;
            ek::Transaction transaction(db);
            // A new item: nothing was there for a head to judge.
            const ek::custodychain::HeadsBefore before(db, {});
            db.exec(QStringLiteral("INSERT INTO EVP_PRP (UNIQUEKEY, EVPNO, CUSTODY, EVIDENCE) VALUES (:Key, :Item, 1, 1)"),
                    {{QStringLiteral("Key"), itemKey}, {QStringLiteral("Item"), item}});
            for (const char* event : {"RECEIVED", "STORED"}) {
                change.newEntryKeys << ek::newUniqueKey();
                db.exec(QStringLiteral("INSERT INTO EVP_COC (UNIQUEKEY, EVPNO, DATE, TIME, EVENT) VALUES (:Key, :Item, :Date, :Time, :Event)"),
                        {{QStringLiteral("Key"), change.newEntryKeys.last()},
                         {QStringLiteral("Item"), item},
                         {QStringLiteral("Date"), now},
                         {QStringLiteral("Time"), now},
                         {QStringLiteral("Event"), QString::fromLatin1(event)}});
            }
            ek::custodychain::resealItem(db, itemKey, before, change);
            transaction.commit();
            std::fprintf(stdout, "%d\n", n);
            std::fflush(stdout);
        }
    } catch (const ek::Error& e) {
        std::fprintf(stdout, "ERROR %s\n", e.what());
        return 1;
    }
}
