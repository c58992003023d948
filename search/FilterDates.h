#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

// Dates as a search shows and saves them: the workstation's short date format, always with a
// four-digit year (a two-digit year read back lands in the wrong century), and the day values of
// date ranges.
namespace ek::filterdates {

// The locale whose short date format is used; the workstation's unless a test sets another.
void setLocale(const QLocale& locale);
QLocale locale();
// The short date format with its year widened to four digits.
QString shortDateFormat();

QString toText(const QDate& date);
// Reads the short date format (four- or two-digit year) or ISO "yyyy-MM-dd"; an invalid date when
// the text is neither.
QDate fromText(const QString& text);

// Day values: days since 30 December 1899 with the time of day as the fraction.
double toDayValue(const QDateTime& moment);
double toDayValue(const QDate& date);
QDate dateOf(double dayValue);
// The last representable moment, 31 December 9999 23:59:59.999.
constexpr double kLastMoment = 2958465.99999;

} // namespace ek::filterdates
