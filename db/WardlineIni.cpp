/*
 * Finds the suite's configuration file, reads its settings into the component and lets a host
 * override them. Construction, or loaded() after a deferred construction, runs the mobile check,
 * the file search and the settings read, in that order; until then m_loading keeps the setters
 * from reloading. With OverrideSettings on, the host's values stand and the file is not read for
 * them. With OverrideIniFileName on, the search is skipped and setWardlineIni names the file. The
 * search's program path, command-line file and platform are process-wide and shared by every
 * instance.
 */
#include "db/WardlineIni.h"

#include "db/ConnectionString.h"
#include "db/IniFile.h"
#include "db/IniSearch.h"
#include "db/IniSearchPlatform.h"

#include <QCoreApplication>

namespace ek {

namespace {

// Shared by every instance: empty paths and a null platform mean the defaults that the static
// getters supply.
struct SearchSettings
{
    QString programPath;
    QString explicitIniFile;
    const IniSearchPlatform* platform = nullptr;
};

SearchSettings& searchSettings()
{
    static SearchSettings settings;
    return settings;
}

IniFileException fileNotFound(const QString& path)
{
    return IniFileException(QStringLiteral("File not found: '%1'").arg(path));
}

} // namespace

WardlineIni::WardlineIni(QObject* parent, bool load) : QObject(parent)
{
    if (load)
        loaded();
}

WardlineIni::~WardlineIni() = default;

void WardlineIni::loaded()
{
    // Cleared first, so the setters called from here on reload at once instead of only storing
    // their flag.
    m_loading = false;
    checkMobile();
    findFile();
    if (!m_overrideSettings)
        loadSettings();
}

void WardlineIni::checkMobile()
{
    // A host that overrides the settings keeps the IsMobile value it set.
    if (!m_overrideSettings)
        m_isMobile = isMobileInstallation(programPathForSearch(), searchPlatform());
}

void WardlineIni::findFile()
{
    if (m_overrideIniFileName)
        return;
    const QString explicitFile = explicitIniFile();
    if (explicitFile.isEmpty()) {
        m_wardlineIni = findWardlineIni();
    } else {
        if (!searchPlatform().fileExists(explicitFile))
            throw fileNotFound(explicitFile);
        m_wardlineIni = searchPlatform().fullPath(explicitFile);
    }
    // A new file may have been found, so the cached contents are dropped and file() reads them
    // anew.
    m_file.reset();
}

void WardlineIni::loadSettings()
{
    if (m_wardlineIni.isEmpty())
        throw IniFileException(QStringLiteral("WardLINE.ini not found."));
    auto ini = std::make_unique<IniFile>();
    QString error;
    if (!ini->load(m_wardlineIni, &error))
        throw IniFileException(QStringLiteral("Cannot read '%1': %2").arg(m_wardlineIni, error));
    m_helpFilePath = ini->readString(QStringLiteral("Paths"), QStringLiteral("HelpPath"));
    m_logFilePath = ini->readString(QStringLiteral("Paths"), QStringLiteral("LogPath"));
    m_pagingEnabled = ini->readBool(QStringLiteral("Paging"), QStringLiteral("Enabled"), false);
    m_serverKey = ini->readString(QStringLiteral("Server"), QStringLiteral("ServerKey"));
    m_libPathUnexpanded = ini->readString(QStringLiteral("Paths"), QStringLiteral("LibPath"));
    m_baseConnectionString = ini->readString(QStringLiteral("DataProvider"), QStringLiteral("ConnStr"));
    // Kept before the ConnStr check, so readString and readBool still answer from the file when
    // the missing connection string raises.
    m_file = std::move(ini);
    if (m_baseConnectionString.isEmpty())
        throw IniFileException(
            QStringLiteral("Database connection information not found in %1 (DataProvider.ConnStr)")
                .arg(m_wardlineIni));
}

const IniFile* WardlineIni::file() const
{
    // Read lazily when loadSettings has not kept a copy. A failed read leaves null, the readers
    // fall back to their defaults, and the next call tries again.
    if (!m_file && !m_wardlineIni.isEmpty()) {
        auto ini = std::make_unique<IniFile>();
        if (ini->load(m_wardlineIni))
            m_file = std::move(ini);
    }
    return m_file.get();
}

void WardlineIni::setOverrideIniFileName(bool value)
{
    m_overrideIniFileName = value;
    if (m_loading)
        return;
    checkMobile();
    // Turning the override off searches again and rereads the settings; turning it on keeps the
    // current file until setWardlineIni names another.
    if (!value) {
        findFile();
        if (!m_overrideSettings)
            loadSettings();
    }
}

void WardlineIni::setOverrideSettings(bool value)
{
    m_overrideSettings = value;
    // Turning it off replaces the host's values with the file's; turning it on keeps the current
    // values for the host to change.
    if (!value && !m_loading)
        loadSettings();
}

void WardlineIni::requireOverrideSettings(const char* property) const
{
    if (!m_overrideSettings)
        throw Error(
            QStringLiteral("Cannot set %1 when OverrideSettings is False").arg(QLatin1String(property)));
}

void WardlineIni::setPagingEnabled(bool value)
{
    requireOverrideSettings("PagingEnabled");
    m_pagingEnabled = value;
}

void WardlineIni::setIsMobile(bool value)
{
    requireOverrideSettings("IsMobile");
    m_isMobile = value;
}

void WardlineIni::setWardlineIni(const QString& path)
{
    if (!m_overrideIniFileName)
        throw Error(QStringLiteral("Cannot set WardlineIni when OverrideIniFileName is False"));
    if (!searchPlatform().fileExists(path))
        throw fileNotFound(path);
    m_wardlineIni = searchPlatform().fullPath(path);
    m_file.reset();
    // Replaces the settings from the new file, unless the host's own values stand or the deferred
    // load has not happened yet.
    if (!m_loading && !m_overrideSettings)
        loadSettings();
}

QString WardlineIni::connectionString() const
{
    // The overlay goes through connstr::applyOverlay on every read; the stored base string is left
    // as it is.
    return applyConnectionStringOverlay(m_baseConnectionString, m_overlay);
}

void WardlineIni::setConnectionString(const QString& value)
{
    requireOverrideSettings("ConnectionString");
    m_baseConnectionString = value;
}

void WardlineIni::setHelpFilePath(const QString& value)
{
    requireOverrideSettings("HelpFilePath");
    m_helpFilePath = value;
}

void WardlineIni::setLogFilePath(const QString& value)
{
    requireOverrideSettings("LogFilePath");
    m_logFilePath = value;
}

void WardlineIni::setServerKey(const QString& value)
{
    requireOverrideSettings("ServerKey");
    m_serverKey = value;
}

void WardlineIni::setLibPathUnexpanded(const QString& value)
{
    requireOverrideSettings("LibPathUnexpanded");
    m_libPathUnexpanded = value;
}

QString WardlineIni::libPath() const
{
    // Resolved on each call against the current file's path and the search platform, so it follows
    // a later setWardlineIni.
    return resolveLibPath(m_libPathUnexpanded, m_wardlineIni, searchPlatform());
}

QString WardlineIni::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const IniFile* ini = file();
    return ini ? ini->readString(section, key, defaultValue) : defaultValue;
}

