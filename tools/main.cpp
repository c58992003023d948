// ekadmin: creates suites, demo data and test data for the property room program.
#include "tools/Ekadmin.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ekadmin"));
    QTextStream in(stdin);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int code = ek::tools::runEkadmin(QCoreApplication::arguments().mid(1), in, out, err);
    out.flush();
    err.flush();
    return code;
}
