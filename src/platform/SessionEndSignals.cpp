/*
 * Carries SIGTERM and SIGHUP out of the signal handler into Qt's event loop through a non-blocking
 * socket pair. The constructor claims the process-wide state, opens the pair and installs the
 * handlers; the handler then writes bytes that wake the notifier, and ReadPending turns them into
 * Received. The descriptors are globals because a signal handler is given no object. The
 * destructor puts the old handlers back before it closes the pair.
 */
#include "platform/SessionEndSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Written by the handler, so plain ints: the handler may touch nothing else.
volatile sig_atomic_t g_writeEnd = -1;
int g_readEnd = -1;
std::atomic<bool> g_owned { false };
struct sigaction g_previousTerm { };
struct sigaction g_previousHup { };

void OnSignal(int signalNumber)
{
    // The write may change errno while the interrupted code is about to read its own, so the value
    // is put back at the end.
    const int savedErrno = errno;
    const int fd = g_writeEnd;
    if (fd >= 0) {
        const char byte = char(signalNumber);
        // Non-blocking: with the pair full, the notice is already pending.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

SessionEndSignals::SessionEndSignals(QObject *parent)
    : QObject(parent)
{
    bool expected = false;
    // A second object leaves here with m_installed false, so its destructor does not touch the
    // first one's handlers or descriptors.
    if (!g_owned.compare_exchange_strong(expected, true))
        return;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        g_owned = false;
        return;
    }
    ::fcntl(pair[0], F_SETFL, ::fcntl(pair[0], F_GETFL) | O_NONBLOCK);
    ::fcntl(pair[1], F_SETFL, ::fcntl(pair[1], F_GETFL) | O_NONBLOCK);
    // Set before the handlers go in, so the first signal already finds a descriptor to write to.
    g_writeEnd = pair[0];
    g_readEnd = pair[1];

    struct sigaction action { };
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGTERM, &action, &g_previousTerm) != 0
        || ::sigaction(SIGHUP, &action, &g_previousHup) != 0) {
        ::sigaction(SIGTERM, &g_previousTerm, nullptr);
        g_writeEnd = -1;
        ::close(pair[0]);
        ::close(pair[1]);
        g_readEnd = -1;
        g_owned = false;
        return;
    }
    m_notifier = new QSocketNotifier(g_readEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { ReadPending(); });
    m_installed = true;
}

SessionEndSignals::~SessionEndSignals()
{
    if (!m_installed)
        return;
    ::sigaction(SIGTERM, &g_previousTerm, nullptr);
    ::sigaction(SIGHUP, &g_previousHup, nullptr);
    // Goes before its descriptor is closed: a notifier must not watch a closed number, which the
    // system may hand out again.
    delete m_notifier;
    const int writeEnd = g_writeEnd;
    g_writeEnd = -1;
    ::close(writeEnd);
    ::close(g_readEnd);
    g_readEnd = -1;
    g_owned = false;
}

QString SessionEndSignals::NoticeName(int signalNumber)
{
    switch (signalNumber) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QString();
    }
}

void SessionEndSignals::ReadPending()
{
    char bytes[64];
    // One activation may stand for several signals, so the pair is read until it is empty; the
    // non-blocking read then fails with EAGAIN and ends the loop. Bytes 15 and 1 give "SIGTERM",
    // then "SIGHUP".
    for (;;) {
        const ssize_t count = ::read(g_readEnd, bytes, sizeof bytes);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        for (ssize_t i = 0; i < count; ++i) {
            const QString notice = NoticeName(static_cast<unsigned char>(bytes[i]));
            if (!notice.isEmpty())
                emit Received(notice);
        }
    }
}
