#pragma once

#include "ui/ThemeForm.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace ek {

// A small modal progress window for long work on the user-interface thread: a caption, the count
// "n of N", a bar and Cancel. The worker calls step() after each item; step() answers false once the
// user has pressed Cancel, and the worker stops before its next item.
class ProgressWindow : public ThemeForm<QDialog>
{
    Q_OBJECT
public:
    explicit ProgressWindow(const QString& caption, QWidget* parent = nullptr);

    // Shows the window on the first call, updates the count and lets pending events (the Cancel
    // button) run. Returns false when the work should stop.
    bool step(int done, int total);
    bool cancelled() const { return m_cancelled; }
    void cancel();

    static QString countText(int done, int total);

    QLabel* countLabel() const { return m_count; }
    QProgressBar* bar() const { return m_bar; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    void reject() override; // Esc and the close button cancel too

private:
    QLabel* m_count;
    QProgressBar* m_bar;
    QPushButton* m_cancel;
    bool m_cancelled = false;
};

} // namespace ek
