#include "search/FilterDates.h"

#include <QRegularExpression>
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
    QString format = locale().dateFormat(QLocale::ShortFormat);
    static const QRegularExpression years(QStringLiteral("y+"));
    format.replace(years, QStringLiteral("yyyy"));
    return format;
}

QString toText(const QDate& date)
{
    return date.toString(shortDateFormat());
}

QDate fromText(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    QDate date = QDate::fromString(t, shortDateFormat());
    if (date.isValid())
        return date;
    date = QDate::fromString(t, Qt::ISODate);
    if (date.isValid())
        return date;
    date = QDate::fromString(t, locale().dateFormat(QLocale::ShortFormat));
    if (date.isValid() && date.year() < 1950)
        date = date.addYears(100);
    return date;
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
