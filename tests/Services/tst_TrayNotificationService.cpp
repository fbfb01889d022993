/*
 * Exercises the tray half of TrayNotificationService: how a progress value picks one of thirteen
 * progress icons, when an icon is really applied, how the idle icon returns after an interval
 * ends, what tray clicks and the context menu do, and how the end-of-run sound is split between a
 * notification server and a local player. CountingService derives from the service with a
 * ManualClock base, so delays pass only when a test advances the clock. It also records every
 * applied icon index and every flash or raise request instead of touching a window. Each test
 * builds its own service, so no state passes between tests. The last test functions check the icon
 * resources themselves, whose order the index logic depends on.
 */
#include "FakeNotificationServer.h"
#include "ManualClock.h"
#include "MessageRecorder.h"
#include "Platform/DesktopNotifications.h"
#include "Platform/ISoundPlayer.h"
#include "PrivateSessionBus.h"
#include "Resources.h"
#include "Services/TrayNotificationService.h"
#include "Services/TrayToolTip.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QMetaMethod>
#include <QSystemTrayIcon>
#include <QtTest>

#include <limits>

using Services::INotificationService;
using Services::TrayNotificationService;

namespace {

// Thirteen icons run from the full disc at index 0 to the empty one at index 12. Index 5 is what
// the service shows with no interval running, and the rows below also map a progress of 60 to it.
constexpr int progressIconCount = 13;
constexpr int fullIndex = 0;
constexpr int idleIndex = 5;
constexpr int emptyIndex = 12;

// Builds the resource path of one progress icon. The folder is one of the platform sets, "win" or
// "osx", and the index runs from 0 to progressIconCount - 1.
QString progressIconPath(const QString &folder, int index)
{
    return QStringLiteral(":/assets/progress/%1/progress%2.svg").arg(folder).arg(index);
}

// Loads the first count icons of the "win" set in index order. A count of 0 gives an empty vector,
// which the empty-icon tests rely on.
QVector<QIcon> progressIcons(int count = progressIconCount)
{
    QVector<QIcon> icons;
    for (int index = 0; index < count; ++index) {
        icons.append(QIcon(progressIconPath(QStringLiteral("win"), index)));
    }
    return icons;
}

// The pie is the white part of an icon; its dark face and rim stay the same in every icon.
bool isWhite(QRgb pixel)
{
    // Both alpha and grey level must exceed 200 of 255, so half-transparent edge pixels and the
    // dark face never count as white.
    return qAlpha(pixel) > 200 && qGray(pixel) > 200;
}

// Counts white pixels row by row. The result measures how much of the disc an icon still shows,
// and it must fall strictly from icon 0 to icon 12.
int whitePixels(const QImage &image)
{
    int total = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            total += isWhite(image.pixel(x, y)) ? 1 : 0;
        }
    }
    return total;
}

// Comes first among the bases, so the clock exists before the service asks it for timers.
struct WithClock
{
    // Advanced by hand through advance(), so a delay such as the fifteen-second restore passes in
    // one call without real waiting.
    ManualClock clock;
};

// Stands in for the desktop half: counts the window requests and every real icon change.
class CountingService : public WithClock, public TrayNotificationService
{
public:
    using TrayNotificationService::doSetTrayIconProgress;
    using TrayNotificationService::lastIconIndex;
    using TrayNotificationService::trayIcon;

    // iconCount picks how many icons the tray gets. A count of 0 leaves the service with an empty
    // set, which makes every icon request only warn.
    explicit CountingService(int iconCount = progressIconCount)
        : TrayNotificationService(clock)
        , icons(progressIcons(iconCount))
    {
        // A QIcon copy shares its data and cache key with the original, so shows() can match the
        // tray's current icon against an entry of icons.
        setTrayIcons(QVector<QIcon>(icons));
    }

    // Counted instead of acting on a window; the activation and menu tests read these counters.
    void flashWindow() override { ++flashes; }
    void raiseWindow() override { ++raises; }

    // The tray shows icons[index] itself, not merely an index the service remembers.
    bool shows(int index) const
    {
        // The cache key identifies the icon data actually set on the tray, so an icon that merely
        // looks the same would not match.
        return trayIcon()->icon().cacheKey() == icons.at(index).cacheKey();
    }

