#include "ui/WindowGeometryStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

namespace ek {
namespace {

// Matched without regard to case when reading, and always written in exactly this form.
const QString sectionHeader = QStringLiteral("[Geometry]");

// An empty override means that filePath() uses the default location.
QString& overridePath()
{
    static QString path;
    return path;
}

// Window keys come from class and object names; anything that could break the line format goes.
QString sanitisedKey(const QString& key)
{
    // For example, "Main Window#2" becomes "Main_Window_2".
    QString out;
    for (const QChar c : key)
        out += (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.')) ? c : QLatin1Char('_');
    return out;
}

QMap<QString, QString> readEntries(const QString& path)
{
    QMap<QString, QString> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return entries;
    QTextStream in(&file);
    bool inSection = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Lines of other sections are skipped, so save() writes the file back with only the
            // [Geometry] section.
            inSection = line.compare(sectionHeader, Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // eq > 0 skips lines with no '=' or an empty key; when a key repeats, its last line wins.
        if (inSection && eq > 0)
            entries.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return entries;
}

} // namespace

QString WindowGeometryStore::filePath()
{
    if (!overridePath().isEmpty())
        return overridePath();
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/windows.ini");
}

void WindowGeometryStore::setFilePath(const QString& path)
{
    overridePath() = path;
}

QByteArray WindowGeometryStore::load(const QString& windowKey)
{
    const QString value = readEntries(filePath()).value(sanitisedKey(windowKey));
    // An unknown key gives an empty string and therefore an empty array.
    return QByteArray::fromBase64(value.toLatin1());
}

void WindowGeometryStore::save(const QString& windowKey, const QByteArray& geometry)
{
    const QString path = filePath();
    // All entries are read again here, so any line written since the last read is kept.
    QMap<QString, QString> entries = readEntries(path);
    entries.insert(sanitisedKey(windowKey), QString::fromLatin1(geometry.toBase64()));

    // Creates the configuration folder the first time anything is saved.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return;
    QTextStream out(&file);
    out << sectionHeader << '\n';
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        out << it.key() << '=' << it.value() << '\n';
    out.flush();
    // The file is replaced only when the commit succeeds; a failure to open or write leaves the
    // old file as it was.
    file.commit();
}

} // namespace ek
