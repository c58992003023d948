#pragma once

#include "search/Filter.h"

#include <memory>
#include <vector>

namespace ek {

// An ordered list of filters that owns them. Joins their conditions (filters of one group in one
// pair of parentheses), and writes and reads the state string of the whole search.
class BaseFilterList
{
public:
    BaseFilterList() = default;
    virtual ~BaseFilterList() = default;
    BaseFilterList(const BaseFilterList&) = delete;
    BaseFilterList& operator=(const BaseFilterList&) = delete;

    int count() const { return int(m_items.size()); }
    Filter* item(int index) const { return m_items.at(std::size_t(index)).get(); }
    // Takes ownership; returns the filter for further setup.
    template <typename F> F* add(std::unique_ptr<F> filter)
    {
        F* raw = filter.get();
        m_items.push_back(std::move(filter));
        return raw;
    }
    void insert(int index, std::unique_ptr<Filter> filter);
    int indexOf(const Filter* filter) const;
    // Frees the filter.
    void remove(Filter* filter);
    Filter* findByFieldName(const QString& fieldName) const;

    virtual QString filterStr() const;
    QString stateStr() const;
    // Resets every value, then applies the entries it knows; returns what could not be applied
    // (unknown filters, bad values, a cut-off text), empty when all was applied.
    QStringList setStateStr(const QString& state);
    QString summary() const;
    bool modified() const;
    void setModified(bool value);
    bool enabled() const;
    void setEnabled(bool value);
    int maxFieldTitleWidth() const;

    bool isFiltered(const FilterTypes& types) const;
    void resetAllValues(const FilterTypes& types);
    void undoAllChanges();
    void setAllEnabledToDefault();
    void updateAllFromControls();
    void updateAllControls();
    bool getGroupsEnabled(const QList<int>& groupIndexes) const;
    void setGroupsEnabled(const QList<int>& groupIndexes, bool value);
    void setGroupsEnabledToDefault(const QList<int>& groupIndexes);
    void resetGroupsValues(const QList<int>& groupIndexes);

    bool updatingControls() const { return m_updatingControls; }
    bool updatingFromControls() const { return m_updatingFromControls; }

protected:
    // The joined condition of the enabled filters, empty when none adds one.
    QString listCondition() const;

private:
    std::vector<std::unique_ptr<Filter>> m_items;
    bool m_updatingControls = false;
    bool m_updatingFromControls = false;
};

} // namespace ek
