#include "search/FilterControls.h"

#include "search/BaseDateRangeFilter.h"
#include "search/FilterDates.h"
#include "search/LookupComboBox.h"
#include "search/OptionalDateEdit.h"
#include "search/StringFilter.h"
#include "ui/UpperCaseValidator.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSignalBlocker>

namespace ek {
namespace {

// The day value of one end of a date range; 0 when its field is empty. Text that is no date is
// refused, naming the field, and stays in the field for the user to mend.
double typedDayValue(const BaseDateRangeFilter& filter, const OptionalDateEdit& field,
                     BaseDateRangeFilter::RangeEnd end)
{
    if (field.isEmpty())
        return 0;
    const QDate date = field.date();
    if (!date.isValid())
        throw filter.typedDateError(end, field.text());
    return filterdates::toDayValue(date);
}

} // namespace

struct FilterControls::Binding
{
    Filter* filter = nullptr;
    QPointer<QCheckBox> checkBox;
    QPointer<QLineEdit> edit;
    QPointer<LookupComboBox> box;
    bool useLookupValue = false;
    QPointer<OptionalDateEdit> from;
    QPointer<OptionalDateEdit> to;

    QWidget* valueControl() const
    {
        if (edit)
            return edit;
        if (box)
            return box;
        return from;
    }
};

FilterControls::FilterControls(QObject* parent) : QObject(parent) {}

FilterControls::~FilterControls()
{
    // The filters may outlive this binding: they must not call into it any more.
    for (const auto& b : m_bindings) {
        b->filter->onUpdateControls = nullptr;
        b->filter->onUpdateFromControls = nullptr;
    }
}

FilterControls::Binding& FilterControls::bindingFor(Filter& filter)
{
    if (Binding* existing = m_byFilter.value(&filter))
        return *existing;
    auto binding = std::make_unique<Binding>();
    binding->filter = &filter;
    Binding* b = binding.get();
    m_bindings.push_back(std::move(binding));
    m_byFilter.insert(&filter, b);
    filter.onUpdateFromControls = [this, b](Filter&) { readControls(*b); };
    filter.onUpdateControls = [this, b](Filter&) { writeControls(*b); };
    return *b;
}

void FilterControls::bindEdit(StringFilter& filter, QLineEdit* edit, int maxLength, bool upperCase)
{
    edit->setMaxLength(maxLength);
    if (upperCase)
        edit->setValidator(new UpperCaseValidator(edit));
    bindingFor(filter).edit = edit;
}

void FilterControls::bindLookup(StringFilter& filter, LookupComboBox* box, bool useLookupValue)
{
    Binding& b = bindingFor(filter);
    b.box = box;
    b.useLookupValue = useLookupValue;
    // Text typed into a list that holds key values is looked up when the user is done typing.
    if (useLookupValue && box->isEditable())
        connect(box->lineEdit(), &QLineEdit::editingFinished, box, [box] { box->locateTyped(false); });
}

void FilterControls::bindEnabledCheckBox(Filter& filter, QCheckBox* box)
{
    bindingFor(filter).checkBox = box;
}

void FilterControls::bindDateRange(BaseDateRangeFilter& filter, OptionalDateEdit* from, OptionalDateEdit* to)
{
    Binding& b = bindingFor(filter);
    b.from = from;
    b.to = to;
}

void FilterControls::readControls(Binding& b)
{
    Filter& f = *b.filter;
    if (b.checkBox) {
        f.setEnabled(b.checkBox->isChecked());
        f.setFilterInUse(f.enabled());
    }
    if (auto* s = dynamic_cast<StringFilter*>(&f)) {
        if (b.edit) {
            s->setFieldString(b.edit->text());
            s->setDisplayValue(b.edit->text());
        } else if (b.box) {
            s->setFieldString(b.useLookupValue ? b.box->lookupValue() : b.box->displayText());
            s->setDisplayValue(b.box->displayText());
        }
    }
    if (auto* d = dynamic_cast<BaseDateRangeFilter*>(&f); d && b.from && b.to) {
        d->setFieldDateRange({typedDayValue(*d, *b.from, BaseDateRangeFilter::RangeEnd::From),
                              typedDayValue(*d, *b.to, BaseDateRangeFilter::RangeEnd::To)});
        // The fields show the range as the filter took it (a From date alone is that one day), so
        // that the next reading finds what the user sees.
        b.from->setDayValue(d->fieldDateRange().fromDate);
        b.to->setDayValue(d->fieldDateRange().toDate);
    }
}

void FilterControls::writeControls(Binding& b)
{
    Filter& f = *b.filter;
    // Setting the box runs its click logic, as a click would.
    if (b.checkBox && f.filterInUse())
        b.checkBox->setChecked(f.enabled());
    if (auto* s = dynamic_cast<StringFilter*>(&f)) {
        if (b.edit) {
            if (b.edit->text() != s->fieldString())
                b.edit->setText(s->fieldString());
            s->setDisplayValue(b.edit->text());
        } else if (b.box) {
            if (b.useLookupValue)
                b.box->setLookupValue(s->fieldString());
            else
                b.box->setDisplayText(s->fieldString());
            s->setDisplayValue(b.box->displayText());
        }
    }
    if (auto* d = dynamic_cast<BaseDateRangeFilter*>(&f); d && b.from && b.to) {
        b.from->setDayValue(d->fieldDateRange().fromDate);
        b.to->setDayValue(d->fieldDateRange().toDate);
    }
    // A field whose filter takes no part cannot be typed into; the check box that switches a
    // filter on stays usable.
    for (QWidget* w : {static_cast<QWidget*>(b.edit), static_cast<QWidget*>(b.box),
                       static_cast<QWidget*>(b.from), static_cast<QWidget*>(b.to)})
        if (w)
            w->setEnabled(f.enabled());
}

QWidget* FilterControls::control(const QString& fieldName) const
{
    for (const auto& b : m_bindings)
        if (b->filter->fieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return control(b->filter);
    return nullptr;
}

QWidget* FilterControls::control(const Filter* filter) const
{
    const Binding* b = m_byFilter.value(filter);
    if (!b)
        return nullptr;
    if (QWidget* w = b->valueControl())
        return w;
    return b->checkBox;
}

Filter* FilterControls::filterOf(const QWidget* control) const
{
    for (const auto& b : m_bindings)
        if (b->edit == control || b->box == control || b->from == control || b->to == control ||
            b->checkBox == control)
            return b->filter;
    return nullptr;
}

QCheckBox* FilterControls::enabledCheckBox(const Filter* filter) const
{
    const Binding* b = m_byFilter.value(filter);
    return b ? b->checkBox.data() : nullptr;
}

void FilterControls::setAllEnabledCheckBoxesToDefault(bool useDefault)
{
    for (const auto& b : m_bindings)
        if (b->checkBox)
            setCheckedQuietly(b->checkBox, useDefault && b->filter->defaultEnabled());
}

void FilterControls::setCheckedQuietly(QCheckBox* box, bool checked)
{
    const QSignalBlocker quiet(box);
    box->setChecked(checked);
}

} // namespace ek