bool WardlineIni::readBool(const QString& section, const QString& key, bool defaultValue) const
{
    const IniFile* ini = file();
    return ini ? ini->readBool(section, key, defaultValue) : defaultValue;
}

QString WardlineIni::applyConnectionStringOverlay(const QString& connectionString, const QString& overlay)
{
    return connstr::applyOverlay(connectionString, overlay);
}

void WardlineIni::setProgramPathForSearch(const QString& path)
{
    searchSettings().programPath = path;
}

QString WardlineIni::programPathForSearch()
{
    const QString& path = searchSettings().programPath;
    return path.isEmpty() ? QCoreApplication::applicationFilePath() : path;
}

void WardlineIni::setExplicitIniFile(const QString& path)
{
    searchSettings().explicitIniFile = path;
}

QString WardlineIni::explicitIniFile()
{
    return searchSettings().explicitIniFile;
}

QString WardlineIni::findWardlineIni(const QString& startPath)
{
    // An empty start path falls back to the program path set here, or else to the running
    // program's own path.
    return ek::findWardlineIni(startPath.isEmpty() ? programPathForSearch() : startPath, searchPlatform());
}

QString WardlineIni::findWardlineIniUpperCase(const QString& startPath)
{
    return ek::findWardlineIniUpperCase(startPath.isEmpty() ? programPathForSearch() : startPath,
                                        searchPlatform());
}

void WardlineIni::setSearchPlatform(const IniSearchPlatform* platform)
{
    searchSettings().platform = platform;
}

const IniSearchPlatform& WardlineIni::searchPlatform()
{
    const IniSearchPlatform* platform = searchSettings().platform;
    return platform ? *platform : IniSearchPlatform::native();
}

} // namespace ek
