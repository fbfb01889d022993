/*
 * Drives DesktopNotifications against notification servers on private D-Bus session buses, as a
 * desktop without a tray would. init builds a new bus, starts a NotificationDaemon on it, connects
 * a DesktopNotifications with an icon and waits until it sees the server. cleanup destroys them in
 * the reverse order. The tests read back what the server received: the Notify calls recorded as
 * text and the entries the server stored. They check replacement by kind, clicks and actions, a
 * server going away, servers the bus starts on demand or fails to start, and the sound hint. The
 * last three tests build their own bus and server in place of the shared ones.
 */
#include "FakeNotificationServer.h"
#include "NotificationDaemon.h"
#include "Platform/DesktopNotifications.h"
#include "PrivateSessionBus.h"

#include <QSignalSpy>
#include <QtTest>

using Platform::DesktopNotifications;

namespace {
// The name of the freedesktop notification service, used to register a service file whose program
// cannot run.
const QString serverName = QStringLiteral("org.freedesktop.Notifications");
} // namespace

// Messages through a real notification server (dunst) on a private bus, as a desktop without a
// tray delivers them.
class DesktopNotificationsTest : public QObject
{
    Q_OBJECT

    static DesktopNotifications::Message message(const QString &kind, const QString &title)
    {
        // Every test message shares this body and a 7000 ms expiry; tests change urgency, expiry,
        // sound and actions on the copy they get back.
        DesktopNotifications::Message result;
        result.kind = kind;
        result.title = title;
        result.body = QStringLiteral("Write the report");
        result.expireMillis = 7000;
        return result;
    }

private slots:
    void init()
    {
        // A new bus for each test, so server history and connections from one test never reach the
        // next.
        bus = std::make_unique<PrivateSessionBus>();
        QVERIFY2(bus->isRunning(), qPrintable(bus->errorString()));
        daemon = std::make_unique<NotificationDaemon>(*bus);
        QVERIFY2(daemon->start(), qPrintable(daemon->errorString()));
        // The counter gives each test's connection its own name: program-1, program-2 and so on.
        notifications = std::make_unique<DesktopNotifications>(
            bus->connect(QStringLiteral("program-%1").arg(++connections)));
        // Setting an icon is what makes each Notify call carry the image-data hint checked below.
        QImage icon(32, 32, QImage::Format_ARGB32);
        icon.fill(Qt::darkBlue);
        notifications->setIcon(icon);
        // The server is found asynchronously; waiting here means no test calls show() before it is
        // known.
        QTRY_VERIFY(notifications->isAvailable());
    }

    void cleanup()
    {
        // The notifier goes first and the bus last, so nothing is still using a connection while
        // its bus is torn down.
        notifications.reset();
        daemon.reset();
        bus.reset();
    }

