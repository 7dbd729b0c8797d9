/*
 * Uses a self-pipe on Unix. The signal handler writes one byte into a socket pair, and a
 * QSocketNotifier on the other end wakes the main event loop, which reads the byte and calls
 * onTerminate there. Only the first successful call installs anything. Later calls, and calls
 * after socketpair() fails, return without change. Other systems get an empty function.
 */
#include "platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Index 0 is written by the handler and index 1 is read by the notifier. Both stay -1 until a
// socket pair exists.
int wakeFds[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe work here: wake the event loop and let it do the rest.
    [[maybe_unused]] const ssize_t written = ::write(wakeFds[0], &byte, 1);
}
} // namespace

void handleTerminationSignals(std::function<void()> onTerminate)
{
    if (wakeFds[0] != -1 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, wakeFds) != 0)
        return;
    auto *notifier = new QSocketNotifier(wakeFds[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [onTerminate = std::move(onTerminate)] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(wakeFds[1], &byte, 1);
        onTerminate();
    });
    struct sigaction action
    { };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes system calls interrupted by the signal instead of failing them.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(signal, &action, nullptr);
}
#else
void handleTerminationSignals(std::function<void()>)
{ }
#endif
