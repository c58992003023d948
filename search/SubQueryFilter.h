#pragma once

#include "search/Filter.h"
#include "search/SubQueryFilterList.h"

namespace ek {

// A filter whose condition is "F = ANY (sub-select)", the sub-select built from its own list of
// filters. It is enabled and modified when any child is.
class SubQueryFilter : public Filter
{
public:
    explicit SubQueryFilter(const QString& fieldName);

    SubQueryFilterList& subQueryFilterList() { return m_list; }
    const SubQueryFilterList& subQueryFilterList() const { return m_list; }

    bool modified() const override { return m_list.modified(); }
    void setModified(bool value) override;
    bool enabled() const override { return m_list.enabled(); }
    void setEnabled(bool value) override;
    QString filterStr() const override;
    QString summary() const override { return m_list.summary(); }
    void undoChanges() override { m_list.undoAllChanges(); }
    void resetValue() override { m_list.resetAllValues({FilterType::Filter}); }
    void updateFromControls() override;
    void updateControls() override;
    void setGroupsEnabledToDefault(const QList<int>& groupIndexes) override;

protected:
    bool applyStateValue(const QString& name, const QString& value) override;
    QStringList statePieces() const override;

private:
    SubQueryFilterList m_list;
};

} // namespace ek
