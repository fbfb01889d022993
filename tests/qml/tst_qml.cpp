// The harness of the QML tests: every test document runs against the real application object
// over a fresh temporary data folder, published to QML exactly as the program publishes it. Its
// clock is a manual one that QML steps as `testClock`, so no test runs a real countdown.
#include "ManualClock.h"
#include "RecordingNotificationService.h"
#include "Resources.h"
#include "TamaruneApp.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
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

// What a document may do beyond the published objects: see the desktop notifications, and turn
// a data file into a folder (a save then fails for any user, root included) and back.
class TestTools : public QObject
{
    Q_OBJECT

public:
    explicit TestTools(RecordingNotificationService &notifications)
        : notifications(notifications)
    { }

    TestEnvironment *environment = nullptr;

    Q_INVOKABLE int notificationCount() const { return notifications.messages.size(); }
    Q_INVOKABLE QString notificationTitle(int index) const
    {
        return notifications.messages.value(index).title;
    }
    Q_INVOKABLE bool blockFile(const QString &relativePath)
    {
        const QString path = environment->filePath(relativePath);
        QFile::remove(path);
        return QDir().mkpath(path + QStringLiteral("/inside"));
    }
    Q_INVOKABLE bool unblockFile(const QString &relativePath)
    {
        return QDir(environment->filePath(relativePath)).removeRecursively();
    }
    Q_INVOKABLE QString filePath(const QString &relativePath) const
    {
        return environment->filePath(relativePath);
    }

private:
    RecordingNotificationService &notifications;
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
        tools.environment = environment.get();
        engine->rootContext()->setContextProperty(QStringLiteral("testClock"), &testClock);
        engine->rootContext()->setContextProperty(QStringLiteral("testTools"), &tools);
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
    TestTools tools { notifications };
    std::unique_ptr<TestEnvironment> environment;
    std::unique_ptr<TamaruneApp> app;
};

QUICK_TEST_MAIN_WITH_SETUP(tamarune_qml, QmlTestSetup)

#include "tst_qml.moc"
