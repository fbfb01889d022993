#pragma once

#include "Models/SettingsModel.h"

#include <QObject>
#include <QPointer>

class QQmlContext;
class QQuickWindow;

namespace Common {
class ISystemEnvironment;
}

// Owns every model and service, builds them in a fixed order, wires the signals that cross
// between them and publishes them to QML.
class TamaruneApp : public QObject
{
    Q_OBJECT

public:
    explicit TamaruneApp(Common::ISystemEnvironment &environment);

    void initialize();
    void setupUI(QQmlContext *context);
    void setupWindow(QQuickWindow *window);

    Q_INVOKABLE void shutdown();
    Q_INVOKABLE void upgradeNow();

    // A request from outside (a Unix signal) to end the program the orderly way: through the
    // window's own closing sequence once there is a window, else by shutting down and quitting.
    void requestQuit();

    Models::SettingsModel &getSettingsModel() { return settingsModel; }

signals:
    void updateAvailable(const QString &updateLink);
    void updateDownloaded();
    void upgradeInitiated();

private:
    void connectSignalsSlots();
    void registerQtMetaTypes();

    Common::ISystemEnvironment &environment;
    Models::SettingsModel settingsModel;
    QPointer<QQuickWindow> mainWindow;
    bool shutDown = false;
};
