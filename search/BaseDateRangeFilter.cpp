/*
 * Holds a day range for one date column and turns it into an SQL condition, a display text and a
 * saved-state piece. Ranges are kept as filterdates day values, and a range of 0 to 0 means no
 * limit at all. setFieldDateRange adjusts every change and marks the filter modified.
 * setModified(false) records the current range as the one undoChanges goes back to.
 */
#include "search/BaseDateRangeFilter.h"

#include "db/SqlText.h"
#include "search/FilterDates.h"
#include "search/FilterSql.h"

namespace ek {
namespace {

using namespace filterdates;

// The default when none is given: January 1 to December 31 of the workstation clock's year at
// construction.
DateRange currentYear()
{
    const int year = QDate::currentDate().year();
    return {toDayValue(QDate(year, 1, 1)), toDayValue(QDate(year, 12, 31))};
}

// Unambiguous on both engines whatever the workstation's date format.
QString isoLiteral(const QDate& date)
{
    return sqltext::quoted(date.toString(Qt::ISODate));
}

} // namespace

BaseDateRangeFilter::BaseDateRangeFilter(const QString& fieldName, const DateRange& defaultDateRange)
    : Filter(fieldName), m_oldDateRange(defaultDateRange), m_fieldDateRange(defaultDateRange),
      m_defaultDateRange(defaultDateRange)
{
}

BaseDateRangeFilter::BaseDateRangeFilter(const QString& fieldName) : BaseDateRangeFilter(fieldName, currentYear())
{
}

void BaseDateRangeFilter::setFieldDateRange(const DateRange& value)
{
    DateRange n = value;
    const DateRange& o = m_fieldDateRange;
    // An inverted range keeps the end that moved. With an old range of 10 to 20, a new From of 25
    // with To still 20 gives 25 to 25, and a new To of 5 with From still 10 gives 5 to 5. When
    // both ends changed, To follows From.
    if (n.fromDate > n.toDate) {
        if (n.toDate == o.toDate || n.fromDate != o.fromDate)
            n.toDate = n.fromDate;
        else
            n.fromDate = n.toDate;
    }
    m_fieldDateRange = n;
    // The base call only flags the change; the undo point stays as it was.
    Filter::setModified(true);
}

FilterInputError BaseDateRangeFilter::typedDateError(RangeEnd end, const QString& text) const
{
    return FilterInputError(QStringLiteral("The %1 date of %2 is not a date: \"%3\". Type a date as %4.")
                                .arg(end == RangeEnd::From ? QLatin1String("start") : QLatin1String("end"),
                                     fieldTitle(), text.trimmed().left(40), typedDateExamples()));
}

void BaseDateRangeFilter::setModified(bool value)
{
    Filter::setModified(value);
    if (!value)
        m_oldDateRange = m_fieldDateRange;
}

QString BaseDateRangeFilter::filterStr() const
{
    const DateRange r = m_fieldDateRange;
    const QString f = fieldName();
    if (r.fromDate == 0 && r.toDate == 0) {
        // No range: every row, so an "or null" option adds nothing either.
        if (nullOption() == FilterNullOption::IsNullOnly || nullOption() == FilterNullOption::IsNotNullOnly)
            return filtersql::applyNullOption(nullOption(), f, {});
        return {};
    }
    const QDate from = dateOf(r.fromDate);
    // The end is never taken before the start, so an inverted range still gives a condition for
    // the From day.
    const QDate to = dateOf(std::max(r.toDate, r.fromDate));
    // The upper bound is exclusive at the start of the next day. For example, 3 to 5 March gives
    // >= 3 March AND < 6 March. No upper bound is written for a To on or after 9999-12-31.
    QString c = QStringLiteral("(") + filterStrPrefix() + f + QStringLiteral(" >= ") + isoLiteral(from);
    if (to < QDate(9999, 12, 31))
        c += QStringLiteral(" AND ") + f + QStringLiteral(" < ") + isoLiteral(to.addDays(1));
    c += filterStrSuffix() + QStringLiteral(")");
    return filtersql::applyNullOption(nullOption(), f, c);
}

QString BaseDateRangeFilter::summary() const
{
    if (m_fieldDateRange.fromDate == 0 && m_fieldDateRange.toDate == 0)
        return {};
    return formatSummaryLine(displayText());
}

QString BaseDateRangeFilter::displayText() const
{
    const DateRange r = m_fieldDateRange;
    if (r.fromDate == 0 && r.toDate == 0)
        return {};
    // A From of 0 or less shows as open at the start, and a To at kLastMoment shows as open at the
    // end.
    if (r.fromDate <= 0)
        return QStringLiteral("Before ") + toText(dateOf(r.toDate));
    if (r.toDate >= kLastMoment)
        return QStringLiteral("After ") + toText(dateOf(r.fromDate));
    if (dateOf(r.fromDate) == dateOf(r.toDate))
        return toText(dateOf(r.fromDate));
    return toText(dateOf(r.fromDate)) + QStringLiteral(" to ") + toText(dateOf(r.toDate));
}

void BaseDateRangeFilter::undoChanges()
{
    // Restores the range recorded at the last setModified(false) and marks the filter modified,
    // then lets the base undo its own state.
    m_fieldDateRange = m_oldDateRange;
    Filter::setModified(true);
    Filter::undoChanges();
}

bool BaseDateRangeFilter::applyStateValue(const QString& name, const QString& value)
{
    if (Filter::applyStateValue(name, value))
        return true;
    if (name.compare(QLatin1String("FIELDDATERANGE"), Qt::CaseInsensitive) != 0)
        return false;
    // The value is "from,to"; without a comma the entry is not taken.
    const qsizetype comma = value.indexOf(u',');
    if (comma < 0)
        return false;
    const QString fromText = value.left(comma);
    const QString toText = value.mid(comma + 1);
    const QDate from = filterdates::fromText(fromText);
    const QDate to = filterdates::fromText(toText);
    // Both ends are checked before anything is set, so a bad entry leaves the range unchanged and
    // names the end that failed.
    for (const auto& [date, text, end] : {std::tuple{from, fromText, "start"}, std::tuple{to, toText, "end"}})
        if (!date.isValid())
            throw FilterInputError(QStringLiteral("The %1 date \"%2\" of %3 is not a valid date.")
                                       .arg(QLatin1String(end), text.left(40), fieldTitle()));
    // Goes through setFieldDateRange, so a saved inverted range is adjusted and the filter is
    // marked modified.
    setFieldDateRange({toDayValue(from), toDayValue(to)});
    return true;
}

QStringList BaseDateRangeFilter::statePieces() const
{
    // ISO, so that a search saved where days come first opens unchanged where months do.
    return {QStringLiteral("FieldDateRange=") + toIsoText(dateOf(m_fieldDateRange.fromDate)) +
            QStringLiteral(",") + toIsoText(dateOf(m_fieldDateRange.toDate))};
}

} // namespace ek
