// The real program on desktops that lack something at start: no system tray at all, with only a
// notification server to reach the user, and a tray that a panel brings up after the program.
// The program's clock runs fast (TAMARUNE_TEST_CLOCK_SPEED) where a whole run has to pass.

#include "DesktopSession.h"
#include "LogFile.h"
#include "NotificationDaemon.h"
#include "Program.h"
#include "PulseAudioServer.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

namespace {

// A one-minute run passes in three seconds: its ticks come every 50 ms, often enough that even a
// busy machine does not skip past the halfway message.
constexpr int clockSpeed = 20;
constexpr int buttonsBottomMargin = 40;
constexpr int startButtonHeight = 42;
constexpr int pageLeft = 51;

const QString noTrayAtStart = QStringLiteral("System tray is not available yet");
const QString completeSound = QStringLiteral("/usr/share/sounds/freedesktop/stereo/complete.oga");

QSet<QString> windowsOf(qint64 pid)
{
    QSet<QString> ids;
    const QList<QByteArray> lines = runTool(QStringLiteral("xdotool"),
        { QStringLiteral("search"), QStringLiteral("--pid"), QString::number(pid) })
                                        .split('\n');
    for (const QByteArray &line : lines) {
        if (!line.trimmed().isEmpty()) {
            ids.insert(QString::number(line.trimmed().toULongLong()));
        }
    }
    return ids;
}

// The window's parent as the X server keeps it, in decimal like xdotool's ids; empty at the
// root or when the window is gone.
QString parentOf(const QString &window)
{
    const QString info = QString::fromLocal8Bit(runTool(QStringLiteral("xwininfo"),
        { QStringLiteral("-children"), QStringLiteral("-id"), window }));
    const QRegularExpressionMatch root
        = QRegularExpression(QStringLiteral("Root window id: (0x[0-9a-f]+)")).match(info);
    const QRegularExpressionMatch parent
        = QRegularExpression(QStringLiteral("Parent window id: (0x[0-9a-f]+)")).match(info);
    if (!root.hasMatch() || !parent.hasMatch() || parent.captured(1) == root.captured(1)) {
        return {};
    }
    return QString::number(parent.captured(1).toULongLong(nullptr, 16));
}

} // namespace

class TestDesktopEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(session.start(), qPrintable(session.errorString())); }

    // Stock GNOME: no tray, a notification server on the bus. The end of a run still reaches
    // the user, and a click on the message brings the window back.
    void timeIsUpWithoutATrayIsANotificationThatRaisesTheWindow()
    {
        QVERIFY2(session.newUser(), qPrintable(session.errorString()));
        NotificationDaemon daemon(session.bus());
        QVERIFY2(daemon.start(), qPrintable(daemon.errorString()));
        // The last run lasted a minute, so the Setup page offers one.
        QVERIFY(writeJson(session.dataFile("states/taskmodel.json"),
            QJsonObject { { "intervalMillis", 60000 } }));

        QProcessEnvironment environment = session.environment();
        environment.insert("TAMARUNE_TEST_CLOCK_SPEED", QString::number(clockSpeed));
        Program app(environment);
        QVERIFY2(app.waitForWindow(), app.output().constData());
        QTRY_VERIFY_WITH_TIMEOUT(loggedCount(noTrayAtStart) == 1, stepTimeoutMs);

        QVERIFY(app.type("Water the plants"));
        const QRect g = app.geometry();
        QVERIFY(app.click(QPoint(pageLeft + (g.width() - pageLeft) / 2,
            g.height() - buttonsBottomMargin - startButtonHeight / 2)));

        const auto timeIsUpCalls = [&daemon] {
            return daemon.notifyCalls().filter(QStringLiteral("\"Time is up!\"")).size();
        };
        QTRY_COMPARE_WITH_TIMEOUT(timeIsUpCalls(), 1, stepTimeoutMs);
        const QString call = daemon.notifyCalls().filter(QStringLiteral("\"Time is up!\"")).first();
        // dunst plays no sounds: the program plays the end itself and tells dunst to keep quiet.
        QVERIFY2(call.contains("string \"Tamarune\"") && call.contains("\"Water the plants\"")
                && call.contains("string \"suppress-sound\"") && !call.contains("sound-name"),
            qPrintable(call));
        // The halfway message of the run went the same way (its time is that of the tick that
        // sent it, a little late on a busy machine, and late by the clock's speed).
        QCOMPARE(daemon.notifyCalls().filter(QStringLiteral(" have passed\"")).size(), 1);
        QCOMPARE(loggedCount("messages cannot be shown"), 0);
        QTRY_VERIFY_WITH_TIMEOUT(daemon.displayedCount() >= 1, stepTimeoutMs);

        // The user is elsewhere: the window is minimised when the message is clicked.
        QVERIFY(xdotool({ "windowminimize", "--sync", app.windowId() }));
        QTRY_VERIFY_WITH_TIMEOUT(isIconic(app.windowId()), stepTimeoutMs);
        // The most urgent message comes first on dunst's display.
        QVERIFY(daemon.click(0));
        QTRY_VERIFY_WITH_TIMEOUT(
            loggedCount("Action \"default\" on \"timeIsUp\"") == 1, stepTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!isIconic(app.windowId()), stepTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), app.windowId(), stepTimeoutMs);

        QCOMPARE(app.close(), 0);
    }

    // A desktop whose notification server runs only on demand (dunst's D-Bus service file) and
    // that has no tray: the end of a run still comes as a notification, which starts the server,
    // and it is heard on the sound server, once, unless the user turned the sound off.
    void theEndOfARunIsShownAndHeard_data()
    {
        QTest::addColumn<bool>("playSound");
        QTest::addRow("sound on") << true;
        QTest::addRow("sound off") << false;
    }

    void theEndOfARunIsShownAndHeard()
    {
        QFETCH(bool, playSound);

        QVERIFY2(session.newUser(), qPrintable(session.errorString()));
        PulseAudioServer sound;
        QVERIFY2(sound.start(), qPrintable(sound.errorString()));
        // The theme's sound played once, as the measure of once.
        QVERIFY(sound.startRecording());
        QVERIFY(sound.play(completeSound));
        const PulseAudioServer::Measure once = sound.stopRecording();
        QVERIFY2(once.peak > 0.05 && once.energy > 0, qPrintable(QString::number(once.peak)));
        const int referenceStreams = sound.streamsPlayed();
        NotificationDaemon daemon(session.bus());
        QVERIFY2(daemon.installOnDemand(), qPrintable(daemon.errorString()));
        QVERIFY(writeJson(session.dataFile("states/taskmodel.json"),
            QJsonObject { { "intervalMillis", 60000 } }));
        QVERIFY(writeJson(session.dataFile("settings.json"),
            QJsonObject { { "playSound", playSound }, { "showProgressNotifications", false } }));

        QProcessEnvironment environment = session.environment();
        environment.insert("TAMARUNE_TEST_CLOCK_SPEED", QString::number(clockSpeed));
        environment.insert("PULSE_SERVER", sound.address());
        Program app(environment);
        QVERIFY2(app.waitForWindow(), app.output().constData());
        QTRY_VERIFY_WITH_TIMEOUT(loggedCount(noTrayAtStart) == 1, stepTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(
            loggedCount("Notification server available: true") == 1, stepTimeoutMs);
        QVERIFY(!daemon.isRunning());
        QVERIFY(sound.startRecording());

        QVERIFY(app.type("Water the plants"));
        const QRect g = app.geometry();
        QVERIFY(app.click(QPoint(pageLeft + (g.width() - pageLeft) / 2,
            g.height() - buttonsBottomMargin - startButtonHeight / 2)));
        QTRY_COMPARE_WITH_TIMEOUT(
            daemon.notifyCalls().filter(QStringLiteral("\"Time is up!\"")).size(), 1,
            stepTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(daemon.displayedCount() == 1, stepTimeoutMs);
        QCOMPARE(loggedCount("messages cannot be shown"), 0);
        if (playSound) {
            QTRY_VERIFY_WITH_TIMEOUT(sound.streamsPlayed() > referenceStreams
                    && sound.streamsFinished() == sound.streamsPlayed(),
                stepTimeoutMs);
        }
        // The sound asked for before the message went out has started by now, or never will:
        // a program that ends takes nothing unplayed along.
        QCOMPARE(app.close(), 0);
        const PulseAudioServer::Measure heard = sound.stopRecording();
        if (playSound) {
            // Once: about the energy of the sound played once, far from twice that.
            QVERIFY2(heard.energy > once.energy * 0.7 && heard.energy < once.energy * 1.4,
                qPrintable(QStringLiteral("%1 against %2").arg(heard.energy).arg(once.energy)));
        } else {
            QCOMPARE(sound.streamsPlayed(), referenceStreams);
            QCOMPARE(heard.peak, 0.0);
        }
    }

    // A panel that starts after the program, as with Tamarune in autostart: Qt embeds the icon
    // once the tray's selection appears, and the icon is already set, so the slot is not empty.
    void trayStartedAfterTheProgramShowsTheIdleIcon()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty()) {
            QSKIP("trayer is not installed (apt-get install trayer)");
        }
        QVERIFY2(session.newUser(), qPrintable(session.errorString()));
        Program app(session.environment());
        QVERIFY2(app.waitForWindow(), app.output().constData());
        QTRY_VERIFY_WITH_TIMEOUT(loggedCount(noTrayAtStart) == 1, stepTimeoutMs);

        QProcess tray;
        tray.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        tray.start(QStringLiteral("trayer"),
            { "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "100",
                "--height", "24", "--transparent", "false", "--tint", "0xe6e6e6" });
        QVERIFY(tray.waitForStarted(toolTimeoutMs));

        QString icon;
        const auto embedded = [&] {
            const QSet<QString> trayWindows = windowsOfClass("trayer");
            for (const QString &window : windowsOf(app.process().processId())) {
                for (QString ancestor = parentOf(window); !ancestor.isEmpty();
                     ancestor = parentOf(ancestor)) {
                    if (trayWindows.contains(ancestor)) {
                        icon = window;
                        return true;
                    }
                }
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(embedded(), stepTimeoutMs);

        // The idle pie, drawn: more than the panel's one colour in the slot.
        const auto drawnColours = [&icon] {
            const QString info = QString::fromLocal8Bit(
                runTool(QStringLiteral("xwininfo"), { QStringLiteral("-id"), icon }));
            const auto value = [&info](const char *label) {
                const QRegularExpressionMatch match
                    = QRegularExpression(QLatin1String(label) + QStringLiteral(":\\s*(-?\\d+)"))
                          .match(info);
                return match.hasMatch() ? match.captured(1).toInt() : 0;
            };
            const QImage image
                = QGuiApplication::primaryScreen()
                      ->grabWindow(0, value("Absolute upper-left X"),
                          value("Absolute upper-left Y"), value("Width"), value("Height"))
                      .toImage();
            QSet<QRgb> colours;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    colours.insert(image.pixel(x, y));
                }
            }
            return colours.size();
        };
        QTRY_VERIFY_WITH_TIMEOUT(drawnColours() > 2, stepTimeoutMs);

        QCOMPARE(app.close(), 0);
        stopProcess(tray);
    }

