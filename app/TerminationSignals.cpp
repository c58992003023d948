/*
 * Routes termination signals through a socket pair: the handler writes the signal number into one
 * end, and a socket notifier on the other end calls onSignal in the event loop. onSignal records
 * the number, restores default handling, emits terminationRequested and asks the application to
 * exit. The descriptors live in a file-scope array, so they are shared by every instance.
 */
#include "app/TerminationSignals.h"

#include "db/Error.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace ek {

namespace {

constexpr int handledSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The handler may only write to a descriptor; the rest happens in the event loop.
int signalPipe[2] = {-1, -1};

void onSignalArrived(int signalNumber)
{
    // errno is saved and restored so the interrupted code never sees the write's error; the
    // write's result is dropped because a handler has nowhere to report it.
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    (void)!::write(signalPipe[0], &number, 1);
    errno = savedErrno;
}

void setHandler(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls that the signal interrupts instead of failing them with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (int signalNumber : handledSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        throw Error(QStringLiteral("Cannot watch for the end of the session: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    m_notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::onSignal);
    setHandler(onSignalArrived);
}

TerminationSignals::~TerminationSignals()
{
    setHandler(SIG_DFL);
    delete m_notifier;
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

void TerminationSignals::onSignal()
{
    unsigned char number = 0;
    if (::read(signalPipe[1], &number, 1) != 1)
        return;
    // Disabled so nothing more is read; a later signal meets the default action instead.
    m_notifier->setEnabled(false);
    // A second signal is not held back: it ends a clean-up that hangs.
    setHandler(SIG_DFL);
    m_signal = number;
    Q_EMIT terminationRequested(m_signal);
    QCoreApplication::exit(0);
}

} // namespace ek
