#include "NotificationDaemon.h"
#include "Platform/DesktopNotifications.h"
#include "PrivateSessionBus.h"

#include <QSignalSpy>
#include <QtTest>

using Platform::DesktopNotifications;

// Messages through a real notification server (dunst) on a private bus, as a desktop without a
// tray delivers them.
class DesktopNotificationsTest : public QObject
{
    Q_OBJECT

    static DesktopNotifications::Message message(const QString &kind, const QString &title)
    {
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
        bus = std::make_unique<PrivateSessionBus>();
        QVERIFY2(bus->isRunning(), qPrintable(bus->errorString()));
        daemon = std::make_unique<NotificationDaemon>(*bus);
        QVERIFY2(daemon->start(), qPrintable(daemon->errorString()));
        notifications = std::make_unique<DesktopNotifications>(
            bus->connect(QStringLiteral("program-%1").arg(++connections)));
        QImage icon(32, 32, QImage::Format_ARGB32);
        icon.fill(Qt::darkBlue);
        notifications->setIcon(icon);
        QTRY_VERIFY(notifications->isAvailable());
    }

    void cleanup()
    {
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
        timeIsUp.expireMillis = 0;
        timeIsUp.soundName = QStringLiteral("complete");
        notifications->show(timeIsUp);
        QTRY_COMPARE(daemon->displayedCount(), 2);

        const QStringList calls = daemon->notifyCalls();
        QCOMPARE(calls.size(), 2);
        for (const QString &call : calls) {
            QVERIFY2(call.contains(QLatin1String("string \"Tamarune\"")), qPrintable(call));
            QVERIFY2(
                call.contains(QLatin1String(
                    "string \"desktop-entry\"\n         variant             string \"tamarune\"")),
                qPrintable(call));
            QVERIFY2(call.contains(QLatin1String("string \"default\"")), qPrintable(call));
            QVERIFY2(call.contains(QLatin1String("string \"image-data\"")), qPrintable(call));
        }
        QVERIFY2(calls.at(0).contains(QLatin1String("int32 7000")), qPrintable(calls.at(0)));
        QVERIFY2(!calls.at(0).contains(QLatin1String("sound-name")), qPrintable(calls.at(0)));
        QVERIFY2(calls.at(1).contains(QLatin1String("int32 0\n")), qPrintable(calls.at(1)));
        QVERIFY2(calls.at(1).contains(QLatin1String(
                     "string \"sound-name\"\n         variant             string \"complete\"")),
            qPrintable(calls.at(1)));
        QVERIFY2(calls.at(1).contains(
                     QLatin1String("string \"urgency\"\n         variant             byte 2")),
            qPrintable(calls.at(1)));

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
        QVERIFY(daemon->click(0));
        QTRY_COMPARE(activated.count(), 1);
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
        timeIsUp.actions = QStringList { QStringLiteral("break"), QStringLiteral("Take a break") };
        notifications->show(timeIsUp);
        QTRY_COMPARE(daemon->displayedCount(), 1);
        QTRY_VERIFY(notifications->hasShown(QStringLiteral("timeIsUp")));
        const QString call = daemon->notifyCalls().constFirst();
        QVERIFY2(call.contains(QLatin1String("string \"break\"\n      string \"Take a break\"")),
            qPrintable(call));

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
        daemon->stop();
        QTRY_COMPARE(availability.count(), 1);
        QVERIFY(!notifications->isAvailable());
        notifications->show(message(QStringLiteral("timeIsUp"), QStringLiteral("Time is up!")));
        QTRY_COMPARE(failed.count(), 1);

        QVERIFY2(daemon->start(), qPrintable(daemon->errorString()));
        QTRY_VERIFY(notifications->isAvailable());
    }

private:
    std::unique_ptr<PrivateSessionBus> bus;
    std::unique_ptr<NotificationDaemon> daemon;
    std::unique_ptr<DesktopNotifications> notifications;
    int connections = 0;
};

QTEST_MAIN(DesktopNotificationsTest)
#include "tst_DesktopNotifications.moc"
