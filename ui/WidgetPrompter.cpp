/*
 * Implements Prompter with Qt windows: a QMessageBox for messages and confirmations, TaskDialog
 * for choices and TimedMessageWindow for timed notes. Each prompt runs modally over the active
 * window and falls back to the application's display name when no caption is given.
 */
#include "ui/WidgetPrompter.h"

#include "ui/PromptIcons.h"
#include "ui/TaskDialog.h"
#include "ui/TimedMessageWindow.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace ek {
namespace {

QString titleOr(const QString& caption)
{
    return caption.isEmpty() ? QGuiApplication::applicationDisplayName() : caption;
}

void showMessage(PromptIcon icon, const QString& text, const QString& caption)
{
    // Plain text stops a message containing '<' from being shown as rich text.
    QMessageBox box(messageBoxIcon(icon), titleOr(caption), text, QMessageBox::Ok, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

void WidgetPrompter::information(const QString& text, const QString& caption)
{
    showMessage(PromptIcon::Information, text, caption);
}

void WidgetPrompter::warning(const QString& text, const QString& caption)
{
    showMessage(PromptIcon::Warning, text, caption);
}

void WidgetPrompter::error(const QString& text, const QString& caption)
{
    showMessage(PromptIcon::Error, text, caption);
}

PromptAnswer WidgetPrompter::confirm(const QString& text, PromptButtons buttons, PromptIcon icon,
                                     const QString& caption)
{
    const bool okCancel = buttons == PromptButtons::OkCancel;
    // YesNoCancel starts from Yes|No and gains Cancel; OkCancel shows only Ok and Cancel.
    QMessageBox::StandardButtons shown = okCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Yes | QMessageBox::No;
    if (buttons == PromptButtons::YesNoCancel)
        shown |= QMessageBox::Cancel;
    QMessageBox box(messageBoxIcon(icon), titleOr(caption), text, shown, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(okCancel ? QMessageBox::Ok : QMessageBox::Yes);
    // With YesNo, Escape answers No; otherwise it answers Cancel.
    box.setEscapeButton(buttons == PromptButtons::YesNo ? QMessageBox::No : QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Ok:
    case QMessageBox::Yes:
        return PromptAnswer::Yes;
    case QMessageBox::No:
        return PromptAnswer::No;
    // Cancel and any other way of closing end up here; YesNo has no Cancel answer, so it reports
    // No.
    default:
        return buttons == PromptButtons::YesNo ? PromptAnswer::No : PromptAnswer::Cancel;
    }
}

int WidgetPrompter::task(const TaskDialogSpec& request)
{
    // When no window is active, the dialog has no parent.
    return TaskDialog::ask(request, QApplication::activeWindow());
}

void WidgetPrompter::timedMessage(const QString& caption, const QString& message, int seconds)
{
    TimedMessageWindow::showFor(caption, message, seconds);
}

} // namespace ek
