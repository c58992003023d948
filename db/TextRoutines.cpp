/*
 * Stateless text helpers for splitting, joining, padding and repeating text, and for counting
 * whole years between two dates written as text. Only yearsBetween can fail: it raises Error when
 * either text reads as no date.
 */
#include "db/TextRoutines.h"

#include "db/Error.h"

#include <QDate>
#include <QLocale>

namespace ek::text {

int splitText(const QString& text, const QString& delimiters, QStringList& list, CaseMode mode, bool trim)
{
    list.clear();
    if (text.isEmpty())
        return 0;
    QString piece;
    auto add = [&] {
        QString p = trim ? piece.trimmed() : piece;
        if (mode == CaseMode::Upper)
            p = p.toUpper();
        else if (mode == CaseMode::Lower)
            p = p.toLower();
        list << p;
        piece.clear();
    };
    for (const QChar c : text) {
        if (delimiters.contains(c))
            add();
        else
            piece += c;
    }
    // The piece after the last delimiter is always added, so "a,,b," split on "," gives "a", "",
    // "b" and "": four pieces.
    add();
    return int(list.size());
}

QString joinText(const QStringList& list, const QString& separator)
{
    QString result;
    for (const QString& item : list) {
        if (!result.isEmpty())
            result += separator;
        result += item;
    }
    return result;
}

QString padLeftToWidth(const QString& text, int width)
{
    if (width <= 0)
        return {};
    // Blanks go first, then the last `width` characters are kept: " abc " in 5 gives "  abc", and
    // "abcdef" in 3 gives "def".
    const QString padded = QString(width, QLatin1Char(' ')) + text.trimmed();
    return padded.right(width);
}

QString repeatText(const QString& text, int count)
{
    return count > 0 ? text.repeated(count) : QString();
}

QString spaceString(int n)
{
    return QString(std::max(1, n), QLatin1Char(' '));
}

namespace {
QDate parseDate(const QString& text)
{
    const QString t = text.trimmed();
    // The short date form is tried first, then a short date-time (keeping its date), then an ISO
    // date in the first ten characters.
    QDate d = QLocale().toDate(t, QLocale::ShortFormat);
    if (!d.isValid())
        d = QLocale().toDateTime(t, QLocale::ShortFormat).date();
    if (!d.isValid())
        d = QDate::fromString(t.left(10), Qt::ISODate);
    return d;
}
} // namespace

int yearsBetween(const QString& earlier, const QString& later)
{
    const QDate first = parseDate(earlier);
    const QDate second = parseDate(later);
    if (!first.isValid())
        throw Error(QStringLiteral("'%1' is not a valid date").arg(earlier));
    if (!second.isValid())
        throw Error(QStringLiteral("'%1' is not a valid date").arg(later));
    if (second < first)
        return 0;
    int years = second.year() - first.year();
    // This handles a later year in which the anniversary has not yet come: 2000-03-15 to
    // 2024-03-14 gives 24 - 1 = 23 years.
    if (second.toString(QStringLiteral("MMdd")) < first.toString(QStringLiteral("MMdd")))
        --years;
    return years;
}

} // namespace ek::text
