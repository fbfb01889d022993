#pragma once

#include "Platform/ITaskbarProgress.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>

class QWindow;

namespace Platform {

// The progress bar on the program's dock or task-manager entry, through the LauncherEntry D-Bus
// signal that KDE Plasma's task manager, Dash to Dock and Plank listen to. Docks find the entry
// by the desktop file id, so nothing needs to be registered on the bus.
class LauncherEntryProgress : public QObject, public ITaskbarProgress
{
    Q_OBJECT

public:
    explicit LauncherEntryProgress(QObject *parent = nullptr);
    // Tests pass a connection to a private bus.
    explicit LauncherEntryProgress(const QDBusConnection &connection, QObject *parent = nullptr);
    // A bar left shown would outlive this object on the dock until the program quits.
    ~LauncherEntryProgress() override;

    bool isConnected() const;
    static bool sessionBusAvailable();

    void setWindow(QWindow *window) override;
    void setVisible(bool visible) override;
    void setRange(int minimum, int maximum) override;
    void setValue(int value) override;

private:
    double fraction() const;
    QString appUri() const;
    void publish();

    QDBusConnection connection;
    const QString objectPath;
    // The entry is found by the app URI, so the window is only remembered, never required.
    QPointer<QWindow> window;
    int minimum = 0;
    int maximum = 100;
    int value = 0;
    bool visible = false;
    // What the dock shows now; a dock that never heard from us shows no bar.
    bool shownVisible = false;
    double shownProgress = 0.0;
};

} // namespace Platform
