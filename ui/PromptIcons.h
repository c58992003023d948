#pragma once

#include "db/Prompter.h"

#include <QMessageBox>
#include <QPixmap>

namespace ek {

QMessageBox::Icon messageBoxIcon(PromptIcon icon);
// The style's standard icon of that kind at message-box size; null for PromptIcon::None.
QPixmap promptIconPixmap(PromptIcon icon, const QWidget* widget);

} // namespace ek
