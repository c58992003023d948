#pragma once

#include <QObject>

class QSocketNotifier;

namespace ek {

// Turns the signals that end a desktop session (SIGTERM at shutdown, SIGHUP at logout, SIGINT from a
// terminal) into an orderly end of the program: every event loop is left, as when the user exits,
// so the login session is closed and record locks are given back by the normal clean-up instead of
// being dropped by the operating system. A second signal ends the program at once, for a clean-up
// that hangs.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // True once a signal arrived: start-up code that runs before the message loop checks it.
    bool requested() const { return m_signal != 0; }
    int signalNumber() const { return m_signal; }

Q_SIGNALS:
    void terminationRequested(int signalNumber);

private:
    void onSignal();

    QSocketNotifier* m_notifier = nullptr;
    int m_signal = 0;
};

} // namespace ek
