#pragma once

#include "ui/WindowTheme.h"

#include <QWidget>

namespace ek {

// Base of every window of the program: `Base` is QWidget, QDialog or QMainWindow. The window follows
// the desktop's font and remembers its size and position without further calls (see WindowTheme).
template <class Base> class ThemeForm : public Base
{
public:
    explicit ThemeForm(QWidget* parent = nullptr, Qt::WindowFlags flags = {})
        : Base(parent, flags), m_theme(new WindowTheme(this))
    {
    }

    WindowTheme* theme() const { return m_theme; }

private:
    WindowTheme* m_theme; // a child of the window
};

} // namespace ek
