#pragma once

#include <functional>

class QAction;
class QMenu;
class QWidget;

namespace ek {

// The program's about box, which the Help menus of its windows open over themselves. The box itself
// lives with the program's start-up (it names the loaded libraries and the suite); the windows only
// know that there is one. Without it (a window under test) their About commands are off.
void setProgramAboutBox(std::function<void(QWidget* parent)> show);
bool hasProgramAboutBox();
void showProgramAboutBox(QWidget* parent);

// An "&About" item (object name "miAbout") at the end of `help` that opens the box over `window`;
// off when the program has none.
QAction* addAboutItem(QMenu* help, QWidget* window);

} // namespace ek