    void messagesReachTheServerWithTheirDetails()
    {
        notifications->show(
            message(QStringLiteral("progress"), QStringLiteral("05:00 have passed")));
        DesktopNotifications::Message timeIsUp
            = message(QStringLiteral("timeIsUp"), QStringLiteral("Time is up!"));
        timeIsUp.urgency = DesktopNotifications::Urgency::Critical;
        // An expiry of 0 is sent as int32 0, which the notification spec treats as never expiring.
        timeIsUp.expireMillis = 0;
        timeIsUp.soundName = QStringLiteral("complete");
        // The spy is attached before show() so that a request emitted during the call is not
        // missed.
        QSignalSpy soundRequests(notifications.get(), &DesktopNotifications::playSoundRequested);
        notifications->show(timeIsUp);
        QTRY_COMPARE(daemon->displayedCount(), 2);
        // dunst plays no sounds: the sound is ours to play, and the server is told to keep quiet.
        QCOMPARE(soundRequests.count(), 1);
        QCOMPARE(soundRequests.at(0).at(0).toString(), QStringLiteral("complete"));

        // Each entry is a textual dump of one Notify call, so the substrings below, with their
        // newlines and indentation, depend on that dump's exact layout.
        const QStringList calls = daemon->notifyCalls();
        QCOMPARE(calls.size(), 2);
        for (const QString &call : calls) {
            // Each call has to carry the application name and the desktop-entry hint.
            QVERIFY2(call.contains(QLatin1String("string \"Tamarune\"")), qPrintable(call));
            QVERIFY2(
                call.contains(QLatin1String(
                    "string \"desktop-entry\"\n         variant             string \"tamarune\"")),
                qPrintable(call));
            // The "default" action is what lets the server report a click on the message body.
            QVERIFY2(call.contains(QLatin1String("string \"default\"")), qPrintable(call));
            QVERIFY2(call.contains(QLatin1String("string \"image-data\"")), qPrintable(call));
        }
        QVERIFY2(calls.at(0).contains(QLatin1String("int32 7000")), qPrintable(calls.at(0)));
        // The message without a sound carries no sound hint.
        QVERIFY2(!calls.at(0).contains(QLatin1String("sound-name")), qPrintable(calls.at(0)));
        QVERIFY2(calls.at(1).contains(QLatin1String("int32 0\n")), qPrintable(calls.at(1)));
        QVERIFY2(!calls.at(1).contains(QLatin1String("sound-name")), qPrintable(calls.at(1)));
        // The message that has a sound gets suppress-sound in place of sound-name, since the sound
        // is played through playSoundRequested.
        QVERIFY2(calls.at(1).contains(QLatin1String(
                     "string \"suppress-sound\"\n         variant             boolean true")),
            qPrintable(calls.at(1)));
        // Urgency Critical goes out as byte 2.
        QVERIFY2(calls.at(1).contains(
                     QLatin1String("string \"urgency\"\n         variant             byte 2")),
            qPrintable(calls.at(1)));

        // The order of the stored entries is not relied on, so the titles are sorted before they
        // are compared.
        const QList<QVariantMap> filed = daemon->history();
        QCOMPARE(filed.size(), 2);
        QStringList titles;
        for (const QVariantMap &entry : filed) {
            titles.append(entry.value(QStringLiteral("summary")).toString());
            QCOMPARE(
                entry.value(QStringLiteral("body")).toString(), QStringLiteral("Write the report"));
            QCOMPARE(entry.value(QStringLiteral("appname")).toString(), QStringLiteral("Tamarune"));
        }
        titles.sort();
        QCOMPARE(titles,
            QStringList({ QStringLiteral("05:00 have passed"), QStringLiteral("Time is up!") }));
    }

    void aLaterMessageReplacesTheOneOfItsKind()
    {
        notifications->show(
            message(QStringLiteral("progress"), QStringLiteral("05:00 have passed")));
        QTRY_COMPARE(daemon->displayedCount(), 1);
        // The server's id has to be back before the next message can name it.
        QTRY_VERIFY(notifications->hasShown(QStringLiteral("progress")));
        notifications->show(
            message(QStringLiteral("progress"), QStringLiteral("10:00 have passed")));
        notifications->show(
            message(QStringLiteral("reminder"), QStringLiteral("2 TODO tasks are pending")));
        // Three Notify calls but two messages on screen: the 10:00 message took the place of the
        // 05:00 one, and the reminder, being another kind, stands beside it.
        QTRY_COMPARE(daemon->notifyCalls().size(), 3);
        QTRY_COMPARE(daemon->displayedCount(), 2);

        const QList<QVariantMap> filed = daemon->history();
        QStringList titles;
        for (const QVariantMap &entry : filed) {
            titles.append(entry.value(QStringLiteral("summary")).toString());
        }
        QVERIFY2(
            titles.contains(QStringLiteral("10:00 have passed")), qPrintable(titles.join(',')));
        QVERIFY2(
            !titles.contains(QStringLiteral("05:00 have passed")), qPrintable(titles.join(',')));
    }

