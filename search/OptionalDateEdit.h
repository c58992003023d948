#pragma once

#include <QDate>
#include <QLineEdit>

class QCalendarWidget;

namespace ek {

// A date field that can be empty. It takes a date typed in the workstation's short date format
// ("24/3/2018" where days come first), as it shows dates ("24/03/2018"), or in ISO ("2018-03-24"),
// and a pick from its calendar (the arrow, Alt+Down or F4). A date it reads is shown in its own
// form when the field is left; text it cannot read stays as typed, so that the form refuses it by
// name instead of losing it.
class OptionalDateEdit : public QLineEdit
{
    Q_OBJECT
  public:
    explicit OptionalDateEdit(QWidget* parent = nullptr);

    // The typed date; invalid when the field is empty or holds text that is no date.
    QDate date() const;
    // Shows the date in the workstation's short date format; an invalid date (or one on or before
    // 30 December 1899, day value 0) empties the field.
    void setDate(const QDate& date);
    // Days since 30 December 1899; 0 (or less) empties the field.
    void setDayValue(double value);
    bool isEmpty() const;
    // The calendar popup, open on the typed date (today when there is none).
    void showCalendar();
    QCalendarWidget* calendar() const { return m_calendar; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    QCalendarWidget* m_calendar = nullptr;
    // The date last shown and its text: it reads back as that date whatever the format.
    QDate m_shownDate;
    QString m_shownText;
};

} // namespace ek
