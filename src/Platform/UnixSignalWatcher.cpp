#include "UnixSignalWatcher.h"

#include <QSocketNotifier>
#include <QtDebug>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace Platform {

namespace {

constexpr int watchedSignals[] = { SIGTERM, SIGINT, SIGHUP };
constexpr int watchedCount = sizeof(watchedSignals) / sizeof(watchedSignals[0]);

// [0] is written by the handler, [1] is read on the GUI thread. One watcher per process.
int signalPipe[2] = { -1, -1 };

// Only the signals this watcher took over get their earlier action back.
struct sigaction previousActions[watchedCount] = {};
bool handled[watchedCount] = {};

// nohup ignores SIGHUP and a shell ignores SIGINT for a background job, and the program
// inherits that; catching them anyway would end it when the terminal closes or on Ctrl+C meant
// for the foreground. SIGTERM, the session's request to end, is always handled.
bool keepsInheritedIgnore(int signalNumber)
{
    return signalNumber == SIGHUP || signalNumber == SIGINT;
}

extern "C" void onTerminationSignal(int signalNumber)
{
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Nothing useful can be done if the pipe is full: a request is already pending then.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
    errno = savedErrno;
}

} // namespace

UnixSignalWatcher::UnixSignalWatcher(QObject *parent)
    : QObject(parent)
{
    if (signalPipe[0] != -1) {
        qWarning() << "Unix signals are already watched";
        return;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) {
        qWarning() << "Creating the signal socket pair failed:" << strerror(errno);
        signalPipe[0] = signalPipe[1] = -1;
        return;
    }

    notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &UnixSignalWatcher::onReadable);

    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < watchedCount; ++i) {
        const int signalNumber = watchedSignals[i];
        ::sigaction(signalNumber, nullptr, &previousActions[i]);
        if (keepsInheritedIgnore(signalNumber) && previousActions[i].sa_handler == SIG_IGN) {
            continue;
        }
        handled[i] = ::sigaction(signalNumber, &action, nullptr) == 0;
    }
    installed = true;
}

UnixSignalWatcher::~UnixSignalWatcher()
{
    if (!installed) {
        return;
    }
    for (int i = 0; i < watchedCount; ++i) {
        if (handled[i]) {
            ::sigaction(watchedSignals[i], &previousActions[i], nullptr);
            handled[i] = false;
        }
    }
    delete notifier;
    notifier = nullptr;
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

void UnixSignalWatcher::onReadable()
{
    unsigned char byte = 0;
    while (::read(signalPipe[1], &byte, 1) == 1) {
        qInfo() << "Received signal" << byte << "- quitting";
        emit terminationRequested(byte);
    }
}

} // namespace Platform
