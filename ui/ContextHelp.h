#pragma once

#include <QObject>

class QWidget;

namespace ek {

// F1 in any window of the program opens the help window at that window's topic (see HelpTopics).
// A window that gives F1 a command of its own (the main window's Help, the record view's Edit
// Information) keeps it. Installed once on the application; removed when it goes, and the help window
// with it.
class ContextHelp : public QObject
{
public:
    explicit ContextHelp(QObject* parent = nullptr);
    ~ContextHelp() override;

    // Whether F1 in `window` is the context help's (false when the window has an F1 command).
    static bool handlesHelpKey(const QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace ek
