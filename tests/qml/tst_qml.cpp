// The harness of the QML tests: every test document runs against the real application object
// over a fresh temporary data folder, published to QML exactly as the program publishes it.
#include "Common/SystemClock.h"
#include "RecordingNotificationService.h"
#include "Resources.h"
#include "TamaruneApp.h"
#include "TestEnvironment.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include <memory>

class QmlTestSetup : public QObject
{
    Q_OBJECT

public:
    QmlTestSetup() { initTamaruneResources(); }

public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        environment = std::make_unique<TestEnvironment>();
        app = std::make_unique<TamaruneApp>(environment->environment(), notifications, clock);
        app->initialize();
        app->setupUI(engine->rootContext());
    }

    void cleanupTestCase()
    {
        app.reset();
        environment.reset();
    }

private:
    Common::SystemClock clock;
    RecordingNotificationService notifications;
    std::unique_ptr<TestEnvironment> environment;
    std::unique_ptr<TamaruneApp> app;
};

QUICK_TEST_MAIN_WITH_SETUP(tamarune_qml, QmlTestSetup)

#include "tst_qml.moc"
