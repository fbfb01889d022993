// The program as a user meets it: the real binary on an X server with a window manager, driven
// through xdotool, and watched through what a user or the desktop can see of it: the window's
// place and pixels, the dock's progress signal, the files it keeps, and how the process ends.
// The steps build on each other, one task from typing it in to closing the window.

#include "LauncherEntryListener.h"
#include "Models/ColorsModel.h"
#include "PrivateSessionBus.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

constexpr int toolTimeoutMs = 10000;
constexpr int stepTimeoutMs = 15000;
// The closing sequence quits a second after the close request; coarse timers may fire a little
// early, and a loaded machine may be slow to finish.
constexpr int quitDelayMinMs = 900;
constexpr int quitDelayMaxMs = 3500;

// Where things are in the window, as its layout places them: a 50 px tab column and a 1 px
// splitter, then the pages.
constexpr int pageLeft = 51;
constexpr int buttonsBottomMargin = 40;
constexpr int buttonsHeight = 45;
constexpr int startButtonHeight = 42;

struct Geometry
{
    int x = -1;
    int y = -1;
    int width = 0;
    int height = 0;

    bool operator==(const Geometry &other) const
    {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
};

char *toString(const Geometry &geometry)
{
    return QTest::toString(QString("%1,%2 %3x%4")
                               .arg(geometry.x)
                               .arg(geometry.y)
                               .arg(geometry.width)
                               .arg(geometry.height));
}

QByteArray runTool(const QString &program, const QStringList &arguments, bool *ok = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    const bool finished = process.waitForFinished(toolTimeoutMs);
    if (ok != nullptr) {
        *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
    return process.readAllStandardOutput();
}

bool xdotool(const QStringList &arguments)
{
    bool ok = false;
    runTool("xdotool", arguments, &ok);
    return ok;
}

int countPixels(const QImage &image, const QRect &area, const QColor &color)
{
    const QRect bounded = area.intersected(image.rect());
    const QRgb wanted = color.rgb() & RGB_MASK;
    int count = 0;
    for (int y = bounded.top(); y <= bounded.bottom(); ++y) {
        for (int x = bounded.left(); x <= bounded.right(); ++x) {
            if ((image.pixel(x, y) & RGB_MASK) == wanted) {
                ++count;
            }
        }
    }
    return count;
}

QJsonObject readJsonObject(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                          : QJsonObject();
}

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs an X server (run under xvfb-run)");
        for (const char *tool : { "openbox", "xdotool", "xwininfo", "xprop" }) {
            QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(), tool);
        }
        QVERIFY(scratch.isValid());
        for (const char *folder : { "home", "data", "runtime" }) {
            QVERIFY(QDir().mkpath(scratch.filePath(QLatin1String(folder))));
        }
        QVERIFY(QFile::setPermissions(
            scratch.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY2(bus.isRunning(), qPrintable(bus.errorString()));
        listener = std::make_unique<LauncherEntryListener>(bus.connect("dock"));
        QVERIFY(listener->isListening());

        windowManager.setProcessEnvironment(environment());
        windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        windowManager.start("openbox", { "--sm-disable" });
        QVERIFY(windowManager.waitForStarted(toolTimeoutMs));
        // Managed once it announces itself on the root window.
        QVERIFY2(QTest::qWaitFor(
                     [] {
                         return runTool("xprop", { "-root", "_NET_SUPPORTING_WM_CHECK" })
                             .contains("window id");
                     },
                     stepTimeoutMs),
            "openbox did not take over the screen");

        screen = QGuiApplication::primaryScreen()->geometry();
    }

    void cleanupTestCase()
    {
        for (QProcess *process : { app.get(), &windowManager }) {
            if (process != nullptr && process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(toolTimeoutMs)) {
                    process->kill();
                    process->waitForFinished(toolTimeoutMs);
                }
            }
        }
    }

    void firstStartOpensCentred()
    {
        startApp();
        QVERIFY(window != 0);
        const Geometry centred { (screen.width() - 400) / 2, (screen.height() - 420) / 2, 400,
            420 };
        QTRY_COMPARE_WITH_TIMEOUT(geometry(), centred, stepTimeoutMs);

        // Decorated by the window manager, which is what gives it a close button.
        const QList<int> extents = frameExtents();
        QCOMPARE(extents.size(), 4);
        QVERIFY(extents.at(2) > 0);

        // Mapped a moment before its first frame is drawn.
        QTRY_VERIFY2_WITH_TIMEOUT(
            onSetupPage(grab()), "the Setup page is not shown at start", stepTimeoutMs);
        emptySetupDescription = grab().copy(descriptionArea());
    }