private:
    static bool writeJson(const QString &path, const QJsonObject &object)
    {
        QFile file(path);
        return QDir().mkpath(QFileInfo(path).absolutePath()) && file.open(QIODevice::WriteOnly)
            && file.write(QJsonDocument(object).toJson()) > 0;
    }

    // Lines of the current user's latest log that contain the text.
    int loggedCount(const QString &text) const
    {
        const QStringList files = LogFile::filesIn(session.dataFile("logs"));
        return files.isEmpty() ? 0 : LogFile::decodedLines(files.constLast()).filter(text).size();
    }

    static QSet<QString> windowsOfClass(const QString &name)
    {
        QSet<QString> ids;
        for (const QByteArray &line : runTool(QStringLiteral("xdotool"),
                 { QStringLiteral("search"), QStringLiteral("--class"), name })
                                          .split('\n')) {
            if (!line.trimmed().isEmpty()) {
                ids.insert(QString::fromLatin1(line.trimmed()));
            }
        }
        return ids;
    }

    static bool isIconic(const QString &window)
    {
        return runTool(
            QStringLiteral("xprop"), { QStringLiteral("-id"), window, QStringLiteral("WM_STATE") })
            .contains("Iconic");
    }

    static QString activeWindow()
    {
        return QString::fromLatin1(
            runTool(QStringLiteral("xdotool"), { QStringLiteral("getactivewindow") }).trimmed());
    }

    DesktopSession session;
};

QTEST_MAIN(TestDesktopEndToEnd)
#include "tst_DesktopEndToEnd.moc"
