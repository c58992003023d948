/*
 * Presents a list of child filters as one filter whose condition tests the field against the
 * sub-select that the list builds. Most operations go to the base class first and then to the
 * list. The saved state is the list's own state string, stored as a single piece.
 */
#include "search/SubQueryFilter.h"

namespace ek {

SubQueryFilter::SubQueryFilter(const QString& fieldName) : Filter(fieldName)
{
}

void SubQueryFilter::setModified(bool value)
{
    Filter::setModified(value);
    m_list.setModified(value);
}

void SubQueryFilter::setEnabled(bool value)
{
    Filter::setEnabled(value);
    // Enabling restores each child's default enabled state rather than turning every child on.
    // Disabling turns the whole list off.
    if (value)
        m_list.setAllEnabledToDefault();
    else
        m_list.setEnabled(false);
}

QString SubQueryFilter::filterStr() const
{
    const QString q = m_list.finalSql();
    // When no child adds a condition there is no sub-select, and this filter adds nothing.
    if (q.isEmpty())
        return {};
    return QStringLiteral("(") + filterStrPrefix() + fieldName() + QStringLiteral(" = ANY (") + q +
           QStringLiteral(")") + filterStrSuffix() + QStringLiteral(")");
}

void SubQueryFilter::updateFromControls()
{
    Filter::updateFromControls();
    m_list.updateAllFromControls();
}

void SubQueryFilter::updateControls()
{
    Filter::updateControls();
    m_list.updateAllControls();
}

void SubQueryFilter::setGroupsEnabledToDefault(const QList<int>& groupIndexes)
{
    Filter::setGroupsEnabledToDefault(groupIndexes);
    m_list.setGroupsEnabledToDefault(groupIndexes);
}

bool SubQueryFilter::applyStateValue(const QString& name, const QString& value)
{
    if (Filter::applyStateValue(name, value))
        return true;
    if (name.compare(QLatin1String("SUBQUERYFILTERLIST"), Qt::CaseInsensitive) == 0) {
        const QStringList problems = m_list.setStateStr(value);
        // Any problem from reading the list's state aborts the load, with all problems joined one
        // per line.
        if (!problems.isEmpty())
            throw FilterInputError(problems.join(QLatin1Char('\n')));
        return true;
    }
    return false;
}

QStringList SubQueryFilter::statePieces() const
{
    return {QStringLiteral("SubQueryFilterList=") + m_list.stateStr()};
}

} // namespace ek
