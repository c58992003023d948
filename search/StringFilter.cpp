/*
 * Builds the SQL condition for a text column from the typed text. It chooses among a pattern mask,
 * a value list, soundex, exact match and starts-with, in that order of precedence. It also renders
 * the text for the summary and the saved state. m_oldString marks a save point: setModified(false)
 * records it and undoChanges returns to it. condition() checks the text again before building
 * anything, so a default passed to the constructor is also checked before it reaches SQL.
 */
#include "search/StringFilter.h"

#include "db/SqlText.h"
#include "search/FilterSql.h"

namespace ek {

using sqltext::quoted;

// All three strings start as the default, so both undo and reset give the default until the first
// save point.
StringFilter::StringFilter(const QString& fieldName, const QString& defaultString)
    : Filter(fieldName), m_oldString(defaultString), m_fieldString(defaultString), m_defaultString(defaultString)
{
}

void StringFilter::setFieldString(const QString& value)
{
    filtersql::checkTypedText(fieldTitle(), value);
    m_fieldString = value;
    Filter::setModified(true);
}

void StringFilter::setUseSoundex(bool value)
{
    m_useSoundex = value;
    Filter::setModified(true);
}

// Clearing the flag marks a save point, and the current text becomes what undoChanges restores.
void StringFilter::setModified(bool value)
{
    Filter::setModified(value);
    if (!value)
        m_oldString = m_fieldString;
}

// Without quoting the column is numeric: only a number may stand there bare.
QString StringFilter::valueLiteral(const QString& text) const
{
    if (m_useQuotes)
        return quoted(text);
    if (!filtersql::isNumber(text))
        throw FilterInputError(QStringLiteral("The value of %1 must be a number.").arg(fieldTitle()));
    return text;
}

QString StringFilter::condition() const
{
    const QString f = fieldName();
    const QString s = m_fieldString;
    filtersql::checkTypedText(fieldTitle(), s);
    // A mask wins over every other mode. Empty text becomes the wildcard %, so "%[VALUE]%" turns
    // into "%%%" and the mask alone decides the match. The mask's own escape characters are
    // doubled only when the value needed escaping, because only then is an ESCAPE clause added
    // that would reinterpret them.
    if (!m_formatMask.isEmpty()) {
        bool escaped = false;
        const QString value = s.isEmpty() ? QStringLiteral("%") : filtersql::escapeLike(s, &escaped);
        QString mask = m_formatMask;
        if (escaped)
            mask.replace(QChar(filtersql::kLikeEscape), QString(2, QChar(filtersql::kLikeEscape)));
        mask.replace(QLatin1String("[VALUE]"), value, Qt::CaseSensitive);
        return f + QStringLiteral(" LIKE ") + quoted(mask) + filtersql::escapeClause(escaped);
    }
    // Each listed value becomes its own literal, so with quoting off every one of them must be a
    // number.
    if (m_multipleValues) {
        QStringList literals;
        for (const QString& v : filtersql::parseValueList(fieldTitle(), s))
            literals << valueLiteral(v);
        return f + QStringLiteral(" IN (") + literals.join(QStringLiteral(", ")) + QStringLiteral(")");
    }
    QString c;
    // LIKE '%' matches any non-null value and the IS NULL test adds the rest, so empty text with
    // soundex matches every row.
    if (s.isEmpty() && m_useSoundex) {
        c = QStringLiteral("(") + f + QStringLiteral(" LIKE '%') OR (") + f + QStringLiteral(" IS NULL)");
    } else if (s.isEmpty()) {
        // With quoting, empty text means an empty or null column. Without quoting it means only
        // null, since '' is not a number.
        c = m_useQuotes ? QStringLiteral("(") + f + QStringLiteral(" = '') or (") + f + QStringLiteral(" IS NULL)")
                        : f + QStringLiteral(" IS NULL");
    } else if (m_useSoundex) {
        c = QStringLiteral("SOUNDEX(") + f + QStringLiteral(") = SOUNDEX(") + valueLiteral(s) + QStringLiteral(")");
    } else if (m_exactMatch) {
        c = f + QStringLiteral(" = ") + valueLiteral(s);
    } else {
        // A LIKE pattern is text even on a numeric column; a bare 12% would not be SQL.
        if (!m_useQuotes)
            valueLiteral(s);
        bool escaped = false;
        // The appended % makes this a starts-with match, so a typed S gives LIKE 'S%'.
        const QString pattern = filtersql::escapeLike(s, &escaped) + QStringLiteral("%");
        c = f + QStringLiteral(" LIKE ") + quoted(pattern) + filtersql::escapeClause(escaped);
    }
    return filtersql::applyNullOption(nullOption(), f, c);
}

QString StringFilter::filterStr() const
{
    // Empty text adds no condition unless it is an exact match that is not excluded. In that case
    // condition() builds the test for an empty value.
    if (m_fieldString.isEmpty() && (m_excludeIfEmpty || !m_exactMatch))
        return {};
    const QString c = condition();
    if (c.isEmpty())
        return {};
    return QStringLiteral("(") + filterStrPrefix() + c + filterStrSuffix() + QStringLiteral(")");
}

QString StringFilter::summary() const
{
    // Mirrors the test in filterStr. A display value, when set, is shown instead of the raw text.
    if (!m_fieldString.isEmpty() || (!m_excludeIfEmpty && m_exactMatch)) {
        const QString text = m_displayValue.isEmpty() ? m_fieldString : m_displayValue;
        return formatSummaryLine(text + (m_useSoundex ? QStringLiteral(" (soundex)") : QString()));
    }
    return {};
}

void StringFilter::undoChanges()
{
    // The text returns to the last save point before the base class undoes its own state.
    m_fieldString = m_oldString;
    Filter::setModified(true);
    Filter::undoChanges();
}

void StringFilter::resetValue()
{
    // Goes through the setters, so the default text is checked and both changes mark the filter
    // modified.
    setFieldString(m_defaultString);
    setUseSoundex(m_defaultUseSoundex);
}

bool StringFilter::applyStateValue(const QString& name, const QString& value)
{
    // The base class gets the first chance at each name. The names here are matched without regard
    // to case.
    if (Filter::applyStateValue(name, value))
        return true;
    if (name.compare(QLatin1String("FIELDSTRING"), Qt::CaseInsensitive) == 0) {
        setFieldString(value);
        return true;
    }
    if (name.compare(QLatin1String("USESOUNDEX"), Qt::CaseInsensitive) == 0) {
        setUseSoundex(boolFromText(fieldTitle(), value));
        return true;
    }
    return false;
}

QStringList StringFilter::statePieces() const
{
    // These names are the ones applyStateValue accepts, so a saved state reads back into the same
    // fields.
    return {QStringLiteral("FieldString=") + m_fieldString, QStringLiteral("UseSoundex=") + boolText(m_useSoundex)};
}

} // namespace ek
