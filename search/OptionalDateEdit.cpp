#include "search/OptionalDateEdit.h"

#include "search/FilterDates.h"

#include <QAction>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace ek {
namespace {

// The drop-down arrow of the style, as pick lists show it.
QIcon dropDownArrow(const QWidget* widget)
{
    const int size = widget->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, widget);
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QStyleOption option;
    option.initFrom(widget);
    option.rect = pixmap.rect();
    widget->style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &option, &painter, widget);
    return QIcon(pixmap);
}

} // namespace

OptionalDateEdit::OptionalDateEdit(QWidget* parent) : QLineEdit(parent)
{
    setToolTip(tr("A date such as %1").arg(filterdates::typedDateExamples()));
    QAction* pick = addAction(dropDownArrow(this), QLineEdit::TrailingPosition);
    pick->setToolTip(tr("Choose a date"));
    connect(pick, &QAction::triggered, this, &OptionalDateEdit::showCalendar);
}

QDate OptionalDateEdit::date() const
{
    if (m_shownDate.isValid() && text() == m_shownText)
        return m_shownDate;
    return filterdates::typedDate(text());
}

void OptionalDateEdit::setDate(const QDate& date)
{
    const bool shown = date.isValid() && filterdates::toDayValue(date) > 0;
    m_shownDate = shown ? date : QDate();
    m_shownText = shown ? filterdates::toText(date) : QString();
    // Unchanged text keeps the caret and the undo history of the user's typing.
    if (text() != m_shownText)
        setText(m_shownText);
}

void OptionalDateEdit::setDayValue(double value)
{
    setDate(value > 0 ? filterdates::dateOf(value) : QDate());
}

bool OptionalDateEdit::isEmpty() const
{
    return text().trimmed().isEmpty();
}

void OptionalDateEdit::showCalendar()
{
    if (!m_calendar) {
        // A child popup: the field keeps its text and is not "left" while the calendar is open.
        m_calendar = new QCalendarWidget(this);
        m_calendar->setWindowFlags(Qt::Popup);
        m_calendar->setGridVisible(true);
        const auto take = [this](const QDate& picked) {
            setDate(picked);
            m_calendar->hide();
            setFocus(Qt::PopupFocusReason);
        };
        // A click, or Enter on the day chosen with the keys.
        connect(m_calendar, &QCalendarWidget::clicked, this, take);
        connect(m_calendar, &QCalendarWidget::activated, this, take);
    }
    const QDate typed = date();
    m_calendar->setSelectedDate(typed.isValid() ? typed : QDate::currentDate());
    m_calendar->adjustSize();
    m_calendar->move(mapToGlobal(QPoint(0, height())));
    m_calendar->show();
    m_calendar->setFocus(Qt::PopupFocusReason);
}

void OptionalDateEdit::keyPressEvent(QKeyEvent* event)
{
    const bool altDown = event->key() == Qt::Key_Down && event->modifiers() == Qt::AltModifier;
    if (altDown || (event->key() == Qt::Key_F4 && event->modifiers() == Qt::NoModifier)) {
        event->accept();
        showCalendar();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void OptionalDateEdit::focusOutEvent(QFocusEvent* event)
{
    // Shown as read, so that the user sees which day was understood (and blanks as the empty field
    // they are); before the field reports that it was left.
    if (const QDate read = date(); read.isValid() || isEmpty())
        setDate(read);
    QLineEdit::focusOutEvent(event);
}

} // namespace ek
