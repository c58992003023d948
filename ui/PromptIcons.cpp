/*
 * Maps the prompter's PromptIcon kinds to Qt's message-box icons and to the current style's
 * standard pixmaps.
 */
#include "ui/PromptIcons.h"

#include <QStyle>
#include <QWidget>

namespace ek {

QMessageBox::Icon messageBoxIcon(PromptIcon icon)
{
    switch (icon) {
    case PromptIcon::Information:
        return QMessageBox::Information;
    case PromptIcon::Warning:
        return QMessageBox::Warning;
    case PromptIcon::Error:
        return QMessageBox::Critical;
    case PromptIcon::Question:
        return QMessageBox::Question;
    case PromptIcon::None:
        break;
    }
    // PromptIcon::None, and any value outside the listed cases, gets no icon.
    return QMessageBox::NoIcon;
}

QPixmap promptIconPixmap(PromptIcon icon, const QWidget* widget)
{
    QStyle::StandardPixmap standard;
    switch (icon) {
    case PromptIcon::Information:
        standard = QStyle::SP_MessageBoxInformation;
        break;
    case PromptIcon::Warning:
        standard = QStyle::SP_MessageBoxWarning;
        break;
    case PromptIcon::Error:
        standard = QStyle::SP_MessageBoxCritical;
        break;
    case PromptIcon::Question:
        standard = QStyle::SP_MessageBoxQuestion;
        break;
    case PromptIcon::None:
    default:
        return {};
    }
    // The widget must not be null for the four kinds with icons; None returns before it is used.
    const QStyle* style = widget->style();
    // The style's message-box icon size for this widget sets both the width and the height of the
    // pixmap.
    const int size = style->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, widget);
    return style->standardIcon(standard, nullptr, widget).pixmap(size, size);
}

} // namespace ek
