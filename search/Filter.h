#pragma once

#include "search/FilterTypes.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace ek {

// One search field: its column expression, whether it takes part, and how it renders itself as an
// SQL condition, a summary line and a piece of a saved search (the state string).
class Filter
{
public:
    explicit Filter(const QString& fieldName);
    virtual ~Filter() = default;
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    // The greatest length of any title assigned through setFieldTitle; it only grows.
    static int fieldTitleColumnWidth();

    virtual bool modified() const { return m_modified; }
    virtual void setModified(bool value);
    virtual bool enabled() const { return m_enabled; }
    virtual void setEnabled(bool value);
    // The condition in parentheses, or empty when the filter adds none. Raises FilterInputError
    // when the value cannot be searched for.
    virtual QString filterStr() const = 0;
    virtual QString stateStr() const;
    virtual QString summary() const = 0;
    virtual QString displayText() const { return {}; }
    virtual void undoChanges();
    virtual void resetValue() = 0;
    virtual void updateFromControls();
    virtual void updateControls();
    virtual void setEnabledToDefault() { setEnabled(m_defaultEnabled); }
    virtual void setGroupsEnabledToDefault(const QList<int>& groupIndexes);

    // Applies a saved filter state; the pieces that could be applied stay applied. Returns what
    // could not be applied (empty when all was).
    QStringList setStateStr(const QString& state);

    QString fieldName() const { return m_fieldName; }
    void setFieldName(const QString& name);
    QString fieldTitle() const { return m_fieldTitle; }
    void setFieldTitle(const QString& title);
    int groupIndex() const { return m_groupIndex; }
    void setGroupIndex(int value) { m_groupIndex = value; }
    bool mask() const { return m_mask; }
    void setMask(bool value) { m_mask = value; }
    bool defaultEnabled() const { return m_defaultEnabled; }
    void setDefaultEnabled(bool value) { m_defaultEnabled = value; }
    FilterNullOption nullOption() const { return m_nullOption; }
    void setNullOption(FilterNullOption value) { m_nullOption = value; }
    FilterConjuction conjunction() const { return m_conjunction; }
    void setConjunction(FilterConjuction value) { m_conjunction = value; }
    QString filterStrPrefix() const { return m_prefix; }
    void setFilterStrPrefix(const QString& value) { m_prefix = value; }
    QString filterStrSuffix() const { return m_suffix; }
    void setFilterStrSuffix(const QString& value) { m_suffix = value; }
    FilterType filterType() const { return m_filterType; }
    bool filterInUse() const { return m_filterInUse; }
    void setFilterInUse(bool value) { m_filterInUse = value; }
    bool loadingState() const { return m_loadingState; }

    std::function<void(Filter&)> onUpdateControls;
    std::function<void(Filter&)> onUpdateFromControls;

    // FieldTitle padded to the common column width, ": ", then the text.
    QString formatSummaryLine(const QString& text) const;

    static QString boolText(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }
    // Numbers (0 false, others true) or True/False in any case; raises FilterInputError otherwise.
    static bool boolFromText(const QString& name, const QString& value);

protected:
    // True when the pair was recognised. Raises FilterInputError for a value that cannot be used.
    virtual bool applyStateValue(const QString& name, const QString& value);
    // The pieces of the filter state after "Enabled=".
    virtual QStringList statePieces() const { return {}; }

private:
    bool m_oldEnabled = false;
    bool m_enabled = false;
    QString m_fieldName;
    bool m_modified = false;
    FilterNullOption m_nullOption = FilterNullOption::IgnoreNulls;
    FilterType m_filterType = FilterType::Filter;
    bool m_mask = false;
    int m_groupIndex = 0;
    FilterConjuction m_conjunction = FilterConjuction::And;
    QString m_fieldTitle;
    QString m_suffix;
    QString m_prefix;
    bool m_defaultEnabled = true;
    bool m_filterInUse = false;
    bool m_loadingState = false;
};

} // namespace ek
