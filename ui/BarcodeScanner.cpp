#include "ui/BarcodeScanner.h"

#include <QCoreApplication>
#include <QInputDevice>
#include <QKeyEvent>
#include <QWidget>

namespace ek {

BarcodeScanner::BarcodeScanner(QWidget* watched, QObject* parent) : QObject(parent), m_watched(watched)
{
    // Room for a long scan with a Shift before every letter; a longer burst grows it once.
    m_held.reserve(128);
    m_elapsed.start();
    m_timer.setInterval(int(ScanBurst::maxGapMs));
    connect(&m_timer, &QTimer::timeout, this, &BarcodeScanner::checkPause);
    // Keys go to whichever control has the focus, so the whole application's keys are looked at and
    // those for other windows let through; an application filter also sees them before any control.
    QCoreApplication::instance()->installEventFilter(this);
}

void BarcodeScanner::setValidator(std::function<bool(const QString&)> validator)
{
    m_burst.setValidator(std::move(validator));
}

void BarcodeScanner::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

void BarcodeScanner::checkPause()
{
    if (!m_burst.tick(now()))
        return;
    m_timer.stop();
    handBack();
}

qint64 BarcodeScanner::now() const
{
    return m_clock ? m_clock() : m_elapsed.elapsed();
}

bool BarcodeScanner::eventFilter(QObject* object, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return false;
    if (m_handingBack || !isWatched(object))
        return false;

    if (type == QEvent::ShortcutOverride) {
        // While a burst is collected its keys belong to it, not to a shortcut that shares a key. A key
        // handed back later is offered to the shortcuts then, as Qt does with every key sent to a control.
        if (!m_burst.inProgress())
            return false;
        event->accept();
        return true;
    }
    if (isOfferedAgain(event, object))
        return false;

    auto* key = static_cast<QKeyEvent*>(event);
    if (type == QEvent::KeyRelease)
        return apply(m_burst.release(key->key()), object, key);

    // Gaps between keys are measured on the keys' own time stamps, taken when the key was struck: a
    // scan that waited behind a slow repaint is still a fast burst, and typing that queued up is still
    // typing. Those stamps come from the window system's clock, which cannot be compared with ours, so
    // pauses seen by the timer are measured from the moment each key reached us, on our monotonic
    // clock. Keys made up in code carry no stamp; they are timed by when they arrive.
    const qint64 seen = now();
    const qint64 struck = key->timestamp() != 0 ? qint64(key->timestamp()) : seen;
    const QString text = key->text();
    return apply(m_burst.press(key->key(), text, struck, seen), object, key);
}

bool BarcodeScanner::isWatched(QObject* object) const
{
    if (!m_watched || !object->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(object);
    return widget == m_watched || m_watched->isAncestorOf(widget);
}

bool BarcodeScanner::isOfferedAgain(const QEvent* event, const QObject* receiver)
{
    // Qt offers a key the control ignored to its parents, through this filter again; it must count once.
    if (event != m_passedEvent || receiver != m_passedTo)
        return false;
    rememberPassed(event, receiver);
    return true;
}

void BarcodeScanner::rememberPassed(const QEvent* event, const QObject* receiver)
{
    auto* widget = static_cast<const QWidget*>(receiver);
    m_passedEvent = event;
    m_passedTo = widget->isWindow() ? nullptr : widget->parentWidget();
}

bool BarcodeScanner::apply(ScanBurst::Verdict verdict, QObject* receiver, QKeyEvent* event)
{
    using Verdict = ScanBurst::Verdict;
    switch (verdict) {
    case Verdict::Pass:
        break;
    case Verdict::Hold:
        m_held.push_back(HeldKey{
            receiver, event->device(), event->text(), event->timestamp(), int(event->type()), event->key(),
            // The modifiers as given: modifiers() corrects them for a Shift key.
            int(event->QInputEvent::modifiers()), event->nativeScanCode(), event->nativeVirtualKey(),
            event->nativeModifiers(), quint16(event->count()), event->isAutoRepeat()});
        if (!m_timer.isActive())
            m_timer.start();
        m_passedEvent = nullptr;
        event->accept();
        return true;
    case Verdict::Drop:
        m_passedEvent = nullptr;
        event->accept();
        return true;
    case Verdict::Complete: {
        m_timer.stop();
        m_held.clear();
        m_passedEvent = nullptr;
        event->accept();
        const QString barcode = m_burst.text();
        emit scanned(barcode);
        return true;
    }
    case Verdict::Abort: {
        m_timer.stop();
        const QPointer<QObject> stillThere(receiver);
        if (!handBack() || !stillThere)
            return true;
        break;
    }
    }
    rememberPassed(event, receiver);
    return false;
}

bool BarcodeScanner::handBack()
{
    const QPointer<BarcodeScanner> alive(this);
    m_handingBack = true;
    for (const HeldKey& held : m_held) {
        if (!held.receiver)
            continue;
        QKeyEvent copy(QEvent::Type(held.type), held.key, Qt::KeyboardModifiers(held.modifiers),
                       held.nativeScanCode, held.nativeVirtualKey, held.nativeModifiers, held.text,
                       held.autoRepeat, held.count,
                       held.device ? held.device.data() : QInputDevice::primaryKeyboard());
        copy.setTimestamp(held.timestamp);
        QCoreApplication::sendEvent(held.receiver, &copy);
        // A handed-back key may close the window and this component with it.
        if (!alive)
            return false;
    }
    m_handingBack = false;
    m_held.clear();
    return true;
}

} // namespace ek
