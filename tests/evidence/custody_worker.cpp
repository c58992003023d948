// Another workstation adding custody entries, for the concurrency test of the custody writes.
// Arguments: the Evidence, Offense, CAD and Cfg connection strings, the number of items, the worker's
// number (0 or 1) and its event. Connects, says READY, waits for a line on standard input so that both
// workstations start together, then adds one entry to each item SO26EVP000001.. (worker 1 from the
// last item back), trying again while the other workstation holds the item. Writes DONE at the end.
#include "db/Error.h"
#include "db/WdMSQuery.h"
#include "evidence/Custody.h"
#include "evidence/EvidenceModule.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 8) {
        std::fprintf(stderr, "usage: custody_worker EVIDENCE OFFENSE CAD CFG COUNT WORKER EVENT\n");
        return 2;
    }
    try {
        const QStringList args = QCoreApplication::arguments();
        ek::EvidenceModule module({args[1], args[2], args[3], args[4]});
        module.applyLogin(QStringLiteral("WORKER%1").arg(args[6]), QStringLiteral("SO"));
        const int count = args[5].toInt();
        const int worker = args[6].toInt();
        std::cout << "READY" << std::endl;
        std::string line;
        std::getline(std::cin, line);

        for (int n = 0; n < count; ++n) {
            const int i = worker == 0 ? n : count - 1 - n;
            ek::CocEntry coc;
            coc.date = QDate(2026, 3, 1);
            // Each item's newest entry belongs to worker (i % 2): the flags must follow it, whichever
            // workstation writes last.
            coc.time = QTime(8, 0).addSecs(2 * i + ((i + worker) % 2 == 0 ? 1 : 0));
            coc.person = QStringLiteral("WORKER%1").arg(worker);
            coc.event = args[7];
            coc.custody = module.custody().findEvent(coc.event)->custody;
            const QString evpNo = QStringLiteral("SO26EVP%1").arg(i + 1, 6, 10, QLatin1Char('0'));
            ek::WdMSQuery item(&module.dbEvidence(), {QStringLiteral("SELECT UNIQUEKEY, EVPNO, ARCHIVE, PreventArchive FROM EVP_PRP WHERE EVPNO = :EvpNo")});
            item.paramByName(QStringLiteral("EvpNo")).value = evpNo;
            item.open();
            for (int attempt = 0; module.custody().bulkAddCoc(item, coc).locked > 0; ++attempt) {
                if (attempt > 10000)
                    throw ek::Error(QStringLiteral("%1 stayed locked by the other workstation.").arg(evpNo));
                QThread::usleep(500);
            }
        }
        std::cout << "DONE" << std::endl;
    } catch (const ek::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