    QVector<QIcon> icons;
    // Every index the service reports through trayIconIndexApplied, in order and with duplicates
    // kept. A repeated value means the same icon was applied again.
    QVector<int> applied;
    int flashes = 0;
    int raises = 0;

protected:
    // The service calls this hook each time it sets an icon on the tray. Recording here lets tests
    // count real changes rather than progress updates.
    void trayIconIndexApplied(int index) override { applied.append(index); }
};

// Records each event id it is asked to play instead of making a sound, so tests can check which
// sounds played and how often.
class RecordingSoundPlayer : public Platform::ISoundPlayer
{
public:
    void play(const QString &eventId) override { played.append(eventId); }
    QStringList played;
};

// Texts of the menu's visible, non-separator actions, in menu order. Hidden Stop and Cancel
// entries therefore drop out of the list.
QStringList visibleEntries(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions()) {
        if (action->isVisible() && !action->isSeparator()) {
            texts.append(action->text());
        }
    }
    return texts;
}

// First action whose text matches exactly, or nullptr when there is none.
QAction *entry(const QMenu *menu, const QString &text)
{
    for (QAction *action : menu->actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

} // namespace

class TestTrayNotificationService : public QObject
{
    Q_OBJECT

private slots:
    // Registers the icon resources once, before any test builds a service or loads a path.
    void initTestCase() { initTamaruneResources(); }

    // The service must be found both through qt_metacast, given the interface's name as a string,
    // and through qobject_cast. Its own meta-object may declare only one signal and three slots,
    // in the order listed, and no properties.
    void metaObjectOffersTheInterfaceAndTheSlots()
    {
        CountingService service;
        // The composition root finds the service by the interface's name.
        QCOMPARE(static_cast<INotificationService *>(service.qt_metacast("INotificationService")),
            static_cast<INotificationService *>(&service));
        QCOMPARE(qobject_cast<INotificationService *>(&service),
            static_cast<INotificationService *>(&service));

        const QMetaObject &meta = TrayNotificationService::staticMetaObject;
        QStringList methods;
        // Starting at methodOffset skips the methods inherited from base classes, so only those
        // declared by TrayNotificationService are listed.
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
            const bool signal = meta.method(i).methodType() == QMetaMethod::Signal;
            QVERIFY(signal || meta.method(i).methodType() == QMetaMethod::Slot);
            methods.append((signal ? QStringLiteral("signal ") : QString())
                + QString::fromLatin1(meta.method(i).methodSignature()));
        }
        QCOMPARE(methods,
            QStringList({ "signal breakRequested()", "onMessageClicked()",
                "onTrayIconActivated(QSystemTrayIcon::ActivationReason)", "onIntervalEnded()" }));
        // A property count equal to the offset means the class adds no properties of its own.
        QCOMPARE(meta.propertyCount(), meta.propertyOffset());
    }

    // Rows give the icon count, a progress in percent and the expected index. 98 and 2 are the
    // edges of the full and empty icons; values between them use the eleven inner icons 1 to 11.
    void iconIndexFollowsTheProgress_data()
    {
        QTest::addColumn<int>("iconCount");
        QTest::addColumn<double>("progress");
        QTest::addColumn<int>("index");

        // NaN, like a negative value, must not index outside the set: it lands on the empty icon.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::addRow("past 100") << 13 << 150.0 << 0;
        QTest::addRow("100") << 13 << 100.0 << 0;
        // Full is reached only strictly above 98. So 98.01 gives 0, while exactly 98.0 already
        // gives icon 1.
        QTest::addRow("just above 98") << 13 << 98.01 << 0;
        QTest::addRow("exactly 98") << 13 << 98.0 << 1;
        QTest::addRow("just below 98") << 13 << 97.99 << 1;
        // The first inner bucket ends where 11 * (left + 0.5) reaches 100, at left = 8.59.
        QTest::addRow("last of the first inner bucket") << 13 << 91.5 << 1;
        QTest::addRow("first of the second inner bucket") << 13 << 91.3 << 2;
        QTest::addRow("idle") << 13 << 60.0 << idleIndex;
        // The empty icon starts at 2 inclusive, so 2.01 still takes the last inner icon, 11.
        QTest::addRow("just above 2") << 13 << 2.01 << 11;
        QTest::addRow("exactly 2") << 13 << 2.0 << emptyIndex;
        QTest::addRow("0") << 13 << 0.0 << emptyIndex;
        QTest::addRow("negative") << 13 << -5.0 << emptyIndex;
        QTest::addRow("NaN") << 13 << nan << emptyIndex;
        // With fewer icons than the usual thirteen the index stays inside the set. One icon gives
        // 0, and two icons give 1 for a middle value.
        QTest::addRow("one icon, middle falls back to it") << 1 << 50.0 << 0;
        QTest::addRow("two icons, middle is the last") << 2 << 50.0 << 1;
    }

    // Calls the protected doSetTrayIconProgress directly. It then checks both the index the
    // service remembers and that the tray really carries that icon.
    void iconIndexFollowsTheProgress()
    {
        QFETCH(int, iconCount);
        QFETCH(double, progress);
        QFETCH(int, index);

        CountingService service(iconCount);
        service.doSetTrayIconProgress(progress);

        QCOMPARE(service.lastIconIndex(), index);
        QVERIFY(service.shows(index));
    }

    // startInterval(true) applies the full icon at once. Then 99.5, 99.0 and 98.5 stay on index 0
    // and add nothing, while 97.0 to 90.0 cross into icons 1 and 2 once each, with 91.5 still on 1
    // and 91.3 on 2.
    void iconIsSetOncePerIndex()
    {
        CountingService service;
        service.startInterval(true);
        QCOMPARE(service.applied, QVector<int>({ fullIndex }));

        for (double progress : { 99.5, 99.0, 98.5 }) {
            service.setProgress(progress);
        }
        QCOMPARE(service.applied, QVector<int>({ fullIndex }));

        for (double progress : { 97.0, 95.0, 91.5, 91.3, 90.0 }) {
            service.setProgress(progress);
        }
        QCOMPARE(service.applied, QVector<int>({ fullIndex, 1, 2 }));
        QVERIFY(service.shows(2));

        // A new interval repaints even when its first icon is the one already shown.
        service.startInterval(true);
        service.startInterval(true);
        QCOMPARE(service.applied, QVector<int>({ fullIndex, 1, 2, fullIndex, fullIndex }));
    }

    // A start with false leaves whatever icon was shown, and progress updates during that interval
    // change nothing.
    void disabledIntervalLeavesTheIconAlone()
    {
        CountingService service;
        service.startInterval(true);
        service.setProgress(30.0);
        const int shown = service.lastIconIndex();
        QVERIFY(shown != fullIndex && shown != idleIndex);

        service.startInterval(false);
        for (double progress : { 99.0, 60.0, 10.0, 0.0 }) {
            service.setProgress(progress);
        }
        QVERIFY(service.shows(shown));
        // Two applied indices: the full icon of the first start and the icon for 30 percent. The
        // disabled interval added none.
        QCOMPARE(service.applied.size(), 2);

        // With nothing to keep on show, the idle disc returns at once.
        service.endInterval();
        QVERIFY(service.shows(idleIndex));
    }

    // The finished disc stays fifteen seconds, long enough for a glance at the tray.
    void endedIntervalKeepsItsIconUntilTheRestore()
    {
        CountingService service;
        service.startInterval(true);
        service.setProgress(0.0);

        // endInterval leaves the empty icon in place. It stays through 14999 ms, and the idle icon
        // appears at the 15000th ms through the usual hook.
        service.endInterval();
        QVERIFY(service.shows(emptyIndex));
        service.clock.advance(14999);
        QVERIFY(service.shows(emptyIndex));
        service.clock.advance(1);
        QVERIFY(service.shows(idleIndex));
        QCOMPARE(service.applied.last(), idleIndex);
    }

    // The restore timer armed by endInterval keeps running when a new interval starts. At 5000 ms
    // the new full icon shows, yet at 15000 ms after the end the idle icon replaces it anyway.
    void newIntervalDoesNotCancelAPendingRestore()
    {
        CountingService service;
        service.startInterval(true);
        service.setProgress(0.0);
        service.endInterval();
        service.clock.advance(5000);

        service.startInterval(true);
        QVERIFY(service.shows(fullIndex));
        service.clock.advance(10000);
        QVERIFY(service.shows(idleIndex));

        // The interval itself still runs and takes the icon back with its next tick.
        service.setProgress(50.0);
        // 50 percent maps to icon 6, one past idle, so the running interval is visible again.
        QCOMPARE(service.lastIconIndex(), 6);
    }

    // reset shows the idle icon at once. A later setProgress no longer moves it, even to 95, which
    // would otherwise pick icon 1.
    void resetReturnsToIdleAndStopsFollowing()
    {
        CountingService service;
        service.startInterval(true);
        service.setProgress(0.0);

        service.reset();
        QVERIFY(service.shows(idleIndex));
        service.setProgress(95.0);
        QVERIFY(service.shows(idleIndex));
    }

    // Rows carry the activation reason as a plain int, together with the number of raises
    // expected.
    void activationRaisesTheWindow_data()
    {
        // QSystemTrayIcon does not register its enum with the meta-type system.
        QTest::addColumn<int>("reason");
        QTest::addColumn<int>("raises");

        // Unknown and Context leave the window alone; a double, single or middle click each raise
        // it once.
        QTest::addRow("Unknown") << int(QSystemTrayIcon::Unknown) << 0;
        // A right click opens the menu.
        QTest::addRow("Context") << int(QSystemTrayIcon::Context) << 0;
        QTest::addRow("DoubleClick") << int(QSystemTrayIcon::DoubleClick) << 1;
        QTest::addRow("Trigger") << int(QSystemTrayIcon::Trigger) << 1;
        QTest::addRow("MiddleClick") << int(QSystemTrayIcon::MiddleClick) << 1;
    }

    // Emits the tray icon's activated signal as the system would. It then checks that only
    // raiseWindow was called and flashWindow never was.
    void activationRaisesTheWindow()
    {
        QFETCH(int, reason);
        QFETCH(int, raises);

        CountingService service;
        // Casts back from the int column. Qt signals are public, so the test can emit one on the
        // tray icon itself.
        emit service.trayIcon()->activated(static_cast<QSystemTrayIcon::ActivationReason>(reason));

        QCOMPARE(service.raises, raises);
        QCOMPARE(service.flashes, 0);
    }

    // Time left is given in milliseconds and shown in whole minutes, rounded up, so 11 minutes
    // plus 1 ms reads as 12. Below one minute, 0 included, the text switches to the
    // less-than-a-minute form. When nothing is under way only the program's name shows, whatever
    // time is given.
    void toolTipTellsTheTimeLeftAndTheTask_data()
    {
        QTest::addColumn<bool>("underWay");
        QTest::addColumn<int>("millisLeft");
        QTest::addColumn<QString>("text");

        // One minute in milliseconds.
        const int minute = 60000;
        QTest::addRow("idle") << false << 0 << "Tamarune";
        QTest::addRow("idle, whatever is left") << false << 5 * minute << "Tamarune";
        QTest::addRow("whole minutes") << true << 12 * minute << "12 min left · Write the report";
        QTest::addRow("a second into a minute rounds up")
            << true << 11 * minute + 1000 << "12 min left · Write the report";
        QTest::addRow("a millisecond over rounds up")
            << true << 11 * minute + 1 << "12 min left · Write the report";
        QTest::addRow("hours in minutes")
            << true << 90 * minute << "90 min left · Write the report";
        QTest::addRow("exactly one minute") << true << minute << "1 min left · Write the report";
        QTest::addRow("the last minute")
            << true << minute - 1 << "less than a minute left · Write the report";
        QTest::addRow("the end") << true << 0 << "less than a minute left · Write the report";
    }

    // TrayToolTip::text is a static function, so no service is built here.
    void toolTipTellsTheTimeLeftAndTheTask()
    {
        QFETCH(bool, underWay);
        QFETCH(int, millisLeft);
        QFETCH(QString, text);

        QCOMPARE(Services::TrayToolTip::text(underWay, millisLeft, "Write the report"), text);
    }

    // Right click: show the window, stop or cancel a run while there is one, quit.
    void menuOffersWhatFitsTheRun()
    {
        // The three callbacks are given in the order stop, cancel, quit, and triggering the
        // entries must reach them in that order.
        CountingService service;
        QStringList done;
        service.setTrayActions(
            { [&done] { done.append("stop"); }, [&done] { done.append("cancel"); },
                [&done] {
                    done.append("quit");
                } });
        const QMenu *menu = service.trayIcon()->contextMenu();
        QVERIFY(menu != nullptr);
        // Before any run, the tool tip is the program's name and only the Show and Quit entries
        // are visible.
        QCOMPARE(service.trayIcon()->toolTip(), QStringLiteral("Tamarune"));
        QCOMPARE(visibleEntries(menu), QStringList({ "Show Tamarune", "Quit" }));

        // A run under way sets the tool tip to the given text and reveals Stop and Cancel between
        // Show and Quit.
        service.setRunStatus("25 min left · Write the report", true);
        QCOMPARE(service.trayIcon()->toolTip(), QStringLiteral("25 min left · Write the report"));
        QCOMPARE(visibleEntries(menu), QStringList({ "Show Tamarune", "Stop", "Cancel", "Quit" }));

        for (const char *text : { "Stop", "Cancel", "Quit" }) {
            entry(menu, text)->trigger();
        }
        QCOMPARE(done, QStringList({ "stop", "cancel", "quit" }));
        // None of the three callbacks raises the window; only the Show entry does, through
        // raiseWindow.
        QCOMPARE(service.raises, 0);
        entry(menu, "Show Tamarune")->trigger();
        QCOMPARE(service.raises, 1);

        // Ending the run hides Stop and Cancel again. The same menu object is reused throughout.
        service.setRunStatus("Tamarune", false);
        QCOMPARE(visibleEntries(menu), QStringList({ "Show Tamarune", "Quit" }));
        QCOMPARE(service.trayIcon()->toolTip(), QStringLiteral("Tamarune"));
    }

    // With no notification server the end of a run is heard through our player, once, and only
    // when the user wants it; the other messages are silent.
    void withoutAServerTheEndIsPlayedByUs()
    {
        CountingService service;
        RecordingSoundPlayer player;
        // Sends one message of each of the four kinds, with TimeIsUp last.
        const auto sendAll = [&service] {
            for (const auto kind : { INotificationService::MessageKind::Progress,
                     INotificationService::MessageKind::Reminder,
                     INotificationService::MessageKind::Problem,
                     INotificationService::MessageKind::TimeIsUp }) {
                service.sendNotification("Title", "Write the report", kind);
            }
        };
        // Offscreen there is no tray either: the loss of the messages is reported once.
        QTest::ignoreMessage(
            QtWarningMsg, "No notification server and no system tray: messages cannot be shown");
        // QTest::ignoreMessage fails the test if the warning never appears. Without a player, this
        // first round plays nothing.
        sendAll();
        service.setSoundPlayer(&player);
        sendAll();
        // Of the four kinds only TimeIsUp plays, under the event id "complete"; the other kinds
        // stay silent.
        QCOMPARE(player.played, QStringList { "complete" });
        // A null player turns local sound off again, so the third round adds nothing.
        service.setSoundPlayer(nullptr);
        sendAll();
        QCOMPARE(player.played, QStringList { "complete" });
    }

    // A server that plays sounds is given the sound's name and nothing is played here; one
    // that does not is told to keep quiet and the sound is ours: never two, never none.
    void theEndIsHeardOnceWhicheverServerShowsIt_data()
    {
        // Each row gives the capabilities the server advertises and whether a local player is set.
        // It also gives what that player should record and the sound-name and suppress-sound hints
        // the server should receive.
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<QStringList>("played");
        QTest::addColumn<QString>("soundHint");
        QTest::addColumn<bool>("suppressed");

        // Only the list containing "sound" describes a server that plays sounds itself.
        const QStringList plays { "body", "sound" };
        const QStringList silent { "body", "actions" };
        QTest::addRow("server plays sounds")
            << plays << true << QStringList() << "complete" << false;
        QTest::addRow("server has no sounds")
            << silent << true << QStringList { "complete" } << "" << true;
        // With no player set nobody should play, so suppress-sound is sent whatever the server can
        // do.
        QTest::addRow("sound off, server plays sounds")
            << plays << false << QStringList() << "" << true;
        QTest::addRow("sound off, server has no sounds")
            << silent << false << QStringList() << "" << true;
    }

    // Runs a private session bus with the notification server and the program on separate
    // connections. The real desktop notification path is therefore used without the user's own
    // session.
    void theEndIsHeardOnceWhicheverServerShowsIt()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(bool, playing);
        QFETCH(QStringList, played);
        QFETCH(QString, soundHint);
        QFETCH(bool, suppressed);

        PrivateSessionBus bus;
        QVERIFY2(bus.isRunning(), qPrintable(bus.errorString()));
        FakeNotificationServer server(capabilities);
        QVERIFY(server.serveOn(bus.connect("server")));
        Platform::DesktopNotifications notifications(bus.connect("program"));
        // QTRY_VERIFY keeps processing events until the notifications object reports a server, or
        // fails after its timeout.
        QTRY_VERIFY(notifications.isAvailable());
        CountingService service;
        service.setDesktopNotifications(&notifications);
        RecordingSoundPlayer player;
        service.setSoundPlayer(playing ? &player : nullptr);

        service.sendNotification(
            "Time is up!", "Write the report", INotificationService::MessageKind::TimeIsUp);
        // Waits until exactly one notification has reached the server before reading its hints. A
        // missing hint reads as an empty string or false.
        QTRY_COMPARE(server.received.size(), 1);
        const QVariantMap hints = server.received.first();
        QCOMPARE(hints.value("sound-name").toString(), soundHint);
        QCOMPARE(hints.value("suppress-sound").toBool(), suppressed);
        QCOMPARE(player.played, played);
    }

    // Clicking a tray message raises the window once, as a click on the icon does.
    void clickedMessageRaisesTheWindow()
    {
        CountingService service;
        emit service.trayIcon()->messageClicked();
        QCOMPARE(service.raises, 1);
    }

    // With no icons, each of the three calls that would pick an icon logs the warning once, so
    // three in all. The tray keeps a null icon and nothing is applied.
    void emptyIconSetOnlyWarns()
    {
        CountingService service(0);
        MessageRecorder recorder;
        service.startInterval(true);
        service.setProgress(10.0);
        service.reset();

        QCOMPARE(recorder.count(QtWarningMsg, "Tray icons are empty"), 3);
        QVERIFY(service.trayIcon()->icon().isNull());
        QVERIFY(service.applied.isEmpty());
    }

    // Icons set after construction are the ones used: reset then picks the idle index among them.
    void resetShowsTheIdleIcon()
    {
        CountingService service(0);
        service.setTrayIcons(progressIcons());
        service.reset();
        QCOMPARE(service.lastIconIndex(), idleIndex);
    }

    // Both platform sets must pass the same checks.
    void progressIconsRenderFromTheResources_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addRow("win") << QStringLiteral("win");
        QTest::addRow("osx") << QStringLiteral("osx");
    }

    // Renders each icon at 32 by 32 and measures its white area.
    void progressIconsRenderFromTheResources()
    {
        QFETCH(QString, folder);

        // Starting at the largest int lets icon 0 pass the strictly falling check.
        int previousFill = std::numeric_limits<int>::max();
        for (int index = 0; index < progressIconCount; ++index) {
            const QString path = progressIconPath(folder, index);
            QVERIFY2(QFile::exists(path), qPrintable(path));
            const QImage image = QIcon(path).pixmap(32, 32).toImage();
            QVERIFY2(!image.isNull(), qPrintable(path));
            const int fill = whitePixels(image);
            QVERIFY2(fill > 0, qPrintable(path));
            // The index logic relies on the order: each icon shows less of the disc than the last.
            QVERIFY2(fill < previousFill, qPrintable(path));
            previousFill = fill;

            // Pixel (16, 16) is the centre of the 32 by 32 image. It must be white in the full
            // icon and not white in the empty one.
            const bool whiteCentre = isWhite(image.pixel(16, 16));
            if (index == fullIndex) {
                QVERIFY2(whiteCentre, qPrintable(path));
            } else if (index == emptyIndex) {
                QVERIFY2(!whiteCentre, qPrintable(path));
                // The empty icon may keep white less than a quarter of its 1024 pixels, so fewer
                // than 256.
                QVERIFY2(fill < 32 * 32 / 4, qPrintable(path));
            }
        }
    }

    // The program icon must load from the resources at 512 by 512.
    void messageIconIsTheProgramIcon()
    {
        const QImage icon(QStringLiteral(":/assets/icon.png"));
        QCOMPARE(icon.size(), QSize(512, 512));
    }
};

// QTEST_MAIN here, not the GUI-less form of the update tests, because QMenu and QSystemTrayIcon
// need a widget application.
QTEST_MAIN(TestTrayNotificationService)
#include "tst_TrayNotificationService.moc"
