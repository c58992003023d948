/*
 * Keeps the owned filters in order and acts on them together. listCondition joins the conditions
 * of enabled filters into one SQL expression. stateStr and setStateStr write and read one framed
 * entry per filter. The bulk methods pass enabled, modified, reset and control updates on to each
 * filter. Two flags keep control updates and reads from controls from starting while either one is
 * running.
 */
#include "search/BaseFilterList.h"

#include "search/StateString.h"

#include <algorithm>

namespace ek {
namespace {

// Sets a flag for the lifetime of a scope and clears it on exit, also when a filter throws.
class FlagGuard
{
public:
    explicit FlagGuard(bool& flag) : m_flag(flag) { m_flag = true; }
    ~FlagGuard() { m_flag = false; }

private:
    bool& m_flag;
};

// A value that cannot be searched for still is the user's search and is saved with it.
bool hasCondition(const Filter& f)
{
    try {
        return !f.filterStr().isEmpty();
    } catch (const FilterInputError&) {
        return true;
    }
}

} // namespace

void BaseFilterList::insert(int index, std::unique_ptr<Filter> filter)
{
    // An out-of-range index is clamped: below 0 inserts at the front, and past the end appends.
    m_items.insert(m_items.begin() + std::clamp(index, 0, count()), std::move(filter));
}

int BaseFilterList::indexOf(const Filter* filter) const
{
    for (int i = 0; i < count(); ++i)
        if (item(i) == filter)
            return i;
    return -1;
}

void BaseFilterList::remove(Filter* filter)
{
    const int at = indexOf(filter);
    // Erasing the unique_ptr deletes the filter; a filter not in the list is left alone.
    if (at >= 0)
        m_items.erase(m_items.begin() + at);
}

Filter* BaseFilterList::findByFieldName(const QString& fieldName) const
{
    for (const auto& f : m_items)
        if (f->fieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

QString BaseFilterList::listCondition() const
{
    QString result;
    // A sentinel group, so the first condition opens a parenthesis unless its own group is -9999.
    int lastGroup = -9999;
    for (int i = 0; i < count(); ++i) {
        const Filter* f = item(i);
        if (!f->enabled())
            continue;
        const QString x = f->filterStr();
        if (x.isEmpty())
            continue;
        QString open, close;
        // A change of group closes the previous group and opens a new one. For example, groups 1,
        // 1, 2 give "(a AND b) AND (c)".
        if (f->groupIndex() != lastGroup) {
            open = QStringLiteral("(");
            if (!result.isEmpty())
                close = QStringLiteral(")");
        }
        QString conjunction;
        if (!result.isEmpty())
            conjunction = (i == 1 && item(0)->conjunction() == FilterConjuction::Or) ||
                                  f->conjunction() == FilterConjuction::Or
                              ? QStringLiteral(" OR ")
                              : QStringLiteral(" AND ");
        result += close + conjunction + open + x;
        lastGroup = f->groupIndex();
    }
    if (!result.isEmpty())
        result += QStringLiteral(")");
    return result;
}

QString BaseFilterList::filterStr() const
{
    return listCondition();
}

QString BaseFilterList::stateStr() const
{
    // Each entry is STX, the field name, US, the filter's own state, then ETX. Only enabled
    // filters with a condition are written.
    QString result;
    for (const auto& f : m_items)
        if (f->enabled() && hasCondition(*f))
            result += QChar(statestring::kStx) + f->fieldName() + QChar(statestring::kUs) + f->stateStr() +
                      QChar(statestring::kEtx);
    return result;
}

QStringList BaseFilterList::setStateStr(const QString& state)
{
    const statestring::Split split = statestring::entries(state);
    // Every non-masked plain filter is reset first, so fields absent from the state end empty
    // rather than keeping earlier values.
    resetAllValues({FilterType::Filter});
    QStringList problems;
    for (const QString& entry : split.entries) {
        const qsizetype us = entry.indexOf(QChar(statestring::kUs));
        // An entry without US is a name with an empty state.
        const QString name = us < 0 ? entry : entry.left(us);
        Filter* f = findByFieldName(name);
        if (!f) {
            problems << QStringLiteral("The saved search names a field \"%1\" this search does not have; it was ignored.")
                            .arg(name.left(60));
            continue;
        }
        // Marks the filter in use before its state is applied, and adds the problems it returns to
        // the list.
        f->setFilterInUse(true);
        problems += f->setStateStr(us < 0 ? QString() : entry.mid(us + 1));
    }
    // Reported when the splitter flags the text as cut off.
    if (split.incomplete)
        problems << QStringLiteral("The saved search is cut off; its last entry was ignored.");
    return problems;
}

QString BaseFilterList::summary() const
{
    QStringList lines;
    for (const auto& f : m_items)
        if (f->enabled()) {
            const QString line = f->summary();
            if (!line.isEmpty())
                lines << line;
        }
    // Joined with CRLF, the same separator searchString splits the summary on.
    return lines.join(QStringLiteral("\r\n"));
}

bool BaseFilterList::modified() const
{
    return std::any_of(m_items.begin(), m_items.end(), [](const auto& f) { return f->modified(); });
}

void BaseFilterList::setModified(bool value)
{
    for (const auto& f : m_items)
        f->setModified(value);
}

bool BaseFilterList::enabled() const
{
    return std::any_of(m_items.begin(), m_items.end(), [](const auto& f) { return f->enabled(); });
}

void BaseFilterList::setEnabled(bool value)
{
    for (const auto& f : m_items)
        f->setEnabled(value);
}

int BaseFilterList::maxFieldTitleWidth() const
{
    int width = 0;
    for (const auto& f : m_items)
        if (f->enabled())
            width = std::max(width, int(f->fieldTitle().size()));
    return width;
}

bool BaseFilterList::isFiltered(const FilterTypes& types) const
{
    return std::any_of(m_items.begin(), m_items.end(),
                       [&](const auto& f) { return f->enabled() && types.contains(f->filterType()); });
}

void BaseFilterList::resetAllValues(const FilterTypes& types)
{
    for (const auto& f : m_items)
        if (types.contains(f->filterType()) && !f->mask()) {
            f->resetValue();
            f->setFilterInUse(false);
        }
}

void BaseFilterList::undoAllChanges()
{
    for (const auto& f : m_items)
        f->undoChanges();
}

void BaseFilterList::setAllEnabledToDefault()
{
    for (const auto& f : m_items)
        f->setEnabledToDefault();
}

void BaseFilterList::updateAllFromControls()
{
    // If either update is already running, this call comes from within it. Skipping it keeps
    // controls and filters from feeding each other in a loop.
    if (m_updatingControls || m_updatingFromControls)
        return;
    FlagGuard guard(m_updatingFromControls);
    for (const auto& f : m_items)
        f->updateFromControls();
}

void BaseFilterList::updateAllControls()
{
    if (m_updatingControls || m_updatingFromControls)
        return;
    FlagGuard guard(m_updatingControls);
    for (const auto& f : m_items)
        f->updateControls();
}

bool BaseFilterList::getGroupsEnabled(const QList<int>& groupIndexes) const
{
    return std::any_of(m_items.begin(), m_items.end(),
                       [&](const auto& f) { return groupIndexes.contains(f->groupIndex()) && f->enabled(); });
}

void BaseFilterList::setGroupsEnabled(const QList<int>& groupIndexes, bool value)
{
    for (const auto& f : m_items)
        if (groupIndexes.contains(f->groupIndex()))
            f->setEnabled(value);
}

void BaseFilterList::setGroupsEnabledToDefault(const QList<int>& groupIndexes)
{
    // Each filter gets the whole list of groups and decides for itself.
    for (const auto& f : m_items)
        f->setGroupsEnabledToDefault(groupIndexes);
}

void BaseFilterList::resetGroupsValues(const QList<int>& groupIndexes)
{
    for (const auto& f : m_items)
        if (groupIndexes.contains(f->groupIndex()))
            f->resetValue();
}

} // namespace ek
