#pragma once

#include <QFont>
#include <QObject>
#include <QPointer>

class QWidget;

namespace ek {

// What makes a window follow the desktop: the system's message font at 8 or 9 points, carried over
// to the controls that were designed with the window's font; calendar pop-ups that were designed
// white taking the palette's base colour; and the window's size and position remembered between runs.
// ThemeForm attaches one to every window; it does its work from the window's own events.
//
// Left to Qt on purpose: tree views already draw in the platform's native style, a menu bar repaints
// itself when its actions change, and windows inherit palette changes by themselves.
class WindowTheme : public QObject
{
    Q_OBJECT
public:
    explicit WindowTheme(QWidget* window);

    // The desktop's message font, its size clamped to 8..9 points.
    static QFont systemFont();
    static QFont clampedFont(QFont font);

    // Gives the window the system font and adjusts the controls that used the font it had before.
    void applySystemFont();
    // Every control below `root` (not other windows) with a font of its own in the family of
    // `oldFont` gets `newFont`'s family and its size moved by the same amount; other fonts stay.
    static void propagateFontChange(QWidget* root, const QFont& oldFont, const QFont& newFont);
    static QFont adjustedFont(QFont font, const QFont& oldFont, const QFont& newFont);

    // Calendar pop-ups of the date editors below `root` whose month area was designed white show the
    // palette's base colour instead, so that they stay readable on dark palettes. The title bar of the
    // calendar is drawn from the highlight roles, which Qt keeps readable by itself.
    static void fixCalendarColors(QWidget* root);

    bool remembersGeometry() const { return m_remembersGeometry; }
    void setRemembersGeometry(bool remember) { m_remembersGeometry = remember; }
    // The window's line in the geometry store: its object name, or its class name.
    QString geometryKey() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void firstPolish();
    void restoreGeometry();
    void saveGeometry();

    QPointer<QWidget> m_window;
    bool m_polished = false;
    bool m_geometryRestored = false;
    bool m_remembersGeometry = true;
    // Taken at the first polish: while the window is being destroyed its class name is no longer known.
    QString m_geometryKey;
};

} // namespace ek
