// The per-program lookups of the configuration components over the suite's ConnectLib table.
#include "db/Connector.h"
#include "db/WardlineIni.h"

#include <QSqlError>
#include <QSqlQuery>
#include <functional>

namespace ek {

namespace {

// The columns a program value may come from; the name is pasted into the statement, so nothing else passes.
QString connectLibColumn(const QString& fieldName)
{
    static const QStringList columns{QStringLiteral("ConnString"), QStringLiteral("HelpFile"),
                                     QStringLiteral("LogFile")};
    for (const QString& column : columns)
        if (column.compare(fieldName, Qt::CaseInsensitive) == 0)
            return column;
    throw Error(QStringLiteral("'%1' is not a column of the ConnectLib table.").arg(fieldName));
}

// Runs `read` on a connection of its own to the configuration database, not one of the program's,
// and closes it again on every way out.
void withConfigurationConnection(
    const QString& connectionString,
    const std::function<void(QSqlDatabase&, const SqlDialect&, const ConnectionSettings&)>& read)
{
    ConnectionSettings settings = ConnectionSettings::parse(connectionString);
    settings.lockTimeoutMs = -1; // waits for server locks without limit, as the suite's connections do
    const QString qtName = newQtConnectionName(QStringLiteral("connectlib"));
    struct Closer
    {
        QString name;
        ~Closer() { closePhysicalConnection(name); }
    } closer{qtName};
    QSqlDatabase db = openPhysicalConnection(settings, qtName);
    const std::unique_ptr<SqlDialect> dialect = SqlDialect::create(settings.engine, settings.suiteDatabase());
    read(db, *dialect, settings);
}

QSqlQuery runLookup(QSqlDatabase& db, const QString& sql, const QVariantList& values,
                    const ConnectionSettings& settings)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    bool ok = query.prepare(sql);
    if (ok) {
        for (const QVariant& v : values)
            query.addBindValue(v);
        ok = query.exec();
    }
    if (!ok)
        throw DbError(QStringLiteral("Cannot read the ConnectLib table of the %1: %2")
                          .arg(settings.describe(), query.lastError().text().trimmed()),
                      sql, values);
    return query;
}

} // namespace

QString WdCustomConfigInfo::getConnectString(const QString& programId) const
{
    if (baseConnectionString().isEmpty() || programId.isEmpty())
        return {};
    const QString value = getProgramValue(programId, QStringLiteral("ConnString"), connectionString());
    return value.isEmpty() ? QString() : applyConnectionStringOverlay(value, connectionStringOverlay());
}

QString WdCustomConfigInfo::getHelpPath(const QString& programId) const
{
    if (baseConnectionString().isEmpty() || programId.isEmpty())
        return {};
    return getProgramValue(programId, QStringLiteral("HelpFile"), helpFilePath());
}

QString WdCustomConfigInfo::getLogPath(const QString& programId) const
{
    if (baseConnectionString().isEmpty() || programId.isEmpty())
        return {};
    return getProgramValue(programId, QStringLiteral("LogFile"), logFilePath());
}

QString WdConfigInfo::getProgramValue(const QString& programId, const QString& fieldName,
                                      const QString& defaultValue) const
{
    const QString column = connectLibColumn(fieldName);
    QString result;
    withConfigurationConnection(connectionString(), [&](QSqlDatabase& db, const SqlDialect& dialect,
                                                        const ConnectionSettings& settings) {
        // The suite stores program identifiers in either case ("Cfg", "CFG").
        const QString sql = dialect.translate(QStringLiteral("SELECT ") + column +
                                              QStringLiteral(", UseInitial FROM ConnectLib (readuncommitted) "
                                                             "WHERE UPPER(ProgramID) = UPPER(?)"));
        QSqlQuery query = runLookup(db, sql, {programId}, settings);
        if (query.next())
            result = query.value(1).toLongLong() != 0 ? defaultValue : query.value(0).toString();
    });
    return result;
}

QStringList WdConfigInfo::getProgramList() const
{
    QStringList programs;
    withConfigurationConnection(connectionString(), [&](QSqlDatabase& db, const SqlDialect& dialect,
                                                        const ConnectionSettings& settings) {
        const QString sql = dialect.translate(
            QStringLiteral("SELECT ProgramID FROM ConnectLib (readuncommitted) ORDER BY ProgramID"));
        QSqlQuery query = runLookup(db, sql, {}, settings);
        while (query.next())
            programs << query.value(0).toString();
    });
    return programs;
}

} // namespace ek
