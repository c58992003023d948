#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <memory>
#include <vector>

class QCheckBox;
class QLineEdit;
class QComboBox;
class QWidget;

namespace ek {

class BaseDateRangeFilter;
class BaseFilterList;
class Filter;
class LookupComboBox;
class OptionalDateEdit;
class StringFilter;

// Binds filters to the widgets of a search form: what a filter reads from its controls and writes
// back to them (installed as the filter's update handlers), which controls follow its Enabled flag,
// and the check boxes that switch a filter on and off.
class FilterControls : public QObject
{
    Q_OBJECT
  public:
    explicit FilterControls(QObject* parent = nullptr);
    ~FilterControls() override;

    // A text edit: `maxLength` characters, typed letters turned to upper case when asked.
    void bindEdit(StringFilter& filter, QLineEdit* edit, int maxLength, bool upperCase);
    // A pick list: the filter holds the chosen row's key value (`useLookupValue`) or the box's text.
    void bindLookup(StringFilter& filter, LookupComboBox* box, bool useLookupValue);
    // A check box that switches the filter on and off (the filter's Enabled follows it).
    void bindEnabledCheckBox(Filter& filter, QCheckBox* box);
    void bindDateRange(BaseDateRangeFilter& filter, OptionalDateEdit* from, OptionalDateEdit* to);

    // The control bound to the filter with this field name (its first picker for a date range).
    QWidget* control(const QString& fieldName) const;
    QWidget* control(const Filter* filter) const;
    Filter* filterOf(const QWidget* control) const;
    QCheckBox* enabledCheckBox(const Filter* filter) const;

    // Every filter check box set, without running its click logic, to its filter's DefaultEnabled
    // (`useDefault`) or to unchecked.
    void setAllEnabledCheckBoxesToDefault(bool useDefault);
    // Sets a check box without running its click logic.
    static void setCheckedQuietly(QCheckBox* box, bool checked);

  private:
    struct Binding;
    Binding& bindingFor(Filter& filter);
    void readControls(Binding& b);
    void writeControls(Binding& b);

    std::vector<std::unique_ptr<Binding>> m_bindings;
    QHash<const Filter*, Binding*> m_byFilter;
};

} // namespace ek
