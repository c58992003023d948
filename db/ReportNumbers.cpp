/*
 * Checks, splits, builds and normalizes report numbers made of a prefix, a two-digit year, a
 * three-letter type and a sequence. prefix and sequenceStart do the parsing that isReportNumber,
 * sequencePart, split and normalize rely on, while compose and zeroPad only build text.
 */
#include "db/ReportNumbers.h"

namespace ek::reportnumber {

namespace {
bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}
bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}
} // namespace

QString compose(const QString& prefix, int year, const QString& type, qint64 sequence)
{
    // The year keeps its last two digits, and the sequence is padded to at least sequenceDigits
    // but never cut: 2014 and 123 give "14" and "000123".
    return prefix + QStringLiteral("%1").arg(year % 100, 2, 10, QLatin1Char('0')) + type
           + QStringLiteral("%1").arg(sequence, sequenceDigits, 10, QLatin1Char('0'));
}

QString prefix(const QString& text)
{
    // Only the first five characters are searched for a digit, and a text that starts with a digit
    // has no prefix.
    const int limit = int(std::min<qsizetype>(5, text.size()));
    for (int i = 0; i < limit; ++i)
        if (isAsciiDigit(text[i]))
            return i == 0 ? QString() : text.left(i);
    return {};
}

int sequenceStart(const QString& text)
{
    const QString pre = prefix(text);
    const int prefixLength = int(pre.size());
    const QString rest = text.mid(prefixLength);
    if (rest.size() < 5 || pre.isEmpty())
        return -1;
    if (!isAsciiDigit(rest[0]) || !isAsciiDigit(rest[1]))
        return -1;
    if (!isAsciiLetter(rest[2]) || !isAsciiLetter(rest[3]) || !isAsciiLetter(rest[4]))
        return -1;
    // Nothing after the type gives 0. Otherwise the result is 1-based: "SO14OFF000123" has a
    // prefix of length 2, so this returns 8, and sequencePart reads from index 7, giving "000123".
    if (prefixLength + 5 >= text.size())
        return 0;
    return prefixLength + 6;
}

bool isReportNumber(const QString& text)
{
    return sequenceStart(text) >= 0;
}

QString sequencePart(const QString& text)
{
    const int start = sequenceStart(text);
    return start < 1 ? QString() : text.mid(start - 1);
}

bool split(const QString& text, Parts* parts)
{
    if (!isReportNumber(text))
        return false;
    const QString pre = prefix(text);
    parts->prefix = pre;
    parts->year = text.mid(pre.size(), 2);
    parts->type = text.mid(pre.size() + 2, 3);
    parts->sequence = sequencePart(text);
    return true;
}

QString normalize(const QString& text)
{
    Parts p;
    if (!split(text, &p))
        return text;
    // A number without a sequence gets six zeros: "so14off" becomes "SO14OFF000000".
    return (p.prefix + p.year + p.type + zeroPad(p.sequence.toUpper(), 6)).toUpper();
}

QString zeroPad(const QString& text, int width)
{
    if (text.isEmpty())
        return QString(width, QLatin1Char('0'));
    qsizetype letters = 0;
    // Leading capitals stay in front: "A12" at width 6 gives "A00012". Text that is already width
    // characters or longer is returned unchanged.
    while (letters < text.size() && text[letters] >= QLatin1Char('A') && text[letters] <= QLatin1Char('Z'))
        ++letters;
    const qsizetype zeros = width - text.size();
    if (zeros <= 0)
        return text;
    return text.left(letters) + QString(zeros, QLatin1Char('0')) + text.mid(letters);
}

} // namespace ek::reportnumber
