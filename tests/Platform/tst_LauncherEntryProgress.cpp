/*
 * Tests LauncherEntryProgress, which tells the dock about a progress bar, by recording every
 * update it sends with a LauncherEntryListener on its own connection. One private bus serves the
 * whole case: its address is put into DBUS_SESSION_BUS_ADDRESS before the default session
 * connection is first used, so both the named "sender" connection and the default connection reach
 * it. Before each test the listener is synced on both connections and then cleared. Rows are
 * written as step strings that perform plays, and describe turns the recorded updates into one
 * string that can be compared.
 */
#include "LauncherEntryListener.h"
#include "Platform/LauncherEntryProgress.h"
#include "PrivateSessionBus.h"

#include <QGuiApplication>
#include <QWindow>
#include <QtTest>

#include <memory>

using Platform::LauncherEntryProgress;

namespace {
// The URI expected whether the desktop file name is given with or without the .desktop extension.
const QString appUri = QStringLiteral("application://tamarune.desktop");

// "0.99 shown; 0 hidden": short enough for a table, exact enough to catch a wrong fraction.
QString describe(const QList<LauncherEntryUpdate> &updates)
{
    QStringList parts;
    for (const LauncherEntryUpdate &update : updates)
        parts << QString::number(update.progress, 'g', 6) + (update.visible ? " shown" : " hidden");
    return parts.join("; ");
}

// Steps like "show; range 0 100; value 40; hide; destroy".
bool perform(std::unique_ptr<LauncherEntryProgress> &progress, const QString &steps)
{
    // Empty parts are skipped and each step is simplified, so " value 40" becomes the words
    // "value" and "40". An unknown verb or a wrong word count returns false, and the test then
    // fails showing the steps.
    for (const QString &step : steps.split(';', Qt::SkipEmptyParts)) {
        const QStringList words = step.simplified().split(' ');
        const QString &verb = words.first();
        if (verb == "show" || verb == "hide")
            progress->setVisible(verb == "show");
        else if (verb == "range" && words.size() == 3)
            progress->setRange(words.at(1).toInt(), words.at(2).toInt());
        else if (verb == "value" && words.size() == 2)
            progress->setValue(words.at(1).toInt());
        else if (verb == "destroy")
            progress.reset();
        else
            return false;
    }
    return true;
}
} // namespace

class TestLauncherEntryProgress : public QObject
{
    Q_OBJECT

