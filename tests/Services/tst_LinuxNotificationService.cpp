#include "ManualClock.h"
#include "MessageRecorder.h"
#include "NotificationDaemon.h"
#include "Platform/DesktopNotifications.h"
#include "PrivateSessionBus.h"
#include "Resources.h"
#include "Services/LinuxNotificationService.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>
#include <QtTest>

#include <memory>

using Services::LinuxNotificationService;

namespace {

const QSize normalSize(320, 240);

// Where the window is when it is asked to come forward.
enum Away
{
    Shown,
    Minimized,
    Hidden
};

// Records what the service asks of the desktop, and says it only asked for attention.
class RecordingActivation : public Platform::IWindowActivation
{
public:
    bool activate(QWindow *window, const QString &activationToken) override
    {
        Q_UNUSED(window)
        tokens << activationToken;
        return false;
    }
    void requestAttention(QWindow *window) override
    {
        Q_UNUSED(window)
        ++attentionRequests;
    }

    QStringList tokens;
    int attentionRequests = 0;
};

class ExposedService : public LinuxNotificationService
{
public:
    using LinuxNotificationService::lastIconIndex;
    using LinuxNotificationService::LinuxNotificationService;
    using LinuxNotificationService::trayIcon;
};

QVector<QIcon> progressIcons()
{
    QVector<QIcon> icons;
    for (int index = 0; index < 13; ++index) {
        icons.append(QIcon(QStringLiteral(":/assets/progress/win/progress%1.svg").arg(index)));
    }
    return icons;
}

// Asks the X server itself, not Qt's idea of the window. Qt's alert is the EWMH "demands
// attention" state, which the window manager keeps in _NET_WM_STATE (not the ICCCM urgency hint).
bool asksForAttention(const QWindow &window)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
        { QStringLiteral("-id"), QString::number(window.winId()),
            QStringLiteral("_NET_WM_STATE") });
    return xprop.waitForFinished(5000)
        && xprop.readAllStandardOutput().contains("_NET_WM_STATE_DEMANDS_ATTENTION");
}

// The window manager announces itself on the root window.
bool windowManagerRuns()
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
        { QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK") });
    return xprop.waitForFinished(5000) && xprop.readAllStandardOutput().contains("window id");
}

QWidget *visibleTopLevel(const char *className)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && qstrcmp(widget->metaObject()->className(), className) == 0) {
            return widget;
        }
    }
    return nullptr;
}

// Ends a helper program that the test started, and only that one.
void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

} // namespace

