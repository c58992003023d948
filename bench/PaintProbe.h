#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>

class QWidget;

namespace ek::bench {

// Nanoseconds on the machine's monotonic clock, which every process reads alike: a time printed by
// a child process can be set against the time its parent started it.
inline qint64 monotonicNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Watches the application's windows and calls `painted` once for each window (by object name) when
// its first paint is over and on screen.
class PaintProbe : public QObject
{
public:
    explicit PaintProbe(std::function<void(QWidget* window)> painted, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(QWidget*)> m_painted;
    QList<QWidget*> m_seen;
};

} // namespace ek::bench
