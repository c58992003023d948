/*
 * Builds the pieces of SQL a filter makes from typed text and refuses text a search cannot use,
 * throwing FilterInputError with a message that names the field. Typed values are checked for
 * length and control characters, split into a value list, matched against a plain number pattern
 * or turned into a LIKE pattern whose wildcards match literally, and a finished condition can then
 * be wrapped with an IS NULL test. The functions share no state and need no order of calls.
 */
#include "search/FilterSql.h"

#include <QRegularExpression>

namespace ek::filtersql {
namespace {

bool isControl(QChar c)
{
    const ushort u = c.unicode();
    // C0 controls (below space), DEL and the C1 range 0x80 to 0x9F; tab and newline count as
    // controls too.
    return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

FilterInputError refused(const QString& title, const QString& why)
{
    // For example, title "Name" and why "holds no value" give "The value of Name holds no value.".
    return FilterInputError(QStringLiteral("The value of %1 %2.").arg(title, why));
}

} // namespace

void checkTypedText(const QString& title, const QString& text)
{
    if (text.size() > kMaxValueLength)
        throw refused(title, QStringLiteral("is longer than %1 characters").arg(kMaxValueLength));
    for (QChar c : text)
        if (isControl(c))
            throw refused(title, QStringLiteral("contains a control character"));
}

bool isNumber(const QString& text)
{
    // Accepts "12", "-3" and "+12.5" but not ".5", "12." or "1e3", and nothing with blanks around
    // it.
    static const QRegularExpression number(QStringLiteral(R"(^[+-]?[0-9]+(\.[0-9]+)?$)"));
    return number.match(text).hasMatch();
}

QString applyNullOption(FilterNullOption option, const QString& field, const QString& condition)
{
    switch (option) {
    case FilterNullOption::IgnoreNulls:
        return condition;
    case FilterNullOption::IsNullOnly:
        // Only the null test is kept; the condition itself is dropped.
        return QStringLiteral("(") + field + QStringLiteral(" IS NULL)");
    case FilterNullOption::IsNotNullOnly:
        return QStringLiteral("(") + field + QStringLiteral(" IS NOT NULL)");
    case FilterNullOption::IsNullOr:
        return QStringLiteral("(") + condition + QStringLiteral(" OR (") + field + QStringLiteral(" IS NULL))");
    case FilterNullOption::IsNotNullOr:
        return QStringLiteral("(") + condition + QStringLiteral(" OR (") + field + QStringLiteral(" IS NOT NULL))");
    }
    return condition;
}

QString escapeLike(const QString& typed, bool* escaped)
{
    QString out;
    out.reserve(typed.size());
    for (QChar c : typed) {
        // PostgreSQL takes a backslash for an escape unless an ESCAPE clause names another.
        if (c == u'\\')
            *escaped = true;
        // "50%" becomes "50!%" and "a!b" becomes "a!!b", each setting *escaped.
        if (c == u'%' || c == u'_' || c == QChar(kLikeEscape)) {
            out += QChar(kLikeEscape);
            *escaped = true;
        }
        // The typed character follows its escape, so the text keeps every character it had.
        out += c;
    }
    return out;
}

QString escapeClause(bool escaped)
{
    return escaped ? QStringLiteral(" ESCAPE '") + QChar(kLikeEscape) + QStringLiteral("'") : QString();
}

QStringList parseValueList(const QString& title, const QString& text)
{
    QStringList values;
    qsizetype i = 0;
    const qsizetype n = text.size();
    // The loop runs once more at i == n, so an empty text or a trailing comma yields an empty bare
    // value, which is not added.
    while (i <= n) {
        while (i < n && text[i].isSpace())
            ++i;
        QString value;
        if (i < n && text[i] == u'\'') {
            ++i;
            bool closed = false;
            while (i < n) {
                if (text[i] == u'\'') {
                    // A doubled quote inside a quoted value is one literal quote: "'O''BRIEN'"
                    // reads as O'BRIEN.
                    if (i + 1 < n && text[i + 1] == u'\'') {
                        value += u'\'';
                        i += 2;
                        continue;
                    }
                    closed = true;
                    ++i;
                    break;
                }
                value += text[i++];
            }
            if (!closed)
                throw refused(title, QStringLiteral("has a quote that is not closed"));
            while (i < n && text[i].isSpace())
                ++i;
            if (i < n && text[i] != u',')
                throw refused(title, QStringLiteral("has text after a quoted value"));
            values << value;
        } else {
            // Bare values end at the next comma and are trimmed, so "A, 'B,C', 'O''BRIEN'" gives
            // A, then B,C and O'BRIEN through the quoted branch.
            const qsizetype comma = text.indexOf(u',', i);
            const qsizetype end = comma < 0 ? n : comma;
            value = text.mid(i, end - i).trimmed();
            if (!value.isEmpty())
                values << value;
            i = end;
        }
        ++i; // past the comma (or the end)
    }
    // Blank text or text of nothing but commas ends here with no values.
    if (values.isEmpty())
        throw refused(title, QStringLiteral("holds no value"));
    return values;
}

} // namespace ek::filtersql
