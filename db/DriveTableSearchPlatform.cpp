/*
 * Answers path questions for a drive-letter machine from fixed tables. The constructor turns each
 * listed file into a case-folded full path. fileExists sends the path it is asked about through
 * the same fullPath before the lookup, so the two match whatever separators, letter case or
 * relative form each was written in. fullPath resolves a path against the current folder and
 * collapses "." and "..". networkForm swaps a mapped drive letter for its share, and volumes lists
 * the drives in letter order.
 */
#include "db/DriveTableSearchPlatform.h"

#include <algorithm>

namespace ek {

namespace {

const QChar backslash = QLatin1Char('\\');

bool hasDriveLetter(const QString& path)
{
    // Only an ASCII letter counts, so a non-ASCII letter before a colon is treated as part of a
    // relative name.
    return path.size() >= 2 && path[0].isLetter() && path[0].unicode() < 128 && path[1] == QLatin1Char(':');
}

bool isUnc(const QString& path)
{
    return path.startsWith(QLatin1String("\\\\"));
}

// "C:" or "\\server\share" of a path whose separators are already backslashes.
QString drivePart(const QString& path)
{
    if (hasDriveLetter(path))
        return path.left(2);
    if (isUnc(path)) {
        // Example: in "\\srv\pub\a" the backslash after the server is at 5 and the one after the
        // share is at 9, giving "\\srv\pub". If either backslash is missing, the whole path is the
        // drive part.
        const qsizetype server = path.indexOf(backslash, 2);
        if (server < 0)
            return path;
        const qsizetype share = path.indexOf(backslash, server + 1);
        return share < 0 ? path : path.left(share);
    }
    return {};
}

} // namespace

DriveTableSearchPlatform::DriveTableSearchPlatform(QList<Drive> drives, QStringList files,
                                                   QString currentFolder)
    : m_drives(std::move(drives)), m_currentFolder(std::move(currentFolder))
{
    for (const QString& file : files)
        m_files << fullPath(file).toCaseFolded();
}

bool DriveTableSearchPlatform::fileExists(const QString& path) const
{
    return !path.isEmpty() && m_files.contains(fullPath(path).toCaseFolded());
}

QString DriveTableSearchPlatform::fullPath(const QString& path) const
{
    QString p = path;
    p.replace(QLatin1Char('/'), backslash);
    if (!hasDriveLetter(p) && !isUnc(p)) {
        // A rooted path such as "\x" takes only the current folder's drive, giving "C:\x". Any
        // other relative path is joined to the whole current folder.
        if (p.startsWith(backslash))
            p = drivePart(m_currentFolder) + p;
        else
            p = m_currentFolder + (m_currentFolder.endsWith(backslash) ? QString() : QString(backslash)) + p;
    } else if (hasDriveLetter(p) && (p.size() == 2 || p[2] != backslash)) {
        // A drive-relative form like "C:x" or a bare "C:" gets a root backslash, so "C:x" resolves
        // to "C:\x" and not against any current folder of that drive.
        p.insert(2, backslash);
    }
    const QString drive = drivePart(p);
    // A trailing backslash counts only when something follows the root, so "C:\" does not become
    // "C:\\".
    const bool trailing = p.endsWith(backslash) && p.size() > drive.size() + 1;
    QStringList parts;
    const QStringList given = p.mid(drive.size()).split(backslash, Qt::SkipEmptyParts);
    for (const QString& part : given) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            // A ".." at the root is dropped, so "C:\..\x" becomes "C:\x".
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts << part;
    }
    QString full = drive + backslash + parts.join(backslash);
    // When dots remove every part, as in "C:\a\..\", the result is the bare root "C:\" with no
    // doubled backslash.
    if (trailing && !parts.isEmpty())
        full += backslash;
    return full;
}

QString DriveTableSearchPlatform::networkForm(const QString& path) const
{
    if (!hasDriveLetter(path))
        return path;
    // The part after "X:" is appended to the share, so "Z:\a" on a drive mapped to "\\srv\pub"
    // gives "\\srv\pub\a". A matching drive with no share falls through and the path comes back
    // unchanged.
    for (const Drive& d : m_drives)
        if (d.letter.toUpper() == path[0].toUpper() && !d.networkShare.isEmpty())
            return d.networkShare + path.mid(2);
    return path;
}

QList<SearchVolume> DriveTableSearchPlatform::volumes() const
{
    QList<Drive> drives = m_drives;
    std::sort(drives.begin(), drives.end(),
              [](const Drive& a, const Drive& b) { return a.letter.toUpper() < b.letter.toUpper(); });
    QList<SearchVolume> volumes;
    for (const Drive& d : drives) {
        const QChar letter = d.letter.toUpper();
        // Letters outside C to Z are skipped; the sort above fixes the order of what is left.
        if (letter >= QLatin1Char('C') && letter <= QLatin1Char('Z'))
            volumes << SearchVolume{QString(letter) + QStringLiteral(":\\"), d.kind};
    }
    return volumes;
}

QString DriveTableSearchPlatform::volumeRootOf(const QString& folder) const
{
    // Only drive-letter folders have a root here; a UNC folder gives an empty string.
    return hasDriveLetter(folder) ? folder.left(2) + backslash : QString();
}

QString DriveTableSearchPlatform::driveOf(const QString& path) const
{
    QString p = path;
    p.replace(QLatin1Char('/'), backslash);
    return drivePart(p);
}

} // namespace ek
