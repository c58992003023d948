#pragma once

// ekadmin run as an administrator runs it, for the command-line tests.
#include "db/ConnectionString.h"
#include "db/Connector.h"
#include "tests/support/TestDatabases.h"
#include "tools/Ekadmin.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTextStream>
#include <gtest/gtest.h>

namespace ek::test {

struct RunResult
{
    int exitCode = -1;
    QString out;
    QString err;
};

// The password of the PostgreSQL test role.
inline QString postgresPassword()
{
    return connstr::value(postgresAdminConnectionString(), QStringLiteral("Password"));
}

// The suite's files never hold the server password: the tool and the program's connections take it
// from the environment, as a workstation would.
inline QProcessEnvironment toolEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (postgresConfigured() && !postgresPassword().isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), postgresPassword());
    return env;
}

inline RunResult ekadmin(const QStringList& args)
{
    QProcess process;
    process.setProcessEnvironment(toolEnvironment());
    process.start(QStringLiteral(EK_EKADMIN), args);
    if (!process.waitForFinished(300000)) {
        process.kill();
        process.waitForFinished();
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// ekadmin's commands run in this process, with an empty standard input.
inline RunResult ekadminInProcess(const QStringList& arguments)
{
    RunResult run;
    QString input;
    QTextStream in(&input);
    QTextStream out(&run.out);
    QTextStream err(&run.err);
    run.exitCode = tools::runEkadmin(arguments, in, out, err);
    out.flush();
    err.flush();
    return run;
}

// Runs one statement on the server's maintenance database as the test role; its first value.
inline QVariant onServer(const QString& sql)
{
    const ConnectionSettings s =
        ConnectionSettings::parse(connstr::applyOverlay(postgresAdminConnectionString(), "Initial Catalog=postgres;Schema=public"));
    const QString name = newQtConnectionName("tools-test");
    QVariant value;
    {
        QSqlDatabase db = openPhysicalConnection(s, name);
        QSqlQuery q(db);
        if (!q.exec(sql))
            ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
        else if (q.next())
            value = q.value(0);
    }
    closePhysicalConnection(name);
    return value;
}

} // namespace ek::test
