#pragma once

#include "ui/ThemeForm.h"

namespace ek {

// Base of the windows shown before the main window exists (the splash, the login dialog). They are
// plain top-level windows without a parent, never tool windows, so the desktop gives each its own
// task-bar entry under the application's title while the program has no other window to show there.
// `flags` may add hints (a frameless splash); the window type is always Qt::Window.
template <class Base> class StartupForm : public ThemeForm<Base>
{
public:
    explicit StartupForm(Qt::WindowFlags flags = {})
        : ThemeForm<Base>(nullptr, (flags & ~Qt::WindowType_Mask) | Qt::Window)
    {
    }
};

} // namespace ek
