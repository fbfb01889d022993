#pragma once

#include <QObject>

class QSocketNotifier;

namespace Platform {

// Turns SIGTERM, SIGINT and SIGHUP (a session ending, systemd, Ctrl+C, a closed terminal)
// into a queued Qt signal on the GUI thread. The handler only writes one byte to a socket pair,
// the one thing that is safe inside a signal handler; everything else runs in the event loop.
// SIGHUP or SIGINT that the program inherited as ignored (nohup, a background job) stays ignored.
class UnixSignalWatcher : public QObject
{
    Q_OBJECT

public:
    explicit UnixSignalWatcher(QObject *parent = nullptr);
    ~UnixSignalWatcher() override;

    bool isInstalled() const { return installed; }

signals:
    void terminationRequested(int signalNumber);

private:
    void onReadable();

    QSocketNotifier *notifier = nullptr;
    bool installed = false;
};

} // namespace Platform
