#pragma once

#include <QDateEdit>

namespace ek {

// A date picker that can be empty: its lowest date, 30 December 1899 (day value 0, "not set"),
// shows as a blank box. Deleting the text empties it.
class OptionalDateEdit : public QDateEdit
{
    Q_OBJECT
  public:
    explicit OptionalDateEdit(QWidget* parent = nullptr);

    // Days since 30 December 1899; 0 when empty.
    double dayValue() const;
    void setDayValue(double value);
    bool isEmpty() const;
    void clear() override;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace ek
