/*
 * Writes a suite's configuration file and its ConnectLib rows, and opens suite connections the way
 * a program does. writeSuiteIni refuses values with line breaks, then replaces the file in one
 * step. writeConnectLib turns the fixed program table from suitePrograms into one row per
 * identifier, with the configuration database's rows using the base string and the others whatever
 * the caller's function returns. SuiteConnection must load the configuration before handing it to
 * the database and opening it.
 */
#include "tools/SuiteConfig.h"

#include "db/Error.h"
#include "db/WardlineIni.h"
#include "db/WdSqlDatabase.h"
#include "tools/BulkInserter.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace ek::tools {

const QVector<ProgramConnection>& suitePrograms()
{
    // Built once, on the first call. Both spellings map to one database, e.g. "CFG" and "Cfg" both
    // open Cfg, so 11 rows name 9 databases.
    static const QVector<ProgramConnection> programs{
        {"Cfg", "Cfg"},       {"CFG", "Cfg"},         {"EmpMast", "EmpMast"}, {"EMPMAST", "EmpMast"},
        {"UserAccess", "UserAccess"}, {"EVIDENCE", "Evidence"}, {"OFFENSE", "Offense"}, {"CAD", "CAD"},
        {"MNI", "MNI"},       {"ARREST", "Arrest"},   {"MBI", "MBI"}};
    return programs;
}

void writeSuiteIni(const QString& path, const SuiteIniSettings& s)
{
    // A line break would end the key=value line, and the text after it would be read as a further
    // entry or section.
    for (const QString& value : {s.connectionString, s.helpPath, s.logPath, s.libPath, s.serverKey})
        if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
            throw Error(QStringLiteral("A value of the configuration file may not contain a line break."));
    const QString text = QStringLiteral("; The suite's configuration, written by ekadmin.\n"
                                        "[DataProvider]\nConnStr=%1\n\n"
                                        "[Paths]\nHelpPath=%2\nLogPath=%3\nLibPath=%4\n\n"
                                        "[Server]\nServerKey=%5\n\n"
                                        "[Paging]\nEnabled=0\n\n"
                                        "[UserAccess]\nAllowAllAgencyAccess=1\nUseWindowsAuthentication=0\nPermissionCaching=1\n")
                             .arg(s.connectionString, s.helpPath, s.logPath, s.libPath, s.serverKey);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw Error(QStringLiteral("Cannot create the folder of '%1'.").arg(path));
    // QSaveFile writes beside the target and replaces it only on commit, so a failed write leaves
    // any earlier file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        throw Error(QStringLiteral("Cannot write '%1': %2").arg(path, file.errorString()));
}

void writeConnectLib(WdSqlDatabase& db, const std::function<QString(const QString&)>& connectionStringOf, const SuiteIniSettings& settings)
{
    BulkInserter rows(db, QStringLiteral("Cfg..ConnectLib"), {"ProgramID", "ConnString", "HelpFile", "LogFile", "UseInitial"});
    for (const ProgramConnection& p : suitePrograms()) {
        // Only the two Cfg rows get the base string and UseInitial 1; the other nine take
        // connectionStringOf(database).
        const bool initial = p.database == QLatin1String("Cfg");
        rows.add({p.programId, initial ? settings.connectionString : connectionStringOf(p.database), settings.helpPath, settings.logPath,
                  initial ? 1 : 0});
    }
    rows.flush();
}

SuiteConnection::SuiteConnection(const QString& iniPath, const QString& programId)
    : m_config(std::make_unique<WdConfigInfo>(nullptr, false)), m_db(std::make_unique<WdSqlDatabase>())
{
    // The override flag and path must be set before loaded(), and the configuration handed over
    // before open(), which reads it.
    m_config->setOverrideIniFileName(true);
    m_config->setWardlineIni(iniPath);
    m_config->loaded();
    m_db->setWdConfigInfo(m_config.get());
    m_db->setProgramName(programId);
    m_db->open();
}

SuiteConnection::~SuiteConnection()
{
    // The database is released before the configuration whose raw pointer it was given.
    m_db.reset();
}

} // namespace ek::tools
