#pragma once

#include <QString>

// The suite's report numbers: agency prefix (1-4 non-digits), two-digit year, three-letter type and
// a sequence number, e.g. "SO14OFF000123". Property numbers have the type "EVP", offense numbers "OFF".
namespace ek::reportnumber {

// The agency prefix, or empty when the first digit is not among characters 2 to 5.
QString prefix(const QString& text);
// 0 (a report number without sequence), the 1-based position where the sequence starts, or -1.
int sequenceStart(const QString& text);
bool isReportNumber(const QString& text);
QString sequencePart(const QString& text);

struct Parts
{
    QString prefix;
    QString year;
    QString type;
    QString sequence;
};
bool split(const QString& text, Parts* parts);

// The digits of a sequence, and the largest sequence they hold.
inline constexpr int sequenceDigits = 6;
inline constexpr qint64 largestSequence = 999999;
// The number of a prefix, a year (its last two digits), a type and a sequence: "SO14OFF000123".
QString compose(const QString& prefix, int year, const QString& type, qint64 sequence);

// Upper case, sequence zero-padded to six digits; anything that is not a report number unchanged.
QString normalize(const QString& text);
// Zeros between the leading capital letters and the rest, up to `width` characters.
QString zeroPad(const QString& text, int width);

} // namespace ek::reportnumber
