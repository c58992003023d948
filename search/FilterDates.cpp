#include "search/FilterDates.h"

#include <cmath>
#include <optional>

namespace ek::filterdates {
namespace {

const QDate kDayZero(1899, 12, 30);

std::optional<QLocale>& chosenLocale()
{
    static std::optional<QLocale> value;
    return value;
}

// The format with every year field written as `year`. With `relaxed`, the two-letter day and month
// fields ("dd", "MM") become their one-letter forms, which read one or two digits: people type
// "24/3/2018" where the format shows "24/03/2018". Quoted literal text is left alone.
QString rewritten(const QString& format, QLatin1String year, bool relaxed)
{
    QString result;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == u'\'') {
            quoted = !quoted;
            result += c;
            ++i;
            continue;
        }
        qsizetype run = 1;
        while (i + run < format.size() && format[i + run] == c)
            ++run;
        if (quoted)
            result += format.mid(i, run);
        else if (c == u'y')
            result += year;
        else if (relaxed && run == 2 && (c == u'd' || c == u'M'))
            result += c;
        else
            result += format.mid(i, run);
        i += run;
    }
    return result;
}

} // namespace

void setLocale(const QLocale& locale)
{
    chosenLocale() = locale;
}

QLocale locale()
{
    return chosenLocale().value_or(QLocale::system());
}

QString shortDateFormat()
{
    return rewritten(locale().dateFormat(QLocale::ShortFormat), QLatin1String("yyyy"), false);
}

QString toText(const QDate& date)
{
    return date.toString(shortDateFormat());
}

QString momentText(const QDateTime& moment)
{
    if (!moment.isValid())
        return {};
    return toText(moment.date()) + QLatin1Char(' ') + locale().toString(moment.time(), QLocale::ShortFormat);
}

QString toIsoText(const QDate& date)
{
    return date.toString(Qt::ISODate);
}

QDate fromText(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    QDate date = QDate::fromString(t, QStringLiteral("yyyy-M-d"));
    if (date.isValid())
        return date;
    const QString format = locale().dateFormat(QLocale::ShortFormat);
    date = QDate::fromString(t, rewritten(format, QLatin1String("yyyy"), true));
    if (date.isValid())
        return date;
    date = QDate::fromString(t, rewritten(format, QLatin1String("yy"), true));
    // A two-digit year from 50 on is in the last century, below 50 in this one.
    if (date.isValid() && date.year() < 1950)
        date = date.addYears(100);
    return date;
}

QDate typedDate(const QString& text)
{
    const QDate date = fromText(text);
    return date > kDayZero ? date : QDate();
}

QString typedDateExamples()
{
    // A day above 12 shows which comes first, the day or the month.
    const QDate example(2018, 3, 24);
    return toText(example) + QStringLiteral(" or ") + toIsoText(example);
}

double toDayValue(const QDateTime& moment)
{
    const qint64 days = kDayZero.daysTo(moment.date());
    return double(days) + moment.time().msecsSinceStartOfDay() / 86400000.0;
}

double toDayValue(const QDate& date)
{
    return double(kDayZero.daysTo(date));
}

QDate dateOf(double dayValue)
{
    return kDayZero.addDays(qint64(std::floor(dayValue)));
}

} // namespace ek::filterdates
