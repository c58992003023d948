// Another workstation drawing numbers, for the concurrency tests of the numbering routines.
// Arguments: connection string, kind (number, evpnumber, evidence, exhibit), count. Connects, says
// READY, waits for a line on standard input so that both workstations start together, then draws and
// writes one number per line.
#include "db/Error.h"
#include "db/ServerRoutines.h"
#include "db/WdSqlDatabase.h"

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

QString drawOne(ek::WdSqlDatabase& db, const QString& kind)
{
    using namespace ek::routines;
    if (kind == QLatin1String("number") || kind == QLatin1String("evpnumber")) {
        const NextNumberResult r =
            getNextNumber(db, kind == QLatin1String("number") ? "OFF" : "EVP", "SO", "KEY");
        if (r.returnValue != 0)
            throw ek::Error(r.nextNumber);
        return r.nextNumber;
    }
    if (kind == QLatin1String("evidence")) {
        const NewEvidenceRecordResult r = addNewEvidenceRecord(db, "worker", "SO", "KEY");
        if (r.returnValue != 0)
            throw ek::Error(QStringLiteral("error code %1").arg(r.returnValue));
        return r.newEvpNo;
    }
    if (kind == QLatin1String("exhibit"))
        return QString::number(getNextExhibitNo(db, "SO26OFF000001"));
    throw ek::Error(QStringLiteral("unknown kind ") + kind);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: next_number_worker CONNECTION-STRING KIND COUNT\n");
        return 2;
    }
    try {
        ek::WdSqlDatabase db;
        db.setConnectionString(QString::fromLocal8Bit(argv[1]));
        db.open();
        const QString kind = QString::fromLocal8Bit(argv[2]);
        const int count = std::atoi(argv[3]);
        std::fprintf(stdout, "READY\n");
        std::fflush(stdout);
        std::string go;
        std::getline(std::cin, go);
        for (int i = 0; i < count; ++i)
            std::fprintf(stdout, "%s\n", drawOne(db, kind).toUtf8().constData());
        std::fflush(stdout);
        return 0;
    } catch (const ek::Error& e) {
        std::fprintf(stderr, "ERROR %s\n", e.what());
        return 1;
    }
}
