/*
 * Lists the program and shared libraries mapped into a process by reading the text of its memory
 * map. mappedFiles takes each distinct file path from the map's lines, isExecutableFile keeps only
 * files that begin with the ELF magic, and moduleFromPath splits a versioned library file name
 * into a name and a version. loadedModules joins these steps. For the program's own file it takes
 * the version from the file's version information instead of from its name.
 */
#include "app/LoadedModules.h"

#include "access/VersionInfo.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace ek {
namespace {

// Fonts, locale archives and the shared memory of database files are mapped too; only code counts.
bool isExecutableFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Compares the first four bytes with the ELF magic; a file shorter than four bytes returns
    // fewer bytes and never matches.
    return file.read(4) == QByteArray("\x7f" "ELF", 4);
}

} // namespace

QStringList mappedFiles(const QByteArray& processMaps)
{
    QStringList files;
    QSet<QString> seen;
    for (const QByteArray& line : processMaps.split('\n')) {
        // address perms offset dev inode path; the path is the rest of the line and may hold blanks.
        const int slash = line.indexOf('/');
        if (slash < 0)
            continue;
        const QByteArray before = line.left(slash).simplified();
        // simplified collapses the padding between columns, so a file mapping's address, perms,
        // offset, device and inode split into exactly five fields; any other count means the first
        // slash is not where a path starts.
        if (before.split(' ').size() != 5)
            continue;
        const QString path = QString::fromUtf8(line.mid(slash));
        // A path already seen is skipped, so a library mapped in several segments is listed once,
        // at its first mapping.
        if (path.endsWith(QLatin1String(" (deleted)")) || seen.contains(path))
            continue;
        seen.insert(path);
        files << path;
    }
    return files;
}

LoadedModule moduleFromPath(const QString& path)
{
    // The version must start with a digit: "libfoo.so.1.2" gives "libfoo.so" and "1.2", while
    // "libfoo.so.x" or a bare "libfoo.so" goes to the else branch.
    static const QRegularExpression versioned(QStringLiteral("^(.+\\.so)\\.([0-9][0-9A-Za-z.]*)$"));
    LoadedModule module;
    module.path = path;
    const QString fileName = QFileInfo(path).fileName();
    const QRegularExpressionMatch match = versioned.match(fileName);
    if (match.hasMatch()) {
        module.name = match.captured(1);
        module.version = match.captured(2);
    } else {
        module.name = fileName;
    }
    return module;
}

std::optional<QList<LoadedModule>> loadedModules(const QString& processMapsPath)
{
    QFile maps(processMapsPath);
    if (!maps.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The file reports a size of 0: read until the end.
    const QByteArray text = maps.readAll();
    if (text.isEmpty())
        return std::nullopt;
    // Empty when the program's path cannot be resolved; then no mapped file is treated as the
    // program.
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    QList<LoadedModule> modules;
    for (const QString& path : mappedFiles(text)) {
        if (!isExecutableFile(path))
            continue;
        LoadedModule module = moduleFromPath(path);
        // Compared canonically so that a mapping through a symlink still matches; the program's
        // version comes from its version information, or stays empty without it, replacing any
        // version parsed from the name.
        if (!program.isEmpty() && QFileInfo(path).canonicalFilePath() == program) {
            const VersionInfo info(path);
            module.version = info.hasVersionInfo() ? info.fileVersion() : QString();
        }
        modules << module;
    }
    return modules;
}

} // namespace ek
