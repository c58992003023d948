/*
 * Reads ini text into one hash keyed by case-folded section and key. load decodes the file's bytes
 * and parse walks the lines. Each read method looks up the pair through keyOf, so lookups match
 * whatever case and spacing the file used.
 */
#include "db/IniFile.h"

#include <QFile>
#include <QStringDecoder>

namespace ek {

namespace {

QString decode(const QByteArray& bytes)
{
    if (const auto bom = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*bom); // skips the mark itself
        return decoder(bytes);
    }
    // Without a byte-order mark, UTF-8 is tried first; Latin-1 is the fallback because it decodes
    // any byte sequence.
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

} // namespace

bool IniFile::load(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // Values are cleared only once the file has opened, so a failed load keeps what was read
    // before.
    m_values.clear();
    parse(decode(file.readAll()));
    return true;
}

IniFile IniFile::fromText(const QString& text)
{
    IniFile ini;
    ini.parse(text);
    return ini;
}

QString IniFile::keyOf(const QString& section, const QString& key)
{
    return section.trimmed().toCaseFolded() + QLatin1Char('\n') + key.trimmed().toCaseFolded();
}

void IniFile::parse(const QString& text)
{
    QString section;
    // Splitting on "\n" alone also handles CRLF files, because trimming each line removes the
    // "\r".
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& rawLine : lines) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        // The name between the brackets keeps its inner spaces here; keyOf trims it at lookup.
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // A line with no "=" at all, or with "=" as its first character as in "=x", is skipped.
        if (eq <= 0)
            continue;
        const QString key = keyOf(section, line.left(eq));
        if (!m_values.contains(key))
            m_values.insert(key, line.mid(eq + 1).trimmed());
    }
}

bool IniFile::contains(const QString& section, const QString& key) const
{
    return m_values.contains(keyOf(section, key));
}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const
{
    return m_values.value(keyOf(section, key), defaultValue);
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const
{
    const auto it = m_values.constFind(keyOf(section, key));
    if (it == m_values.constEnd())
        return defaultValue;
    bool ok = false;
    // Only base 10 is accepted, so "0x10" or a number beyond int's range gives the default.
    const int value = it->toInt(&ok, 10);
    return ok ? value : defaultValue;
}

bool IniFile::readBool(const QString& section, const QString& key, bool defaultValue) const
{
    // The default goes in as 1 or 0, so a missing key or a non-numeric value such as "true" gives
    // the default back.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

} // namespace ek
