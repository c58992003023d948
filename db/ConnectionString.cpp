/*
 * Reads, merges and masks "Name=Value;Name=Value" connection strings. Each public function first
 * breaks the text into entries with splitEntries, then reads names and values with entryName and
 * entryValue, so all of them share one entry format. Name matching ignores case, and only value()
 * trims blanks.
 */
#include "db/ConnectionString.h"

namespace ek::connstr {

QStringList splitEntries(const QString& text)
{
    QStringList entries;
    qsizetype start = 0;
    while (true) {
        // Each ";" closes one entry, so "a;;b" gives "a", "", "b".
        const qsizetype semicolon = text.indexOf(QLatin1Char(';'), start);
        if (semicolon < 0) {
            // The text after the last ";" is kept only if it is non-empty or nothing came before,
            // so ";" gives one empty entry and "a;" gives just "a".
            if (start < text.size() || entries.isEmpty())
                entries << text.mid(start);
            break;
        }
        entries << text.mid(start, semicolon - start);
        start = semicolon + 1;
    }
    return entries;
}

QString entryName(const QString& entry)
{
    const qsizetype eq = entry.indexOf(QLatin1Char('='));
    // Without "=", the whole entry is the name.
    return eq < 0 ? entry : entry.left(eq);
}

QString entryValue(const QString& entry)
{
    const qsizetype eq = entry.indexOf(QLatin1Char('='));
    // The value is everything after the first "=", so "Password=a=b" gives "a=b"; an entry without
    // "=" has an empty value.
    return eq < 0 ? QString() : entry.mid(eq + 1);
}

namespace {
qsizetype indexOfName(const QStringList& entries, const QString& name)
{
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (entryName(entries[i]).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}
} // namespace

QString value(const QString& connectionString, const QString& name)
{
    // Readers tolerate blanks around names and values ("Data Source = x").
    const QString wanted = name.trimmed();
    for (const QString& entry : splitEntries(connectionString))
        if (entryName(entry).trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return entryValue(entry).trimmed();
    return {};
}

QString applyOverlay(const QString& base, const QString& overlay)
{
    QStringList baseEntries = splitEntries(base);
    const QStringList overlayEntries = splitEntries(overlay);
    for (const QString& entry : overlayEntries) {
        const QString name = entryName(entry);
        // For a name repeated in the overlay, every occurrence applies the first occurrence's
        // value, so the first one wins.
        const QString firstValue = entryValue(overlayEntries[indexOfName(overlayEntries, name)]);
        const qsizetype at = indexOfName(baseEntries, name);
        if (!firstValue.isEmpty()) {
            if (at >= 0)
                baseEntries[at] = entryName(baseEntries[at]) + QLatin1Char('=') + firstValue;
            else
                baseEntries << name + QLatin1Char('=') + firstValue;
        } else if (at >= 0) {
            // Removes only the first base entry with that name.
            baseEntries.removeAt(at);
        }
    }
    return baseEntries.join(QLatin1Char(';'));
}

QString redacted(const QString& connectionString)
{
    QStringList entries = splitEntries(connectionString);
    for (QString& e : entries) {
        const QString name = entryName(e).trimmed();
        if (name.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String("Pwd"), Qt::CaseInsensitive) == 0)
            e = entryName(e) + QLatin1String("=*****");
    }
    return entries.join(QLatin1Char(';'));
}

} // namespace ek::connstr
