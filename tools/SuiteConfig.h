#pragma once

#include <QString>
#include <QVector>
#include <functional>
#include <memory>

namespace ek {
class WdConfigInfo;
class WdSqlDatabase;
}

namespace ek::tools {

// The program identifiers a suite's ConnectLib answers, and the database each one opens. The
// identifiers are matched exactly, so every spelling the program uses has its own row.
struct ProgramConnection
{
    QString programId;
    QString database;
};
const QVector<ProgramConnection>& suitePrograms();

struct SuiteIniSettings
{
    QString connectionString; // the base string: it opens the configuration database
    QString helpPath;
    QString logPath;
    QString libPath;
    QString serverKey;
};

// Writes the suite's configuration file, creating its folder. Raises ek::Error.
void writeSuiteIni(const QString& path, const SuiteIniSettings& settings);

// One ConnectLib row per program identifier, through a connection that reaches the configuration
// database; rows of the configuration database itself use the configuration file's base string.
void writeConnectLib(WdSqlDatabase& db, const std::function<QString(const QString& database)>& connectionStringOf,
                     const SuiteIniSettings& settings);

// A connection of the suite opened the way the program opens it: through the configuration file
// and ConnectLib, for one program identifier.
class SuiteConnection
{
public:
    SuiteConnection(const QString& iniPath, const QString& programId);
    ~SuiteConnection();
    WdSqlDatabase& db() { return *m_db; }

private:
    std::unique_ptr<WdConfigInfo> m_config;
    std::unique_ptr<WdSqlDatabase> m_db;
};

} // namespace ek::tools