// Runs under Xvfb. Window states only change through a window manager, so the test starts
// openbox; the tray case starts trayer as the system tray.
class TestLinuxNotificationService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        initTamaruneResources();
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"),
            "needs an X server (run under xvfb-run)");
        if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty()) {
            return;
        }
        // Keeps openbox's log and settings out of the home folder.
        QVERIFY(windowManagerHome.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), windowManagerHome.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), windowManagerHome.path());
        windowManager.setProcessEnvironment(environment);
        windowManager.start(QStringLiteral("openbox"), { QStringLiteral("--sm-disable") });
        QVERIFY(windowManager.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(windowManagerRuns(), 10000);
    }

    void cleanupTestCase()
    {
        stop(tray);
        stop(windowManager);
    }

    void raisedWindowKeepsOrRegainsItsState_data()
    {
        QTest::addColumn<bool>("maximized");
        QTest::addColumn<int>("away");
        QTest::addColumn<QString>("logged");

        QTest::addRow("normal") << false << int(Shown) << "Window was in default state";
        QTest::addRow("maximised") << true << int(Shown) << "Window was maximized";
        QTest::addRow("minimised from normal") << false << int(Minimized) << "Window was minimized";
        QTest::addRow("minimised from maximised")
            << true << int(Minimized) << "Window was minimized";
        QTest::addRow("hidden to the tray")
            << false << int(Hidden) << "Window was in default state";
    }

    void raisedWindowKeepsOrRegainsItsState()
    {
        QFETCH(bool, maximized);
        QFETCH(int, away);
        QFETCH(QString, logged);
        requireWindowManager();

        ManualClock clock;
        ExposedService service(clock);
        QWindow window;
        window.resize(normalSize);
        service.setWindow(&window);
        if (maximized) {
            window.showMaximized();
            QTRY_VERIFY(window.width() > normalSize.width());
        } else {
            window.show();
        }
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QSize shownSize = window.size();
        if (away == Minimized) {
            window.showMinimized();
        } else if (away == Hidden) {
            window.hide();
        }
        QTRY_COMPARE(window.isExposed(), away == Shown);
        // The window has to win the focus back from another one.
        QWindow other;
        other.resize(normalSize);
        other.show();
        other.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&other));

        MessageRecorder recorder;
        service.raiseWindow();
        QCOMPARE(recorder.count(QtDebugMsg, logged), 1);

        QTRY_VERIFY(window.isExposed());
        QTRY_VERIFY(window.isActive());
        const Qt::WindowStates expected = maximized ? Qt::WindowMaximized : Qt::WindowNoState;
        QTRY_COMPARE(window.windowStates(), expected);
        QTRY_COMPARE(window.size(), shownSize);
        // The activation check must stay quiet for a window that did come forward.
        clock.advance(1000);
        QCOMPARE(recorder.count(QtWarningMsg), 0);
    }

    void windowThatCannotBeActivatedIsReported()
    {
        requireWindowManager();
        ManualClock clock;
        LinuxNotificationService service(clock);
        QWindow window;
        window.setFlag(Qt::WindowDoesNotAcceptFocus);
        window.resize(normalSize);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        service.setWindow(&window);

        MessageRecorder recorder;
        service.raiseWindow();
        // The window manager has its second to answer; the check comes after it, once.
        const QString failed = QStringLiteral("Failed to set foreground window");
        clock.advance(999);
        QCOMPARE(recorder.count(QtWarningMsg, failed), 0);
        clock.advance(1);
        QCOMPARE(recorder.count(QtWarningMsg, failed), 1);
        clock.advance(60000);
        QCOMPARE(recorder.count(QtWarningMsg, failed), 1);
    }

    // Another desktop's way (Wayland's) takes over both requests. A token proves one request
    // only, and a way that only asked for attention leaves nothing to check.
    void desktopWayGetsEachTokenOnce()
    {
        ManualClock clock;
        LinuxNotificationService service(clock);
        RecordingActivation activation;
        service.setWindowActivation(&activation);
        QWindow window;
        window.setFlag(Qt::WindowDoesNotAcceptFocus);
        window.resize(normalSize);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        service.setWindow(&window);

        MessageRecorder recorder;
        service.setActivationToken(QStringLiteral("launcher-token"));
        service.raiseWindow();
        service.raiseWindow();
        service.flashWindow();
        clock.advance(60000);

        QCOMPARE(activation.tokens, QStringList({ "launcher-token", QString() }));
        QCOMPARE(activation.attentionRequests, 1);
        QCOMPARE(recorder.count(QtWarningMsg), 0);
    }

    void withoutWindowBothOperationsOnlyWarn()
    {
        ManualClock clock;
        LinuxNotificationService service(clock);
        auto gone = std::make_unique<QWindow>();
        gone->show();
        QVERIFY(QTest::qWaitForWindowExposed(gone.get()));
        service.setWindow(gone.get());
        service.raiseWindow();

        MessageRecorder recorder;
        // A pending activation check as well as the calls below must cope with the window gone.
        gone.reset();
        service.raiseWindow();
        service.flashWindow();
        clock.advance(1000);

        QCOMPARE(recorder.messages(QtWarningMsg),
            QStringList({ "No window to raise", "No window to flash" }));
        QCOMPARE(recorder.count(QtDebugMsg, "Window was"), 0);
    }

    // As a flashed taskbar button stays lit until the window is used: the attention is asked
    // for without a time limit, and the window manager drops it once the window is activated.
    void flashAsksForAttentionUntilTheWindowIsActivated()
    {
        requireWindowManager();
        ManualClock clock;
        LinuxNotificationService service(clock);
        QWindow window;
        window.resize(normalSize);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        service.setWindow(&window);
        // Qt does not alert the active window, so another one takes the focus first.
        QWindow other;
        other.resize(normalSize);
        other.show();
        other.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(!asksForAttention(window));

        service.flashWindow();
        QTRY_VERIFY(asksForAttention(window));
        window.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTRY_VERIFY(!asksForAttention(window));
    }

    void trayIconUnderARealSystemTray()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty()) {
            QSKIP("trayer is not installed (apt-get install trayer): no system tray to test with");
        }
        tray.start(QStringLiteral("trayer"),
            { QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                QStringLiteral("--width"), QStringLiteral("100"), QStringLiteral("--height"),
                QStringLiteral("24"), QStringLiteral("--transparent"), QStringLiteral("false") });
        QVERIFY(tray.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);

        ManualClock clock;
        ExposedService service(clock);
        service.setTrayIcons(progressIcons());
        QWindow window;
        window.resize(normalSize);
        service.setWindow(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        MessageRecorder recorder;
        service.showTrayIcon();
        QCOMPARE(recorder.count(QtInfoMsg, "Tray icon visible: true"), 1);
        QCOMPARE(recorder.count(QtWarningMsg), 0);
        QCOMPARE(service.lastIconIndex(), 5);
        // The tray embeds the icon and gives it a place on the screen.
        QTRY_VERIFY(!service.trayIcon()->geometry().isEmpty());

        service.startInterval(true);
        QCOMPARE(service.lastIconIndex(), 0);
        service.setProgress(50.0);
        QCOMPARE(service.lastIconIndex(), 6);
        service.endInterval();
        service.reset();
        QCOMPARE(service.lastIconIndex(), 5);

        if (windowManager.state() == QProcess::Running) {
            window.showMinimized();
            QTRY_VERIFY(!window.isExposed());
        }
        service.sendNotification(QStringLiteral("Time is up"), QStringLiteral("Take a break"),
            LinuxNotificationService::MessageKind::TimeIsUp);
        QCOMPARE(recorder.count(QtWarningMsg), 0);
        QWidget *balloon = nullptr;
        QTRY_VERIFY((balloon = visibleTopLevel("QBalloonTip")) != nullptr);
        QStringList texts;
        for (const QLabel *label : balloon->findChildren<QLabel *>()) {
            texts.append(label->text());
        }
        QVERIFY2(texts.contains("Time is up") && texts.contains("Take a break"),
            qPrintable(texts.join(QLatin1Char('|'))));
        // The end of a run stays until it is clicked: the balloon has no timer to close it.
        QVERIFY(QAbstractEventDispatcher::instance()->registeredTimers(balloon).isEmpty());
        // Clicking the message brings the window back.
        QTest::mouseClick(balloon, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QTRY_VERIFY(window.isExposed());
        QCOMPARE(recorder.count(QtDebugMsg, "Window was"), 1);
    }

    // The stock GNOME desktop: no tray at all, a notification server on the bus.
    void withoutTrayMessagesGoToTheNotificationServer()
    {
        requireWindowManager();
        stop(tray);
        QTRY_VERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        PrivateSessionBus bus;
        QVERIFY2(bus.isRunning(), qPrintable(bus.errorString()));
        NotificationDaemon daemon(bus);
        QVERIFY2(daemon.start(), qPrintable(daemon.errorString()));
        Platform::DesktopNotifications notifications(bus.connect(QStringLiteral("no-tray")));
        QTRY_VERIFY(notifications.isAvailable());

        QWindow window;
        window.resize(normalSize);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ManualClock clock;
        ExposedService service(clock);
        service.setTrayIcons(progressIcons());
        service.setWindow(&window);
        service.setDesktopNotifications(&notifications);
        MessageRecorder recorder;
        // A tray that turns up later must find the idle pie, not an empty slot.
        service.showTrayIcon();
        QCOMPARE(service.lastIconIndex(), 5);

        window.showMinimized();
        QTRY_VERIFY(!window.isExposed());
        service.sendNotification(QStringLiteral("Time is up!"), QStringLiteral("Write the report"),
            LinuxNotificationService::MessageKind::TimeIsUp);
        service.sendNotification(QStringLiteral("3 TODO tasks are pending"),
            QStringLiteral("Would you like to start some?"),
            LinuxNotificationService::MessageKind::Reminder);
        QTRY_COMPARE(daemon.displayedCount(), 2);
        QCOMPARE(recorder.count(QtWarningMsg), 0);

        // A click on the message brings the window back, as a balloon click does.
        QTRY_VERIFY(notifications.hasShown(QStringLiteral("reminder")));
        QVERIFY(daemon.click(0));
        QTRY_VERIFY(window.isExposed());

        // The end of a run offers a break from its message.
        QSignalSpy breakSpy(&service, &LinuxNotificationService::breakRequested);
        QTRY_VERIFY(notifications.hasShown(QStringLiteral("timeIsUp")));
        QVERIFY(daemon.chooseAction(QStringLiteral("Take a break")));
        QTRY_COMPARE(breakSpy.count(), 1);
    }

    void withNeitherTrayNorServerTheLossIsReportedOnce()
    {
        stop(tray);
        QTRY_VERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        PrivateSessionBus bus;
        QVERIFY2(bus.isRunning(), qPrintable(bus.errorString()));
        Platform::DesktopNotifications notifications(bus.connect(QStringLiteral("nothing")));
        ManualClock clock;
        ExposedService service(clock);
        service.setDesktopNotifications(&notifications);
        MessageRecorder recorder;
        for (int i = 0; i < 3; ++i) {
            service.sendNotification(QStringLiteral("05:00 have passed"), QString(),
                LinuxNotificationService::MessageKind::Progress);
        }
        QCOMPARE(recorder.count(QtWarningMsg, "messages cannot be shown"), 1);
    }

private:
    void requireWindowManager()
    {
        if (windowManager.state() != QProcess::Running) {
            QSKIP("needs openbox and xprop (apt-get install openbox x11-utils): window states "
                  "and attention change only through a window manager");
        }
    }

    QTemporaryDir windowManagerHome;
    QProcess windowManager;
    QProcess tray;
};

QTEST_MAIN(TestLinuxNotificationService)
#include "tst_LinuxNotificationService.moc"
