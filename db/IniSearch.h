#pragma once

#include <QString>

namespace ek {

class IniSearchPlatform;

// Finding the suite's configuration file from a program's path, and the paths derived from it. Pure
// over the platform, so that drive-letter layouts and POSIX mounts follow the same rules.

// The folder of a path with its trailing separator, or empty when the path names no folder.
QString folderOfPath(const QString& path, const IniSearchPlatform& platform);

// A mobile-terminal installation keeps "Roadbook.ini" beside the program.
bool isMobileInstallation(const QString& programPath, const IniSearchPlatform& platform);

// The configuration file's full path, searched from the folder of `startPath`: "Roadbook.ini" there,
// the "WardLINE.Cfg" folder beside the "WARDLINE.APP" folder of the path, "WardLINE.Cfg" on the
// volume holding the folder, then on every fixed or network volume in turn. Raises IniFileException
// "WardLINE.ini not found." when none exists.
QString findWardlineIni(const QString& startPath, const IniSearchPlatform& platform);

// The same search under upper-case names with an upper-case result, for the crash reporter; fails
// with "WARDLINE.INI not found.". On a platform whose names are case-sensitive, upper-casing would
// name files that are not there, so there it searches the suite's names and keeps the path's case.
QString findWardlineIniUpperCase(const QString& startPath, const IniSearchPlatform& platform);

// [Paths] LibPath made absolute: a drive-letter, "\\"-rooted or (POSIX) "/"-rooted value as it is,
// a "\"-rooted one on the configuration file's drive, anything else from the configuration file's
// folder, in the network form of a mapped drive. On POSIX, "\" in the value separates folders as it
// does in the suite's files.
QString resolveLibPath(const QString& libPathUnexpanded, const QString& iniFile,
                       const IniSearchPlatform& platform);

} // namespace ek
