/*
 * Finds the suite's configuration file from a program's folder, asking an IniSearchPlatform every
 * question about files and volumes so that drive-letter and POSIX layouts share one code path. The
 * anonymous search() first probes for the roadbook file beside the folder. It then lists
 * candidates in a fixed order and returns the full path of the first one that exists, or throws
 * IniFileException. The two public finders differ only in the IniNames set they pass in.
 * folderOfPath is shared with the mobile-installation check and with LibPath resolution.
 */
#include "db/IniSearch.h"

#include "db/IniSearchPlatform.h"
#include "db/WardlineIni.h"

#include <algorithm>

namespace ek {

namespace {

// One set of names for a search; probe and result differ only in the upper-case set, which probes
// "Roadbook.INI" but reports "ROADBOOK.ini".
struct IniNames
{
    QString roadbookProbe;  // the mobile file looked for ...
    QString roadbookResult; // ... and the name the result gives it
    QString configFolder;
    QString iniFile;
    QString notFound;
    // When true, the folder is trimmed and upper-cased before any name is appended to it.
    bool upperCaseFolder = false;
};

const IniNames& suiteNames()
{
    static const IniNames names{QStringLiteral("Roadbook.ini"),
                                QStringLiteral("Roadbook.ini"),
                                QStringLiteral("WardLINE.Cfg"),
                                QStringLiteral("WardLINE.ini"),
                                QStringLiteral("WardLINE.ini not found."),
                                false};
    return names;
}

bool isDriveLetterPlatform(const IniSearchPlatform& platform)
{
    // The separator alone decides the drive-letter rules here, in folderOfPath and in
    // resolveLibPath.
    return platform.separator() == QLatin1Char('\\');
}

QString search(const QString& startPath, const IniSearchPlatform& platform, const IniNames& names)
{
    QString folder = folderOfPath(startPath, platform);
    if (names.upperCaseFolder)
        folder = folder.trimmed().toUpper();
    const QChar sep = platform.separator();

    // A roadbook file beside the program wins before any configuration folder is tried.
    if (platform.fileExists(folder + names.roadbookProbe))
        return platform.fullPath(folder + names.roadbookResult);

    const QString inCfgFolder = names.configFolder + sep + names.iniFile;
    QStringList candidates;
    QString suiteFolder = folder;
    // Only on drive-letter platforms, so the part kept before WARDLINE.APP uses the same separator
    // as the part appended after it.
    if (isDriveLetterPlatform(platform))
        suiteFolder.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // Example: the folder "D:\Suite\WARDLINE.APP\bin\" gives app = 9 and the candidate
    // "D:\Suite\WardLINE.Cfg\WardLINE.ini". Without that segment the candidate is the relative
    // "WardLINE.Cfg\WardLINE.ini", which fileExists takes from the current folder.
    const qsizetype app = suiteFolder.indexOf(QLatin1String("WARDLINE.APP"), 0, Qt::CaseInsensitive);
    candidates << (app < 0 ? QString() : suiteFolder.left(app)) + inCfgFolder;

    const QString ownRoot = platform.volumeRootOf(folder);
    if (!ownRoot.isEmpty())
        candidates << ownRoot + inCfgFolder;

    // Volumes are scanned in the platform's order; removable, CD-ROM, RAM-disk and other volumes
    // are skipped.
    for (const SearchVolume& volume : platform.volumes())
        if (volume.kind == VolumeKind::Fixed || volume.kind == VolumeKind::Network)
            candidates << volume.root + inCfgFolder;

    for (const QString& candidate : std::as_const(candidates))
        if (platform.fileExists(candidate))
            return platform.fullPath(candidate);
    throw IniFileException(names.notFound);
}

} // namespace

QString folderOfPath(const QString& path, const IniSearchPlatform& platform)
{
    // On drive-letter platforms a backslash or a colon also ends the folder. Examples:
    // "C:\a/b.exe" gives "C:\a/", and "C:prog.exe" gives "C:". A name with no separator gives an
    // empty folder, so search() probes relative names.
    qsizetype last = path.lastIndexOf(QLatin1Char('/'));
    if (isDriveLetterPlatform(platform))
        last = std::max({last, path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char(':'))});
    return last < 0 ? QString() : path.left(last + 1);
}

bool isMobileInstallation(const QString& programPath, const IniSearchPlatform& platform)
{
    return platform.fileExists(folderOfPath(programPath, platform) + suiteNames().roadbookProbe);
}

QString findWardlineIni(const QString& startPath, const IniSearchPlatform& platform)
{
    return search(startPath, platform, suiteNames());
}

QString findWardlineIniUpperCase(const QString& startPath, const IniSearchPlatform& platform)
{
    // Names here are case-sensitive, so only the not-found message changes.
    if (!platform.caseInsensitiveNames()) {
        IniNames names = suiteNames();
        names.notFound = QStringLiteral("WARDLINE.INI not found.");
        return search(startPath, platform, names);
    }
    static const IniNames upper{QStringLiteral("Roadbook.INI"),
                                QStringLiteral("ROADBOOK.ini"),
                                QStringLiteral("WARDLINE.CFG"),
                                QStringLiteral("WARDLINE.INI"),
                                QStringLiteral("WARDLINE.INI not found."),
                                true};
    return search(startPath, platform, upper);
}

QString resolveLibPath(const QString& libPathUnexpanded, const QString& iniFile,
                       const IniSearchPlatform& platform)
{
    const QString& value = libPathUnexpanded;
    // A value starting with two backslashes, or with a drive letter and colon, is already absolute
    // on every platform.
    if (value.size() >= 2 && (value.startsWith(QLatin1String("\\\\")) || value[1] == QLatin1Char(':')))
        return value;
    const bool posix = !isDriveLetterPlatform(platform);
    if (posix && value.startsWith(QLatin1Char('/')))
        return value;
    QString native = value;
    if (posix)
        native.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Tests the value as given, so on POSIX "\Lib" becomes "/Lib" after the drive. With the drive
    // "/mnt/share" it gives "/mnt/share/Lib"; on the root volume the drive is empty and it gives
    // "/Lib".
    if (value.startsWith(QLatin1Char('\\')))
        return platform.driveOf(iniFile) + native;
    // Example on POSIX: with the file "/srv/suite/WardLINE.ini", the value "..\lib" becomes
    // "../lib", and fullPath cleans "/srv/suite/../lib" to "/srv/lib".
    return platform.networkForm(platform.fullPath(folderOfPath(iniFile, platform) + native));
}

} // namespace ek