    std::unique_ptr<PrivateSessionBus> bus;
    std::unique_ptr<LauncherEntryListener> listener;
    // Holds an unnamed connection until initTestCase replaces it; cleanupTestCase resets it to one
    // again, which drops its hold on the private bus connection.
    QDBusConnection sender { QString() };

private slots:
    void initTestCase()
    {
        bus = std::make_unique<PrivateSessionBus>();
        QVERIFY2(bus->isRunning(), qPrintable(bus->errorString()));
        // The default connection reads this on first use, which has not happened yet.
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus->address().toUtf8());
        sender = bus->connect("sender");
        listener = std::make_unique<LauncherEntryListener>(bus->connect("listener"));
        QVERIFY(listener->isListening());
        QGuiApplication::setDesktopFileName("tamarune");
    }

    // Syncing on the default connection as well covers defaultConnectionIsTheSessionBus, whose
    // destructor sends its hide there.
    void init()
    {
        // A hide sent by the previous test's destructor must not land in this test's record.
        QVERIFY(listener->sync(sender));
        QVERIFY(listener->sync(QDBusConnection::sessionBus()));
        listener->clear();
    }

    // appUriIsReadWhenSending changes the desktop file name; this puts back the name every other
    // test expects.
    void cleanup() { QGuiApplication::setDesktopFileName("tamarune"); }

    // The listener and the sender go before the bus they are connected to.
    void cleanupTestCase()
    {
        listener.reset();
        sender = QDBusConnection(QString());
        bus.reset();
    }

    void updatesFollowWhatTheDockShows_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("expected");

        // Trace: show sends 0; range 0 100 leaves the fraction at 0 and sends nothing; value 100
        // sends 1, then 99 gives 0.99.
        QTest::addRow("a run fills, counts down and hides")
            << "show; range 0 100; value 100; value 99; value 1; value 0; hide"
            << "0 shown; 1 shown; 0.99 shown; 0.01 shown; 0 shown; 0 hidden";
        QTest::addRow("repeating a state sends nothing")
            << "show; value 50; value 50; show; range 0 100"
            << "0 shown; 0.5 shown";
        QTest::addRow("a new range with the same fraction sends nothing")
            << "show; range 0 200; value 100; range 50 150"
            << "0 shown; 0.5 shown";
        // 150 and 200 both clamp to 100, a fraction of 1, so only the first sends; 100 is the same
        // state; -5 clamps to 0 and -50 repeats it.
        QTest::addRow("values outside the range clamp")
            << "show; value 150; value 200; value 100; value -5; value -50"
            << "0 shown; 1 shown; 0 shown";
        QTest::addRow("an empty or inverted range is an empty bar")
            << "show; value 50; range 10 10; value 90; range 20 10"
            << "0 shown; 0.5 shown; 0 shown";
        // The starting value 0 is the top of -100..0, a fraction of 1; -25 is 75 of the 100 steps,
        // 0.75.
        QTest::addRow("a range below zero") << "show; range -100 0; value -25"
                                            << "0 shown; 1 shown; 0.75 shown";
        // The span is 4294967295, more than an int holds; value 0 lies 2147483648 steps in, about
        // 0.5000000001, which prints as 0.5.
        QTest::addRow("the widest range does not overflow")
            << "show; range -2147483648 2147483647; value 2147483647"
            << "0 shown; 0.5 shown; 1 shown";
        // While hidden, value, range and the repeated hide send nothing; show then sends 30 of 60
        // as 0.5, and the later show sends 45 of 60 as 0.75.
        QTest::addRow("changes while hidden wait until shown")
            << "value 30; range 0 60; hide; show; hide; value 45; show"
            << "0.5 shown; 0.5 hidden; 0.75 shown";
        QTest::addRow("destroying a shown bar hides it") << "show; value 40; destroy"
                                                         << "0 shown; 0.4 shown; 0.4 hidden";
        QTest::addRow("destroying a hidden bar sends nothing") << "show; hide; destroy"
                                                               << "0 shown; 0 hidden";
    }

    void updatesFollowWhatTheDockShows()
    {
        QFETCH(QString, steps);
        QFETCH(QString, expected);

        // Each row gets a fresh bar on the shared sender connection.
        auto progress = std::make_unique<LauncherEntryProgress>(sender);
        QVERIFY(progress->isConnected());
        QVERIFY2(perform(progress, steps), qPrintable(steps));
        // Syncing on the sender makes every update sent so far reach the listener before it is
        // read.
        QVERIFY(listener->sync(sender));

        QCOMPARE(describe(listener->updates()), expected);
        for (const LauncherEntryUpdate &update : listener->updates()) {
            QVERIFY(update.wellFormed);
            QCOMPARE(update.appUri, appUri);
        }
    }

    void appUriIsReadWhenSending_data()
    {
        QTest::addColumn<QString>("desktopFileName");
        QTest::addRow("plain name") << "tamarune";
        QTest::addRow("name with the extension") << "tamarune.desktop";
    }

    void appUriIsReadWhenSending()
    {
        QFETCH(QString, desktopFileName);

        // The name is empty when the bar is made and set only before the first send, so the URI
        // must be read when sending.
        QGuiApplication::setDesktopFileName(QString());
        LauncherEntryProgress progress(sender);
        QGuiApplication::setDesktopFileName(desktopFileName);
        progress.setVisible(true);

        QVERIFY(listener->waitForUpdates(1));
        QCOMPARE(listener->updates().first().appUri, appUri);
    }

    void defaultConnectionIsTheSessionBus()
    {
        QVERIFY(LauncherEntryProgress::sessionBusAvailable());
        {
            // Made with no connection, so it uses the session bus, which initTestCase pointed at
            // the private bus.
            LauncherEntryProgress progress;
            QVERIFY(progress.isConnected());
            progress.setValue(25);
            progress.setVisible(true);
        }
        QVERIFY(listener->sync(QDBusConnection::sessionBus()));
        // The value set before show sends nothing; show sends 0.25, and leaving the block sends
        // the hide.
        QCOMPARE(describe(listener->updates()), "0.25 shown; 0.25 hidden");
    }

    void withoutABusNothingHappens_data()
    {
        QTest::addColumn<bool>("busDiesMidRun");
        QTest::addRow("unreachable address") << false;
        QTest::addRow("bus goes away") << true;
    }

    void withoutABusNothingHappens()
    {
        QFETCH(bool, busDiesMidRun);

        std::unique_ptr<PrivateSessionBus> ownBus;
        if (busDiesMidRun) {
            ownBus = std::make_unique<PrivateSessionBus>();
            QVERIFY2(ownBus->isRunning(), qPrintable(ownBus->errorString()));
        }
        // Either a connection that the test later cuts by destroying its bus, or one to a socket
        // path where there is no bus.
        auto progress = std::make_unique<LauncherEntryProgress>(busDiesMidRun
                ? ownBus->connect("doomed")
                : QDBusConnection::connectToBus(
                    "unix:path=/nonexistent/tamarune-test-bus", "unreachable"));
        if (busDiesMidRun) {
            QVERIFY(progress->isConnected());
            progress->setVisible(true);
            ownBus.reset();
            // Polled, since the connection learns that its bus is gone through the event loop.
            QTRY_VERIFY(!progress->isConnected());
        }
        QVERIFY(!progress->isConnected());

        // The window is gone before any step runs, and the steps below must still return true
        // without a bus.
        auto window = std::make_unique<QWindow>();
        progress->setWindow(window.get());
        window.reset();
        QVERIFY(perform(progress, "show; range 0 10; value 5; hide; show; value 7; destroy"));
        // Drops the named connection that the unreachable row made.
        QDBusConnection::disconnectFromBus("unreachable");
    }
};

// QTEST_MAIN rather than the GUI-less variant, since a QWindow is created here.
QTEST_MAIN(TestLauncherEntryProgress)
#include "tst_LauncherEntryProgress.moc"