    void typedTaskRunsOnTheTimerPage()
    {
        QVERIFY(appRunning());
        QVERIFY(xdotool({ "windowactivate", "--sync", QString::number(window) }));
        // The description has the focus from the start; Tab leads to hours, then minutes.
        QVERIFY(xdotool({ "type", "--delay", "20", "Write the report" }));
        QVERIFY(xdotool(
            { "key", "--delay", "50", "Tab", "ctrl+a", "0", "0", "Tab", "ctrl+a", "0", "1" }));
        QTRY_VERIFY_WITH_TIMEOUT(
            grab().copy(descriptionArea()) != emptySetupDescription, stepTimeoutMs);

        listener->clear();
        const Geometry g = geometry();
        click(pageCentreX(g), g.height - buttonsBottomMargin - startButtonHeight / 2);

        const QString taskState = dataFile("states/taskmodel.json");
        QTRY_COMPARE_WITH_TIMEOUT(
            readJsonObject(taskState).value("intervalMillis").toInt(), 60000, stepTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(onTimerPage(grab()), stepTimeoutMs);
        QImage image = grab();
        QVERIFY2(!hasFilledButton(image), "Reset is shown while the task runs");
        // The description is shown above the dial, where the Setup page had its placeholder.
        QVERIFY(countPixels(image, descriptionArea(), colors.getInputInactiveForeground()) > 0);
        QVERIFY(image.copy(descriptionArea()) != emptySetupDescription);

        // It counts down: the time in the dial changes, and the dock's bar, full at the start,
        // empties with the time left.
        const QImage dial = image.copy(dialArea());
        QTRY_VERIFY_WITH_TIMEOUT(grab().copy(dialArea()) != dial, stepTimeoutMs);
        const auto progressShown = [this] {
            const QList<LauncherEntryUpdate> &updates = listener->updates();
            return updates.isEmpty() ? -1.0 : updates.last().progress;
        };
        QTRY_VERIFY_WITH_TIMEOUT(progressShown() > 0.5 && progressShown() < 1.0, stepTimeoutMs);
        bool startedFull = false;
        for (const LauncherEntryUpdate &update : listener->updates()) {
            QVERIFY(update.wellFormed);
            QVERIFY(update.visible);
            startedFull = startedFull || update.progress == 1.0;
        }
        QVERIFY(startedFull);
    }

    void stopShowsReset()
    {
        QVERIFY(appRunning());
        QVERIFY(onTimerPage(grab()));
        listener->clear();
        const Geometry g = geometry();
        // Stop is the left one of the two 110 px buttons, 50 px apart.
        click(pageCentreX(g) - 80, buttonsCentreY(g));

        QTRY_VERIFY_WITH_TIMEOUT(hasFilledButton(grab()), stepTimeoutMs);
        QVERIFY(onTimerPage(grab()));
        QVERIFY(listener->waitForUpdates(1, stepTimeoutMs));
        QVERIFY(!listener->updates().last().visible);
    }

    void resetReturnsToAnEmptySetupPage()
    {
        QVERIFY(appRunning());
        const Geometry g = geometry();
        click(pageCentreX(g), buttonsCentreY(g));

        QTRY_VERIFY_WITH_TIMEOUT(onSetupPage(grab()), stepTimeoutMs);
        // The placeholder again, drawn as at the first start.
        QTRY_COMPARE_WITH_TIMEOUT(
            grab().copy(descriptionArea()), emptySetupDescription, stepTimeoutMs);
    }

    void closeButtonEndsTheProgramAndKeepsTheGeometry()
    {
        QVERIFY(appRunning());
        // The window manager holds it to its size limits.
        QVERIFY(xdotool({ "windowsize", QString::number(window), "900", "900" }));
        QTRY_COMPARE_WITH_TIMEOUT(std::make_pair(geometry().width, geometry().height),
            std::make_pair(500, 520), stepTimeoutMs);
        QVERIFY(xdotool({ "windowsize", QString::number(window), "460", "480" }));
        QTRY_COMPARE_WITH_TIMEOUT(std::make_pair(geometry().width, geometry().height),
            std::make_pair(460, 480), stepTimeoutMs);
        const Geometry before = geometry();
        QVERIFY(xdotool({ "windowmove", QString::number(window), "150", "120" }));
        QTRY_VERIFY_WITH_TIMEOUT(
            geometry().x != before.x && geometry().y != before.y, stepTimeoutMs);
        // Let the program see where it went before it is closed.
        QTest::qWait(500);
        const Geometry moved = geometry();

        // The close button sits at the right end of the title bar, in the frame's top border.
        const QList<int> extents = frameExtents();
        QCOMPARE(extents.size(), 4);
        const int right = extents.at(1);
        const int top = extents.at(2);
        QElapsedTimer sinceClose;
        sinceClose.start();
        QVERIFY(xdotool(
            { "mousemove", "--sync", QString::number(moved.x + moved.width + right - top / 2 - 1),
                QString::number(moved.y - top / 2), "click", "1" }));

        // Minimised at once, gone a second later.
        bool minimised = false;
        while (app->state() != QProcess::NotRunning && sinceClose.elapsed() < stepTimeoutMs) {
            minimised = minimised
                || runTool("xprop", { "-id", QString::number(window), "WM_STATE" })
                       .contains("Iconic");
            app->waitForFinished(20);
        }
        const qint64 elapsed = sinceClose.elapsed();
        QCOMPARE(app->state(), QProcess::NotRunning);
        QCOMPARE(app->exitStatus(), QProcess::NormalExit);
        QCOMPARE(app->exitCode(), 0);
        QVERIFY2(elapsed >= quitDelayMinMs && elapsed <= quitDelayMaxMs,
            qPrintable(QString::number(elapsed)));
        QVERIFY2(minimised, "the window was not minimised while closing");

        const QJsonObject settings = readJsonObject(dataFile("states/settings.json"));
        const Geometry saved { settings.value("appWindowX").toInt(-1),
            settings.value("appWindowY").toInt(-1), settings.value("appWindowWidth").toInt(),
            settings.value("appWindowHeight").toInt() };
        QCOMPARE(saved, moved);
        savedGeometry = saved;

        // The stopped task was kept, under the description typed for it.
        const QJsonArray tasks = readJsonObject(dataFile("tasks.json")).value("tasks").toArray();
        QCOMPARE(tasks.size(), 1);
        QCOMPARE(tasks.first().toObject().value("description").toString(), "Write the report");
        QVERIFY(tasks.first().toObject().value("time_spent").toInt() > 0);
    }

    void nextStartRestoresTheGeometry()
    {
        QVERIFY2(savedGeometry.width > 0, "no geometry was saved");
        startApp();
        QVERIFY(window != 0);
        QTRY_COMPARE_WITH_TIMEOUT(geometry(), savedGeometry, stepTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(onSetupPage(grab()), stepTimeoutMs);

        // Closed through the window manager's own close action this time.
        QVERIFY(xdotool({ "windowactivate", "--sync", QString::number(window) }));
        QVERIFY(xdotool({ "key", "alt+F4" }));
        QVERIFY(app->waitForFinished(stepTimeoutMs));
        QCOMPARE(app->exitStatus(), QProcess::NormalExit);
        QCOMPARE(app->exitCode(), 0);
    }

private:
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", scratch.filePath("home"));
        environment.insert("XDG_DATA_HOME", scratch.filePath("data"));
        environment.insert("XDG_RUNTIME_DIR", scratch.filePath("runtime"));
        environment.insert(
            "USER", QStringLiteral("tamarune-e2e-%1").arg(QCoreApplication::applicationPid()));
        environment.remove("USERNAME");
        environment.remove("QT_QPA_PLATFORM");
        environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
        return environment;
    }

    void startApp()
    {
        window = 0;
        app = std::make_unique<QProcess>();
        app->setProcessEnvironment(environment());
        app->setProcessChannelMode(QProcess::MergedChannels);
        app->start(QStringLiteral(TAMARUNE_BINARY), QStringList());
        QVERIFY(app->waitForStarted(toolTimeoutMs));
        const bool found = QTest::qWaitFor(
            [this] {
                const QList<QByteArray> ids
                    = runTool("xdotool", { "search", "--onlyvisible", "--name", "^Tamarune$" })
                          .split('\n');
                for (const QByteArray &id : ids) {
                    if (!id.trimmed().isEmpty()) {
                        window = id.trimmed().toULongLong();
                        return true;
                    }
                }
                return app->state() == QProcess::NotRunning;
            },
            stepTimeoutMs);
        QVERIFY2(found && window != 0, app->readAll().right(4000).constData());
    }

    bool appRunning() const { return app && app->state() == QProcess::Running && window != 0; }

    QString dataFile(const QString &name) const
    {
        return scratch.filePath(QStringLiteral("data/Tamarune/") + name);
    }

    // The client area on the screen, as xwininfo tells it: the frame is the window manager's.
    Geometry geometry() const
    {
        const QString info
            = QString::fromLocal8Bit(runTool("xwininfo", { "-id", QString::number(window) }));
        const auto value = [&info](const char *label) {
            const QRegularExpression pattern(QLatin1String(label) + ":\\s*(-?\\d+)");
            const QRegularExpressionMatch match = pattern.match(info);
            return match.hasMatch() ? match.captured(1).toInt() : -1;
        };
        return { value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"),
            value("Height") };
    }

    // Left, right, top, bottom.
    QList<int> frameExtents() const
    {
        const QString reply = QString::fromLocal8Bit(
            runTool("xprop", { "-id", QString::number(window), "_NET_FRAME_EXTENTS" }));
        QList<int> extents;
        const QRegularExpression number("\\b(\\d+)\\b");
        auto it = number.globalMatch(reply.section(QLatin1Char('='), 1));
        while (it.hasNext()) {
            extents << it.next().captured(1).toInt();
        }
        return extents;
    }

    QImage grab() const
    {
        // From the screen, as a user sees it: the window's own contents are drawn by OpenGL.
        const Geometry g = geometry();
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, g.x, g.y, g.width, g.height)
            .toImage();
    }

