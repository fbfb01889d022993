// The harness of the QML tests: every test document runs against the real application object
// over a fresh temporary data folder, published to QML exactly as the program publishes it.
// Built a second time with TAMARUNE_QML_MANUAL_CLOCK: the models then run on a manual clock,
// and the documents get "testTools" to move it and to put obstacles in the data folder.
#include "RecordingNotificationService.h"
#include "Resources.h"
#include "TamaruneApp.h"
#include "TestEnvironment.h"

#ifdef TAMARUNE_QML_MANUAL_CLOCK
#include "ManualClock.h"

#include <QDir>
#include <QFile>
using TestClock = ManualClock;
#else
#include "Common/SystemClock.h"
using TestClock = Common::SystemClock;
#endif

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>

#include <memory>

#ifdef TAMARUNE_QML_MANUAL_CLOCK
// What a document may do beyond the published objects: move the clock, see the desktop
// notifications, and turn a data file into a folder (a save then fails for any user, root
// included) and back.
class TestTools : public QObject
{
    Q_OBJECT

public:
    TestTools(ManualClock &clock, RecordingNotificationService &notifications)
        : clock(clock)
        , notifications(notifications)
    { }

    TestEnvironment *environment = nullptr;

    Q_INVOKABLE void advance(int millis) { clock.advance(millis); }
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
    ManualClock &clock;
    RecordingNotificationService &notifications;
};
#endif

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
#ifdef TAMARUNE_QML_MANUAL_CLOCK
        tools.environment = environment.get();
        engine->rootContext()->setContextProperty(QStringLiteral("testTools"), &tools);
#endif
    }

    void cleanupTestCase()
    {
        app.reset();
        environment.reset();
    }

private:
    TestClock clock;
    RecordingNotificationService notifications;
#ifdef TAMARUNE_QML_MANUAL_CLOCK
    TestTools tools { clock, notifications };
#endif
    std::unique_ptr<TestEnvironment> environment;
    std::unique_ptr<TamaruneApp> app;
};

QUICK_TEST_MAIN_WITH_SETUP(tamarune_qml, QmlTestSetup)

#include "tst_qml.moc"