    void aClickOnAMessageIsReported()
    {
        QSignalSpy activated(notifications.get(), &DesktopNotifications::activated);
        notifications->show(message(QStringLiteral("timeIsUp"), QStringLiteral("Time is up!")));
        QTRY_COMPARE(daemon->displayedCount(), 1);
        // A user clicks a message seconds after it came; here the server's answer to Notify has
        // to be in first.
        QTRY_VERIFY(notifications->hasShown(QStringLiteral("timeIsUp")));
        // Clicks the first displayed message.
        QVERIFY(daemon->click(0));
        QTRY_COMPARE(activated.count(), 1);
        // The signal reports the message's kind, not the server's id.
        QCOMPARE(activated.at(0).at(0).toString(), QStringLiteral("timeIsUp"));
    }

    // A message's own action goes out with it, and the user's choice of it comes back by its
    // key, not as a click.
    void aChosenActionIsReported()
    {
        QSignalSpy activated(notifications.get(), &DesktopNotifications::activated);
        QSignalSpy chosen(notifications.get(), &DesktopNotifications::actionInvoked);
        DesktopNotifications::Message timeIsUp
            = message(QStringLiteral("timeIsUp"), QStringLiteral("Time is up!"));
        // The list alternates a key and its label, which is how the call sends it.
        timeIsUp.actions = QStringList { QStringLiteral("break"), QStringLiteral("Take a break") };
        notifications->show(timeIsUp);
        QTRY_COMPARE(daemon->displayedCount(), 1);
        QTRY_VERIFY(notifications->hasShown(QStringLiteral("timeIsUp")));
        const QString call = daemon->notifyCalls().constFirst();
        QVERIFY2(call.contains(QLatin1String("string \"break\"\n      string \"Take a break\"")),
            qPrintable(call));

        // The user picks the label, but the key "break" is what comes back, and no click is
        // reported with it.
        QVERIFY(daemon->chooseAction(QStringLiteral("Take a break")));
        QTRY_COMPARE(chosen.count(), 1);
        QCOMPARE(chosen.at(0).at(0).toString(), QStringLiteral("timeIsUp"));
        QCOMPARE(chosen.at(0).at(1).toString(), QStringLiteral("break"));
        QCOMPARE(activated.count(), 0);
    }

    void aServerThatGoesAwayIsNoticedAndItsMessagesFail()
    {
        QSignalSpy availability(notifications.get(), &DesktopNotifications::availableChanged);
        QSignalSpy failed(notifications.get(), &DesktopNotifications::failed);
        // Stopping the server drops its bus name, which has to show up as exactly one availability
        // change.
        daemon->stop();
        QTRY_COMPARE(availability.count(), 1);
        QVERIFY(!notifications->isAvailable());
        // With no server, show() reports the message through failed.
        notifications->show(message(QStringLiteral("timeIsUp"), QStringLiteral("Time is up!")));
        QTRY_COMPARE(failed.count(), 1);

        // Restarting shows that availability comes back, and leaves a running daemon for cleanup
        // to stop.
        QVERIFY2(daemon->start(), qPrintable(daemon->errorString()));
        QTRY_VERIFY(notifications->isAvailable());
    }

    // As with dunst's or mako's D-Bus service file: nothing runs until the first message, which
    // the bus hands to the server it starts.
    void aServerTheBusStartsOnDemandTakesTheMessages()
    {
        PrivateSessionBus onDemandBus;
        QVERIFY2(onDemandBus.isRunning(), qPrintable(onDemandBus.errorString()));
        NotificationDaemon onDemand(onDemandBus);
        // Only a service file is installed, so no server process exists yet.
        QVERIFY2(onDemand.installOnDemand(), qPrintable(onDemand.errorString()));
        DesktopNotifications program(onDemandBus.connect(QStringLiteral("on-demand")));
        // A name the bus can start counts as available even though nothing is running.
        QTRY_VERIFY(program.isAvailable());
        QVERIFY(!onDemand.isRunning());

        QSignalSpy failed(&program, &DesktopNotifications::failed);
        DesktopNotifications::Message timeIsUp
            = message(QStringLiteral("timeIsUp"), QStringLiteral("Time is up!"));
        timeIsUp.urgency = DesktopNotifications::Urgency::Critical;
        timeIsUp.expireMillis = 0;
        timeIsUp.soundName = QStringLiteral("complete");
        program.show(timeIsUp);
        // Our call started it: the monitor saw it before anything else asked the server.
        QTRY_COMPARE(onDemand.notifyCalls().size(), 1);
        QTRY_VERIFY(program.hasShown(QStringLiteral("timeIsUp")));
        QVERIFY(onDemand.isRunning());
        QCOMPARE(onDemand.displayedCount(), 1);
        const QList<QVariantMap> filed = onDemand.history();
        QCOMPARE(filed.size(), 1);
        QCOMPARE(filed.first().value(QStringLiteral("summary")).toString(),
            QStringLiteral("Time is up!"));
        // Starting the server during the call must not be mistaken for a failure.
        QCOMPARE(failed.count(), 0);
        QVERIFY(program.isAvailable());
    }

