#pragma once

#include "ui/ThemeForm.h"

#include <QDialog>

class QLabel;

namespace ek {

// A stay-on-top note without a close button that goes away by itself after a few seconds.
class TimedMessageWindow : public ThemeForm<QDialog>
{
    Q_OBJECT
public:
    static constexpr int windowWidth = 450;

    TimedMessageWindow(const QString& caption, const QString& message, QWidget* parent = nullptr);

    // Height of the message area for a message `textWidth` pixels wide, with `lineHeight` the height of
    // a line: three lines, or one line more than the wrapped message needs when it is wider than the
    // window.
    static int messageAreaHeight(int textWidth, int clientWidth, int lineHeight);

    // Shows the message, paints it and blocks for `seconds`: the program waits, as the note says.
    static void showFor(const QString& caption, const QString& message, int seconds);

    QLabel* messageLabel() const { return m_label; }

private:
    QLabel* m_label;
};

} // namespace ek
