#include "TamaruneApp.h"

#include "QMLExtensions/UICategoryID.h"

#include <QCoreApplication>
#include <QQmlContext>
#include <QQuickWindow>
#include <QTimer>
#include <QtDebug>

namespace {
constexpr int fallbackQuitDelayMs = 5000;
}

TamaruneApp::TamaruneApp(Common::ISystemEnvironment &environment)
    : environment(environment)
    , settingsModel(environment)
{ }

void TamaruneApp::initialize()
{
    qDebug() << "#";
    connectSignalsSlots();
    registerQtMetaTypes();
    settingsModel.load();
}

void TamaruneApp::setupUI(QQmlContext *context)
{
    qDebug() << "#";
    context->setContextProperty(QStringLiteral("settings"), &settingsModel);
    context->setContextProperty(QStringLiteral("tamaruneApp"), this);
    context->setContextProperty(QStringLiteral("debug"), false);
}

void TamaruneApp::setupWindow(QQuickWindow *window)
{
    if (window == nullptr) {
        qWarning() << "Window is nullptr";
        return;
    }
    mainWindow = window;
}

void TamaruneApp::connectSignalsSlots()
{
    qDebug() << "#";
}

void TamaruneApp::registerQtMetaTypes()
{
    qDebug() << "#";
    QMLExtensions::UICategoryID::registerTypes();
}

void TamaruneApp::shutdown()
{
    qDebug() << "#";
    if (shutDown) {
        return;
    }
    shutDown = true;

    // Changes still waiting for their delayed save would otherwise die with the timers.
    settingsModel.flushPendingAction();

    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TamaruneApp::upgradeNow()
{
    qDebug() << "#";
    emit upgradeInitiated();
}

void TamaruneApp::requestQuit()
{
    const auto shutdownAndQuit = [this] {
        shutdown();
        QCoreApplication::quit();
    };
    if (!mainWindow) {
        shutdownAndQuit();
        return;
    }
    // The window saves its geometry, shuts down and quits a second later; should its closing
    // sequence not get that far, the program still ends.
    mainWindow->close();
    QTimer::singleShot(fallbackQuitDelayMs, this, shutdownAndQuit);
}