    // A service file whose program does not start: the messages fail over to the caller, and
    // the server is no longer counted on.
    void aServerTheBusCannotStartIsGivenUp()
    {
        PrivateSessionBus brokenBus;
        QVERIFY2(brokenBus.isRunning(), qPrintable(brokenBus.errorString()));
        // The bus knows the name but its program does not exist, so every start attempt fails.
        QVERIFY(brokenBus.addService(serverName, { QStringLiteral("/nonexistent/notifyd") }));
        DesktopNotifications program(brokenBus.connect(QStringLiteral("broken")));
        // Before the first message it looks like any activatable server.
        QTRY_VERIFY(program.isAvailable());

        QSignalSpy failed(&program, &DesktopNotifications::failed);
        program.show(message(QStringLiteral("progress"), QStringLiteral("05:00 have passed")));
        QTRY_COMPARE(failed.count(), 1);
        // The failed message is handed back whole, so the caller can show it some other way.
        QCOMPARE(failed.at(0).at(0).value<DesktopNotifications::Message>().title,
            QStringLiteral("05:00 have passed"));
        // After the failed start, the notifier stops counting on the server.
        QTRY_VERIFY(!program.isAvailable());
    }

    // A server that plays sounds gets the sound's name and nothing more: never two sounds.
    void aServerThatPlaysSoundsGetsOnlyTheHint()
    {
        PrivateSessionBus soundBus;
        QVERIFY2(soundBus.isRunning(), qPrintable(soundBus.errorString()));
        // This server declares the "sound" capability, which decides how the sound is passed on.
        FakeNotificationServer server({ "actions", "body", "sound" });
        QVERIFY(server.serveOn(soundBus.connect(QStringLiteral("sounding-server"))));
        DesktopNotifications program(soundBus.connect(QStringLiteral("with-sounds")));
        QTRY_VERIFY(program.isAvailable());

        QSignalSpy soundRequests(&program, &DesktopNotifications::playSoundRequested);
        DesktopNotifications::Message timeIsUp
            = message(QStringLiteral("timeIsUp"), QStringLiteral("Time is up!"));
        timeIsUp.soundName = QStringLiteral("complete");
        program.show(timeIsUp);
        // Shown twice to check that each message carries the hint.
        program.show(timeIsUp);
        QTRY_COMPARE(server.received.size(), 2);
        for (const QVariantMap &hints : qAsConst(server.received)) {
            QCOMPARE(
                hints.value(QStringLiteral("sound-name")).toString(), QStringLiteral("complete"));
            // No suppress-sound hint is sent to a server that plays sounds itself.
            QVERIFY(!hints.contains(QStringLiteral("suppress-sound")));
        }
        // No local sound is requested either, so each message plays exactly one sound.
        QCOMPARE(soundRequests.count(), 0);
    }

private:
    // The shared fixture is rebuilt by init and released by cleanup for each test.
    std::unique_ptr<PrivateSessionBus> bus;
    std::unique_ptr<NotificationDaemon> daemon;
    std::unique_ptr<DesktopNotifications> notifications;
    // Kept across tests, since the test object outlives them all, so connection names never
    // repeat.
    int connections = 0;
};

QTEST_MAIN(DesktopNotificationsTest)
#include "tst_DesktopNotifications.moc"
