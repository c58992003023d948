/*
 * Keeps one program-wide about-box function, set at start-up, which the About items of the
 * windows' Help menus call over their window.
 */
#include "ui/ProgramAbout.h"

#include <QAction>
#include <QMenu>

namespace ek {

namespace {

std::function<void(QWidget*)>& aboutBox()
{
    static std::function<void(QWidget*)> show;
    return show;
}

} // namespace

void setProgramAboutBox(std::function<void(QWidget* parent)> show)
{
    aboutBox() = std::move(show);
}

bool hasProgramAboutBox()
{
    return bool(aboutBox());
}

void showProgramAboutBox(QWidget* parent)
{
    if (aboutBox())
        aboutBox()(parent);
}

QAction* addAboutItem(QMenu* help, QWidget* window)
{
    QAction* about = help->addAction(QStringLiteral("&About"));
    about->setObjectName(QStringLiteral("miAbout"));
    // The enabled state is fixed when the item is made, so a box set later does not switch on
    // items that already exist.
    about->setEnabled(hasProgramAboutBox());
    // The window is the context object, so the connection ends when the window is destroyed.
    QObject::connect(about, &QAction::triggered, window, [window] { showProgramAboutBox(window); });
    return about;
}

} // namespace ek
