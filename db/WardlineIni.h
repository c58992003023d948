#pragma once

#include "db/Error.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QSqlDatabase;

namespace ek {

class IniFile;
class IniSearchPlatform;
class SqlDialect;

// The configuration file could not be found or lacks what the program needs.
class IniFileException : public Error
{
public:
    using Error::Error;
};

// The suite's configuration file: where it is, what it says, and the host's overrides of it.
class WardlineIni : public QObject
{
    Q_OBJECT
public:
    // Loads at once (finds the file from the program's own path and reads it) unless `load` is false,
    // which a host uses to set overrides first and then call loaded().
    explicit WardlineIni(QObject* parent = nullptr, bool load = true);
    ~WardlineIni() override;

    // The load steps: mobile check, file search, settings.
    void loaded();

    bool overrideIniFileName() const { return m_overrideIniFileName; }
    void setOverrideIniFileName(bool value);
    bool overrideSettings() const { return m_overrideSettings; }
    void setOverrideSettings(bool value);

    bool pagingEnabled() const { return m_pagingEnabled; }
    void setPagingEnabled(bool value);
    bool isMobile() const { return m_isMobile; }
    void setIsMobile(bool value);
    QString wardlineIni() const { return m_wardlineIni; }
    void setWardlineIni(const QString& path);

    // Read: the base connection string with the overlay applied. Write: the base string.
    QString connectionString() const;
    void setConnectionString(const QString& value);
    // The connection string as the file or the host gave it, without the overlay.
    QString baseConnectionString() const { return m_baseConnectionString; }
    QString connectionStringOverlay() const { return m_overlay; }
    void setConnectionStringOverlay(const QString& value) { m_overlay = value; }

    QString helpFilePath() const { return m_helpFilePath; }
    void setHelpFilePath(const QString& value);
    QString logFilePath() const { return m_logFilePath; }
    void setLogFilePath(const QString& value);
    QString serverKey() const { return m_serverKey; }
    void setServerKey(const QString& value);
    QString libPathUnexpanded() const { return m_libPathUnexpanded; }
    void setLibPathUnexpanded(const QString& value);
    QString libPath() const;

    // A value of the file outside the component's own keys, e.g. [UserAccess] PermissionCaching.
    QString readString(const QString& section, const QString& key, const QString& defaultValue = {}) const;
    bool readBool(const QString& section, const QString& key, bool defaultValue) const;

    static QString applyConnectionStringOverlay(const QString& connectionString, const QString& overlay);

    // The program file whose folder the search starts from; the running program by default.
    static void setProgramPathForSearch(const QString& path);
    static QString programPathForSearch();
    // A configuration file named on the command line: components created afterwards take it instead
    // of searching (it must exist). Empty, the default, searches.
    static void setExplicitIniFile(const QString& path);
    static QString explicitIniFile();
    // The configuration file searched from the folder of `startPath` (the program's own path when empty)
    // on the search platform; raises IniFileException "WardLINE.ini not found." when there is none.
    static QString findWardlineIni(const QString& startPath = {});
    // The same search in the crash reporter's upper-case form ("WARDLINE.INI not found.").
    static QString findWardlineIniUpperCase(const QString& startPath = {});
    // The platform the search asks about files and drives; the machine's own by default.
    static void setSearchPlatform(const IniSearchPlatform* platform);
    static const IniSearchPlatform& searchPlatform();

private:
    void checkMobile();
    void findFile();
    void loadSettings();
    void requireOverrideSettings(const char* property) const;
    const IniFile* file() const;

    // Set while a host that asked for a deferred load sets its overrides; loaded() ends it.
    bool m_loading = true;
    // The file's contents, read once and again only when the file is taken anew.
    mutable std::unique_ptr<IniFile> m_file;

    bool m_overrideIniFileName = false;
    bool m_overrideSettings = false;
    bool m_pagingEnabled = false;
    bool m_isMobile = false;
    QString m_wardlineIni;
    QString m_baseConnectionString;
    QString m_overlay;
    QString m_helpFilePath;
    QString m_logFilePath;
    QString m_serverKey;
    QString m_libPathUnexpanded;
};

// Per-program values of the suite's configuration: connection string, help path and log path.
class WdCustomConfigInfo : public WardlineIni
{
    Q_OBJECT
public:
    using WardlineIni::WardlineIni;

    virtual QString getConnectString(const QString& programId) const;
    virtual QString getHelpPath(const QString& programId) const;
    virtual QString getLogPath(const QString& programId) const;
    virtual QStringList getProgramList() const = 0;

protected:
    virtual QString getProgramValue(const QString& programId, const QString& fieldName,
                                    const QString& defaultValue) const = 0;
};

// Answers per-program values from the suite's ConnectLib table.
class WdConfigInfo : public WdCustomConfigInfo
{
    Q_OBJECT
public:
    using WdCustomConfigInfo::WdCustomConfigInfo;
    QString wdVersion() const { return QStringLiteral("2.1"); }
    QStringList getProgramList() const override;
    // Runs `work` on the connection that ConnectLib is read through, to the configuration database
    // (kept open between uses on the main thread). Raises DbError.
    void useConfigurationDatabase(const std::function<void(QSqlDatabase&, const SqlDialect&)>& work) const;

protected:
    QString getProgramValue(const QString& programId, const QString& fieldName,
                            const QString& defaultValue) const override;
};

} // namespace ek
