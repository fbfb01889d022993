// The harness of the QML tests: every test document runs against the real application object
// over a fresh temporary data folder, published to QML exactly as the program publishes it. Its
// clock is a manual one that QML steps as `testClock`, so no test runs a real countdown.
#include "ManualClock.h"
#include "RecordingNotificationService.h"
#include "Resources.h"
#include "TamaruneApp.h"
#include "TestEnvironment.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include <memory>

// What QML sees of the manual clock.
class QmlTestClock : public QObject
{
    Q_OBJECT

public:
    explicit QmlTestClock(ManualClock &clock)
        : clock(clock)
    { }

    // Moves time on, firing the program's timers that come due on the way.
    Q_INVOKABLE void advance(int millis) { clock.advance(millis); }

private:
    ManualClock &clock;
};

class QmlTestSetup : public QObject
{
    Q_OBJECT

public:
    QmlTestSetup() { initTamaruneResources(); }

public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        environment = std::make_unique<TestEnvironment>();
        app = std::make_unique<TamaruneApp>(
            environment->environment(), notifications, clock, nullptr);
        app->initialize();
        app->setupUI(engine->rootContext());
        engine->rootContext()->setContextProperty(QStringLiteral("testClock"), &testClock);
    }

    void cleanupTestCase()
    {
        app.reset();
        environment.reset();
    }

private:
    ManualClock clock;
    QmlTestClock testClock { clock };
    RecordingNotificationService notifications;
    std::unique_ptr<TestEnvironment> environment;
    std::unique_ptr<TamaruneApp> app;
};

QUICK_TEST_MAIN_WITH_SETUP(tamarune_qml, QmlTestSetup)

#include "tst_qml.moc"
