#pragma once

#include "search/Filter.h"

namespace ek {

// A date or date-time column limited to whole days: from the start of the From day up to, not
// including, the start of the day after the To day, so that times late on the To day are found.
class BaseDateRangeFilter : public Filter
{
public:
    BaseDateRangeFilter(const QString& fieldName, const DateRange& defaultDateRange);
    // The current calendar year as the default range.
    explicit BaseDateRangeFilter(const QString& fieldName);

    virtual DateRange defaultDateRange() const { return m_defaultDateRange; }
    virtual void setDefaultDateRange(const DateRange& value) { m_defaultDateRange = value; }
    virtual DateRange fieldDateRange() const { return m_fieldDateRange; }
    // Adjusted first: a From alone becomes a one-day range; an inverted range follows the end that
    // was changed.
    virtual void setFieldDateRange(const DateRange& value);

    enum class RangeEnd { From, To };
    // The refusal of text typed into one end of the range that is no date: it names the field and
    // says how to type a date.
    FilterInputError typedDateError(RangeEnd end, const QString& text) const;

    void setModified(bool value) override;
    QString filterStr() const override;
    QString summary() const override;
    QString displayText() const override;
    void undoChanges() override;
    void resetValue() override { setFieldDateRange(m_defaultDateRange); }

protected:
    bool applyStateValue(const QString& name, const QString& value) override;
    QStringList statePieces() const override;

private:
    DateRange m_oldDateRange;
    DateRange m_fieldDateRange;
    DateRange m_defaultDateRange;
};

} // namespace ek
