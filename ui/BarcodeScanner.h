#pragma once

#include "ui/ScanBurst.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <vector>

class QInputDevice;
class QKeyEvent;
class QWidget;

namespace ek {

// Reads barcode scanners that type like keyboards in one window: watches the keys for the window and
// the controls in it, tells a scanner's fast burst ending with Enter from a person's typing, and
// delivers each burst as one text. Keys held back while deciding are never lost: when the burst turns
// out to be typing they go, unchanged and in their order, to the controls they were meant for.
// Keys still held (for at most 50 ms) when the scanner is destroyed go with it: it is made to live as
// long as the window it watches, and sending keys into a window being torn down would be worse.
class BarcodeScanner : public QObject
{
    Q_OBJECT
  public:
    // Milliseconds on a clock that never goes back.
    using Clock = std::function<qint64()>;

    explicit BarcodeScanner(QWidget* watched, QObject* parent = nullptr);

    // Asked after every character with the burst so far; a rejection hands the burst back as typing.
    // By default every text is accepted.
    void setValidator(std::function<bool(const QString&)> validator);
    // Replaces the monotonic clock that pauses are measured on (tests drive time with it).
    void setClock(Clock clock);

    // Hands a burst back as typing when its last key came more than 50 ms ago. The timer calls it while
    // a burst is in progress; calling it at any other time does no harm.
    void checkPause();

  signals:
    // One complete burst: the characters before its Enter.
    void scanned(const QString& barcode);

  protected:
    bool eventFilter(QObject* object, QEvent* event) override;

  private:
    // A held key as it came, to be sent again as an equal event.
    struct HeldKey
    {
        QPointer<QObject> receiver;
        QPointer<const QInputDevice> device;
        QString text;
        quint64 timestamp;
        int type;
        int key;
        int modifiers;
        quint32 nativeScanCode;
        quint32 nativeVirtualKey;
        quint32 nativeModifiers;
        quint16 count;
        bool autoRepeat;
    };

    bool isWatched(QObject* object) const;
    bool isOfferedAgain(const QEvent* event, const QObject* receiver);
    void rememberPassed(const QEvent* event, const QObject* receiver);
    bool apply(ScanBurst::Verdict verdict, QObject* receiver, QKeyEvent* event);
    bool handBack();
    qint64 now() const;

    QPointer<QWidget> m_watched;
    ScanBurst m_burst;
    std::vector<HeldKey> m_held;
    QTimer m_timer;
    QElapsedTimer m_elapsed;
    Clock m_clock;
    // The key event last passed on and the parent Qt offers it to if the control ignores it;
    // compared, never followed.
    const QEvent* m_passedEvent = nullptr;
    const QObject* m_passedTo = nullptr;
    bool m_handingBack = false;
};

} // namespace ek
