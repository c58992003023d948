#include "ui/WindowTheme.h"

#include "ui/WindowGeometryStore.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QEvent>
#include <QScreen>
#include <QWidget>

namespace ek {
namespace {

constexpr qreal smallestPointSize = 8;
constexpr qreal largestPointSize = 9;

qreal pointSizeOf(const QFont& font)
{
    if (font.pointSizeF() > 0)
        return font.pointSizeF();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return font.pixelSize() * 72.0 / dpi;
}

bool sameFamily(const QFont& a, const QFont& b)
{
    return a.family().compare(b.family(), Qt::CaseInsensitive) == 0;
}

// Direct children first, then their children; windows below this one (dialogs parented to it) are
// themed by their own WindowTheme and are skipped with everything under them.
template <typename F> void forEachControl(QWidget* root, F visit)
{
    for (QObject* child : root->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || widget->isWindow())
            continue;
        visit(widget);
        forEachControl(widget, visit);
    }
}

} // namespace

WindowTheme::WindowTheme(QWidget* window) : QObject(window), m_window(window)
{
    window->installEventFilter(this);
}

QFont WindowTheme::systemFont()
{
    // Qt fills the per-class font table from the platform theme, so the message box's font is the
    // desktop's message font; where the platform names none it is the application font.
    return clampedFont(QApplication::font("QMessageBox"));
}

QFont WindowTheme::clampedFont(QFont font)
{
    const qreal size = pointSizeOf(font);
    if (size > largestPointSize)
        font.setPointSizeF(largestPointSize);
    else if (size < smallestPointSize)
        font.setPointSizeF(smallestPointSize);
    else if (font.pointSizeF() <= 0)
        font.setPointSizeF(size);
    return font;
}

void WindowTheme::applySystemFont()
{
    if (!m_window)
        return;
    const QFont oldFont = m_window->font();
    const QFont newFont = systemFont();
    m_window->setFont(newFont);
    propagateFontChange(m_window, oldFont, newFont);
}

QFont WindowTheme::adjustedFont(QFont font, const QFont& oldFont, const QFont& newFont)
{
    if (!sameFamily(font, oldFont))
        return font;
    font.setFamilies({newFont.family()});
    // A pixel size was chosen to fit a fixed layout; only the family follows the desktop there.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(qMax<qreal>(1, font.pointSizeF() - pointSizeOf(oldFont) + pointSizeOf(newFont)));
    return font;
}

void WindowTheme::propagateFontChange(QWidget* root, const QFont& oldFont, const QFont& newFont)
{
    // Controls without a font of their own inherit the window's font from Qt already.
    forEachControl(root, [&](QWidget* control) {
        if (control->testAttribute(Qt::WA_SetFont))
            control->setFont(adjustedFont(control->font(), oldFont, newFont));
    });
}

void WindowTheme::fixCalendarColors(QWidget* root)
{
    const QColor base = QApplication::palette().color(QPalette::Base);
    forEachControl(root, [&](QWidget* control) {
        auto* edit = qobject_cast<QDateTimeEdit*>(control);
        if (!edit || !edit->calendarPopup())
            return;
        QCalendarWidget* calendar = edit->calendarWidget();
        if (!calendar || calendar->palette().color(QPalette::Base) != QColor(Qt::white) || base == Qt::white)
            return;
        QPalette palette = calendar->palette();
        palette.setColor(QPalette::Base, base);
        calendar->setPalette(palette);
    });
}

QString WindowTheme::geometryKey() const
{
    if (!m_window)
        return {};
    return m_window->objectName().isEmpty() ? QString::fromLatin1(m_window->metaObject()->className())
                                            : m_window->objectName();
}

void WindowTheme::firstPolish()
{
    m_polished = true;
    m_geometryKey = geometryKey();
    applySystemFont();
}

void WindowTheme::restoreGeometry()
{
    m_geometryRestored = true;
    if (!m_remembersGeometry)
        return;
    const QByteArray saved = WindowGeometryStore::load(m_geometryKey);
    if (!saved.isEmpty())
        m_window->restoreGeometry(saved);
}

void WindowTheme::saveGeometry()
{
    if (m_remembersGeometry && m_geometryRestored && m_window)
        WindowGeometryStore::save(m_geometryKey, m_window->saveGeometry());
}

bool WindowTheme::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::Polish:
        if (!m_polished)
            firstPolish();
        break;
    case QEvent::Show:
        // Qt sizes a new window to its contents after polishing it and before this event, and puts
        // it on screen after it: the one moment where the saved size is neither lost nor seen late.
        if (!m_geometryRestored)
            restoreGeometry();
        // Controls created since the last showing (record views build theirs on demand) get the fix too.
        fixCalendarColors(m_window);
        break;
    case QEvent::Hide:
        if (!event->spontaneous())
            saveGeometry();
        break;
    case QEvent::ApplicationFontChange:
    case QEvent::ThemeChange:
        if (m_polished) {
            applySystemFont();
            fixCalendarColors(m_window);
        }
        break;
    default:
        break;
    }
    return false;
}

} // namespace ek
