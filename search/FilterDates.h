#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>

// Dates as a search shows, reads and saves them, and the day values of date ranges. People see and
// type the workstation's short date format; saved searches hold ISO dates, which read the same on
// every workstation whatever its date order.
namespace ek::filterdates {

// The locale whose short date format is used; the workstation's unless a test sets another.
void setLocale(const QLocale& locale);
QLocale locale();
// The short date format with its year widened to four digits (a two-digit year read back lands in
// the wrong century).
QString shortDateFormat();

// The date as people see it: the short date format with a four-digit year.
QString toText(const QDate& date);
// A moment as reports print it: the date as above and the time in the short time format; empty for
// no moment.
QString momentText(const QDateTime& moment);
// The date as saved searches hold it: "yyyy-MM-dd".
QString toIsoText(const QDate& date);
// Reads an ISO date first, then the short date format with a four- or two-digit year (days and
// months with or without their leading zero, so "24/3/2018" reads where the format is
// "dd/MM/yyyy"); surrounding blanks are ignored. An invalid date when the text is none of these.
QDate fromText(const QString& text);
// A date typed into a date field: read as fromText, and only days after 30 December 1899, whose day
// value 0 means "no date". An invalid date otherwise.
QDate typedDate(const QString& text);
// How a date field wants its dates, for messages and hints: "24/03/2018 or 2018-03-24" in the
// workstation's short date format.
QString typedDateExamples();

// Day values: days since 30 December 1899 with the time of day as the fraction.
double toDayValue(const QDateTime& moment);
double toDayValue(const QDate& date);
QDate dateOf(double dayValue);
// The last representable moment, 31 December 9999 23:59:59.999.
constexpr double kLastMoment = 2958465.99999;

} // namespace ek::filterdates
