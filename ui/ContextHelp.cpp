/*
 * Watches every event in the application and turns an unmodified F1 into the help window at the
 * focused window's topic. A window keeps F1 for itself when it has an action or shortcut bound to
 * F1. The filter is installed when the object is built and removed when it is destroyed, which
 * also deletes the shared help window.
 */
#include "ui/ContextHelp.h"

#include "ui/HelpTopics.h"
#include "ui/HelpWindow.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QShortcut>

namespace ek {
namespace {

const QKeySequence helpKey(Qt::Key_F1);

bool isHelpKey(const QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    // The keypad modifier is masked off, so F1 still counts when it is set; any other modifier,
    // such as Shift+F1, is not help.
    return key->key() == Qt::Key_F1 && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

ContextHelp::ContextHelp(QObject* parent) : QObject(parent)
{
    qApp->installEventFilter(this);
}

ContextHelp::~ContextHelp()
{
    qApp->removeEventFilter(this);
    // The help window goes with the program's session.
    delete HelpWindow::instance();
}

bool ContextHelp::handlesHelpKey(const QWidget* window)
{
    // A null window and the help window itself get no context help.
    if (!window || qobject_cast<const HelpWindow*>(window))
        return false;
    // Actions found anywhere under the window and actions added to the window itself are checked
    // separately, because a window's own actions need not be its children.
    for (const QAction* action : window->findChildren<QAction*>()) {
        if (action->shortcuts().contains(helpKey))
            return false;
    }
    for (const QAction* action : window->actions()) {
        if (action->shortcuts().contains(helpKey))
            return false;
    }
    for (const QShortcut* shortcut : window->findChildren<QShortcut*>()) {
        if (shortcut->keys().contains(helpKey))
            return false;
    }
    return true;
}

bool ContextHelp::eventFilter(QObject* watched, QEvent* event)
{
    if (!isHelpKey(event) || !watched->isWidgetType())
        return false;
    const QWidget* window = static_cast<QWidget*>(watched)->window();
    if (!handlesHelpKey(window))
        return false;
    // Claiming the shortcut override keeps the key from the shortcuts, so that it arrives as a key press.
    event->accept();
    // Both event types are claimed, but help opens only on the key press, so one F1 opens it once.
    if (event->type() == QEvent::KeyPress)
        HelpWindow::showTopic(helpTopicForWindow(window));
    return true;
}

} // namespace ek
