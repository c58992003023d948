#include "search/OptionalDateEdit.h"

#include "search/FilterDates.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace ek {
namespace {

const QDate kEmptyDate(1899, 12, 30);

} // namespace

OptionalDateEdit::OptionalDateEdit(QWidget* parent) : QDateEdit(parent)
{
    setCalendarPopup(true);
    setDisplayFormat(filterdates::shortDateFormat());
    setDateRange(kEmptyDate, QDate(9999, 12, 31));
    setSpecialValueText(QStringLiteral(" "));
    setDate(kEmptyDate);
}

double OptionalDateEdit::dayValue() const
{
    return isEmpty() ? 0 : filterdates::toDayValue(date());
}

void OptionalDateEdit::setDayValue(double value)
{
    const QDate d = value <= 0 ? kEmptyDate : filterdates::dateOf(value);
    setDate(d.isValid() ? d : kEmptyDate);
}

bool OptionalDateEdit::isEmpty() const
{
    return date() <= kEmptyDate;
}

void OptionalDateEdit::clear()
{
    setDate(kEmptyDate);
}

void OptionalDateEdit::keyPressEvent(QKeyEvent* event)
{
    // Deleting the whole text is how a user says "no date".
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) &&
        (lineEdit()->selectedText() == lineEdit()->text() || isEmpty())) {
        clear();
        event->accept();
        return;
    }
    QDateEdit::keyPressEvent(event);
}

} // namespace ek
