/*
 * Keeps one yes/no value for a column, with an undo point, and writes it as a condition, a display
 * text and a saved-state piece.
 */
#include "search/BooleanFilter.h"

#include "search/FilterSql.h"

namespace ek {

BooleanFilter::BooleanFilter(const QString& fieldName, bool defaultBoolean)
    : Filter(fieldName), m_oldBoolean(defaultBoolean), m_defaultBoolean(defaultBoolean), m_fieldBoolean(defaultBoolean)
{
}

void BooleanFilter::setFieldBoolean(bool value)
{
    m_fieldBoolean = value;
    Filter::setModified(true);
}

void BooleanFilter::setModified(bool value)
{
    Filter::setModified(value);
    // Clearing the flag makes the current value the one undoChanges goes back to.
    if (!value)
        m_oldBoolean = m_fieldBoolean;
}

QString BooleanFilter::filterStr() const
{
    // The condition is written for either value, and the null option is then applied to it.
    const QString c = QStringLiteral("(") + filterStrPrefix() + fieldName() + QStringLiteral(" = ") +
                      boolText(m_fieldBoolean) + filterStrSuffix() + QStringLiteral(")");
    return filtersql::applyNullOption(nullOption(), fieldName(), c);
}

QString BooleanFilter::summary() const
{
    return formatSummaryLine(displayText());
}

QString BooleanFilter::displayText() const
{
    return m_fieldBoolean ? QStringLiteral("Yes") : QStringLiteral("No");
}

void BooleanFilter::undoChanges()
{
    // Goes through setFieldBoolean, so undoing also marks the filter modified.
    setFieldBoolean(m_oldBoolean);
    Filter::undoChanges();
}

bool BooleanFilter::applyStateValue(const QString& name, const QString& value)
{
    if (Filter::applyStateValue(name, value))
        return true;
    if (name.compare(QLatin1String("FIELDBOOLEAN"), Qt::CaseInsensitive) == 0) {
        setFieldBoolean(boolFromText(fieldTitle(), value));
        return true;
    }
    return false;
}

QStringList BooleanFilter::statePieces() const
{
    return {QStringLiteral("FieldBoolean=") + boolText(m_fieldBoolean)};
}

} // namespace ek
