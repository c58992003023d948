/*
 * A modal progress dialog driven by repeated step() calls from work running on the user-interface
 * thread. Each call shows the window if needed, updates the count and bar, processes pending
 * events, and reports whether Cancel was pressed.
 */
#include "ui/ProgressWindow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace ek {

ProgressWindow::ProgressWindow(const QString& caption, QWidget* parent)
    : ThemeForm<QDialog>(parent), m_count(new QLabel(this)), m_bar(new QProgressBar(this)),
      m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
{
    setWindowTitle(caption);
    setModal(true);
    m_count->setAlignment(Qt::AlignCenter);
    m_bar->setTextVisible(false);
    connect(m_cancel, &QPushButton::clicked, this, &ProgressWindow::cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_count);
    layout->addWidget(m_bar);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    layout->addLayout(buttons);
    resize(360, sizeHint().height());
}

QString ProgressWindow::countText(int done, int total)
{
    return QStringLiteral("%1 of %2").arg(done).arg(total);
}

bool ProgressWindow::step(int done, int total)
{
    // Once cancelled, a hidden window is not shown again.
    if (!isVisible() && !m_cancelled)
        show();
    m_count->setText(countText(done, total));
    // The range is at least 1, so a total of 0 still gives a valid range. For example, step(3, 0)
    // shows "3 of 0" and a full bar at 1 of 1.
    m_bar->setRange(0, qMax(total, 1));
    m_bar->setValue(qBound(0, done, qMax(total, 1)));
    // The work runs on this thread: let the window paint and the Cancel button be pressed.
    QApplication::processEvents(QEventLoop::AllEvents);
    return !m_cancelled;
}

void ProgressWindow::cancel()
{
    m_cancelled = true;
    m_cancel->setEnabled(false);
    // For example, "4 of 10 - cancelling". The window stays open until its owner closes it.
    m_count->setText(m_count->text() + QStringLiteral(" - cancelling"));
}

void ProgressWindow::reject()
{
    // QDialog::reject is not called, so Esc and the close button only mark the work cancelled
    // without closing the dialog.
    cancel();
}

} // namespace ek
