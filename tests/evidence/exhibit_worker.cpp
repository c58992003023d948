// Another workstation adding exhibits to one offense, for the exhibit-number race test.
// Arguments: the Evidence, Offense, CAD and Cfg connection strings, the offense number and how many
// items to add. Connects, says READY, waits for a line on standard input so that both workstations
// start together, then adds each item as the record view does: a new item, its offense number, the
// exhibit number filled in when the field is entered, saved. Writes DONE at the end.
#include "db/Error.h"
#include "db/WdMSQuery.h"
#include "evidence/EvidenceModule.h"
#include "evidence/EvidenceRecord.h"

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 7) {
        std::fprintf(stderr, "usage: exhibit_worker EVIDENCE OFFENSE CAD CFG OFFENSENO COUNT\n");
        return 2;
    }
    try {
        const QStringList args = QCoreApplication::arguments();
        ek::EvidenceModule module({args[1], args[2], args[3], args[4]});
        module.applyLogin(QStringLiteral("WORKER"), QStringLiteral("SO"));
        std::cout << "READY" << std::endl;
        std::string line;
        std::getline(std::cin, line);

        ek::EvidenceRecord record(module);
        for (int n = 0; n < args[6].toInt(); ++n) {
            ek::WdMSQuery& item = module.qryViewEvp();
            item.close();
            item.paramByName(QStringLiteral("EvpNo")).value = module.addNewEvidenceRecord();
            item.open();
            record.setFieldText(QStringLiteral("OFFENSENO"), args[5]);
            record.fillExhibitNumber();
            record.save();
        }
        std::cout << "DONE" << std::endl;
    } catch (const ek::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
