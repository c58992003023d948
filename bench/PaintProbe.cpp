#include "bench/PaintProbe.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace ek::bench {

PaintProbe::PaintProbe(std::function<void(QWidget*)> painted, QObject* parent) : QObject(parent), m_painted(std::move(painted))
{
}

bool PaintProbe::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && watched->isWidgetType()) {
        QWidget* window = static_cast<QWidget*>(watched)->window();
        if (!m_seen.contains(window)) {
            m_seen << window;
            // The paint of the whole window and its flush to the screen finish before the event loop
            // turns again.
            QPointer<QWidget> guarded(window);
            QTimer::singleShot(0, this, [this, guarded] {
                if (guarded)
                    m_painted(guarded);
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace ek::bench