    void click(int x, int y)
    {
        const Geometry g = geometry();
        QVERIFY(xdotool({ "mousemove", "--sync", QString::number(g.x + x), QString::number(g.y + y),
            "click", "1" }));
        // Out of the window again, so no hover colour gets into the pictures.
        QVERIFY(xdotool({ "mousemove", "--sync", "0", "0" }));
    }

    static int pageCentreX(const Geometry &g) { return pageLeft + (g.width - pageLeft) / 2; }
    static int buttonsCentreY(const Geometry &g)
    {
        return g.height - buttonsBottomMargin - buttonsHeight / 2;
    }

    // The description line, without the input's left and right ends where a cursor may blink.
    QRect descriptionArea() const
    {
        const Geometry g = geometry();
        return QRect(pageLeft + 30 + 40, 22, g.width - pageLeft - 60 - 80, 36);
    }

    QRect dialArea() const
    {
        const Geometry g = geometry();
        return QRect(
            pageLeft, 60, g.width - pageLeft, g.height - 60 - buttonsBottomMargin - buttonsHeight);
    }

    QRect pageArea(const QImage &image) const
    {
        return QRect(pageLeft, 0, image.width() - pageLeft, image.height());
    }

    // The two duration fields are the only large patches of the darker panel colour on a page;
    // elsewhere it only comes up where the dial's edges are smoothed.
    bool onSetupPage(const QImage &image) const
    {
        return countPixels(image, pageArea(image), colors.getPanelDarkerColor()) > 8000;
    }

    bool onTimerPage(const QImage &image) const
    {
        const QRect dial = dialArea();
        const int ring = countPixels(image, dial, colors.getBlueColor())
            + countPixels(image, dial, colors.getRedColor())
            + countPixels(image, dial, colors.getPanelDarkColor());
        return countPixels(image, pageArea(image), colors.getPanelDarkerColor()) < 1000
            && ring > 1000;
    }

    // Reset is a filled button; Stop and Cancel are outlines.
    bool hasFilledButton(const QImage &image) const
    {
        const QRect band(pageLeft, image.height() - buttonsBottomMargin - buttonsHeight,
            image.width() - pageLeft, buttonsHeight);
        return countPixels(image, band, colors.getButtonDefaultBackground()) > 3000;
    }

    QTemporaryDir scratch;
    PrivateSessionBus bus;
    std::unique_ptr<LauncherEntryListener> listener;
    Models::ColorsModel colors;
    QProcess windowManager;
    std::unique_ptr<QProcess> app;
    WId window = 0;
    QRect screen;
    QImage emptySetupDescription;
    Geometry savedGeometry;
};

QTEST_MAIN(TestEndToEnd)
#include "tst_EndToEnd.moc"
