/*
 * Sizes a fixed-size note from the message's width on a single line, then centres it on the
 * primary screen. showFor() blocks the calling thread for the whole time the note is shown.
 */
#include "ui/TimedMessageWindow.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QThread>
#include <QWindow>

namespace ek {

int TimedMessageWindow::messageAreaHeight(int textWidth, int clientWidth, int lineHeight)
{
    // Skipping the division when clientWidth is not positive avoids dividing by zero; a message
    // that fits on one line gets three lines.
    if (clientWidth <= 0 || textWidth <= clientWidth)
        return 3 * lineHeight;
    // For example, 1000 px of text in a 450 px window with 16 px lines gives (2 + 3) * 16 = 80.
    return (textWidth / clientWidth + 3) * lineHeight;
}

TimedMessageWindow::TimedMessageWindow(const QString& caption, const QString& message, QWidget* parent)
    : ThemeForm<QDialog>(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                                     Qt::WindowTitleHint),
      m_label(new QLabel(message, this))
{
    setObjectName(QStringLiteral("TimedMessage"));
    theme()->setRemembersGeometry(false);
    setWindowTitle(caption);
    ensurePolished(); // the system font decides the line height below

    const int lineHeight = fontMetrics().height();
    const int area = messageAreaHeight(fontMetrics().horizontalAdvance(message), windowWidth, lineHeight);
    // With the example above, the window is 80 + 64 = 144 px tall.
    setFixedSize(windowWidth, area + 4 * lineHeight);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_label->setGeometry(10, 10, windowWidth - 20, area);

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TimedMessageWindow::showFor(const QString& caption, const QString& message, int seconds)
{
    TimedMessageWindow window(caption, message);
    window.show();
    // Wait for the window system to map the window, so that the painting below is seen.
    const QDeadlineTimer mapped(250);
    // Waits at most 250 ms, handling events but not user input, so that clicks made during the
    // wait are not acted on.
    while (!mapped.hasExpired() && !(window.windowHandle() && window.windowHandle()->isExposed()))
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    window.repaint();
    // No events run while the thread sleeps, which is why the window is painted beforehand; a
    // negative seconds value sleeps 0.
    QThread::msleep(ulong(qMax(0, seconds)) * 1000);
}

} // namespace ek
