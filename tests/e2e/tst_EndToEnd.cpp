// The program as a user meets it: the real binary on an X server with a window manager, driven
// through xdotool, and watched through what a user or the desktop can see of it: the window's
// place and pixels, the dock's progress signal, the files it keeps, and how the process ends.
// The steps build on each other, one task from typing it in to closing the window.

#include "DesktopSession.h"
#include "JsonFile.h"
#include "LauncherEntryListener.h"
#include "LogFile.h"
#include "Models/ColorsModel.h"
#include "Program.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QScreen>
#include <QtTest>

#include <memory>

namespace {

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

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(session.start(), qPrintable(session.errorString()));
        QVERIFY2(session.newUser(), qPrintable(session.errorString()));
        listener = std::make_unique<LauncherEntryListener>(session.bus().connect("dock"));
        QVERIFY(listener->isListening());

        screen = QGuiApplication::primaryScreen()->geometry();
    }

    void firstStartOpensCentred()
    {
        startApp();
        QVERIFY(!app->windowId().isEmpty());
        const QRect centred((screen.width() - 400) / 2, (screen.height() - 420) / 2, 400, 420);
        QTRY_COMPARE_WITH_TIMEOUT(app->geometry(), centred, stepTimeoutMs);

        // Decorated by the window manager, which is what gives it a close button.
        const QList<int> extents = app->frameExtents();
        QCOMPARE(extents.size(), 4);
        QVERIFY(extents.at(2) > 0);

        // Mapped a moment before its first frame is drawn.
        QTRY_VERIFY2_WITH_TIMEOUT(
            onSetupPage(app->grab()), "the Setup page is not shown at start", stepTimeoutMs);
        emptySetupDescription = app->grab().copy(descriptionArea());
    }

    void typedTaskRunsOnTheTimerPage()
    {
        QVERIFY(appRunning());
        QVERIFY(app->activate());
        // The description has the focus from the start; Tab leads to hours, then minutes.
        QVERIFY(app->type("Write the report"));
        QVERIFY(xdotool(
            { "key", "--delay", "50", "Tab", "ctrl+a", "0", "0", "Tab", "ctrl+a", "0", "1" }));
        QTRY_VERIFY_WITH_TIMEOUT(
            app->grab().copy(descriptionArea()) != emptySetupDescription, stepTimeoutMs);

        listener->clear();
        const QRect g = app->geometry();
        QVERIFY(app->click(
            QPoint(pageCentreX(g), g.height() - buttonsBottomMargin - startButtonHeight / 2)));

        const QString taskState = session.dataFile("states/taskmodel.json");
        QTRY_COMPARE_WITH_TIMEOUT(
            readJsonObject(taskState).value("intervalMillis").toInt(), 60000, stepTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(onTimerPage(app->grab()), stepTimeoutMs);
        QImage image = app->grab();
        QVERIFY2(!hasFilledButton(image), "Reset is shown while the task runs");
        // The description is shown above the dial, where the Setup page had its placeholder.
        QVERIFY(countPixels(image, descriptionArea(), colors.getInputInactiveForeground()) > 0);
        QVERIFY(image.copy(descriptionArea()) != emptySetupDescription);

        // It counts down: the time in the dial changes, and the dock's bar, full at the start,
        // empties with the time left.
        const QImage dial = image.copy(dialArea());
        QTRY_VERIFY_WITH_TIMEOUT(app->grab().copy(dialArea()) != dial, stepTimeoutMs);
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
        QVERIFY(onTimerPage(app->grab()));
        listener->clear();
        const QRect g = app->geometry();
        // Stop is the left one of the three 95 px buttons, 15 px apart.
        QVERIFY(app->click(QPoint(pageCentreX(g) - 110, buttonsCentreY(g))));

        QTRY_VERIFY_WITH_TIMEOUT(hasFilledButton(app->grab()), stepTimeoutMs);
        QVERIFY(onTimerPage(app->grab()));
        QVERIFY(listener->waitForUpdates(1, stepTimeoutMs));
        QVERIFY(!listener->updates().last().visible);
    }

    void resetReturnsToAnEmptySetupPage()
    {
        QVERIFY(appRunning());
        const QRect g = app->geometry();
        // Reset is the left one of two 136 px buttons, 15 px apart; "Take a break" the right.
        QVERIFY(app->click(QPoint(pageCentreX(g) - 75, buttonsCentreY(g))));

        QTRY_VERIFY_WITH_TIMEOUT(onSetupPage(app->grab()), stepTimeoutMs);
        // The placeholder again, drawn as at the first start.
        QTRY_COMPARE_WITH_TIMEOUT(
            app->grab().copy(descriptionArea()), emptySetupDescription, stepTimeoutMs);
    }

    void closeButtonEndsTheProgramAndKeepsTheGeometry()
    {
        QVERIFY(appRunning());
        const QString window = app->windowId();
        // The window manager holds it to its size limits.
        QVERIFY(xdotool({ "windowsize", window, "900", "900" }));
        QTRY_COMPARE_WITH_TIMEOUT(app->geometry().size(), QSize(500, 520), stepTimeoutMs);
        QVERIFY(xdotool({ "windowsize", window, "460", "480" }));
        QTRY_COMPARE_WITH_TIMEOUT(app->geometry().size(), QSize(460, 480), stepTimeoutMs);
        const QRect before = app->geometry();
        QVERIFY(xdotool({ "windowmove", window, "150", "120" }));
        QTRY_VERIFY_WITH_TIMEOUT(
            app->geometry().x() != before.x() && app->geometry().y() != before.y(), stepTimeoutMs);
        // Let the program see where it went before it is closed.
        QTest::qWait(500);
        const QRect moved = app->geometry();

        // The close button sits at the right end of the title bar, in the frame's top border.
        const QList<int> extents = app->frameExtents();
        QCOMPARE(extents.size(), 4);
        const int right = extents.at(1);
        const int top = extents.at(2);
        QElapsedTimer sinceClose;
        sinceClose.start();
        QVERIFY(xdotool({ "mousemove", "--sync",
            QString::number(moved.x() + moved.width() + right - top / 2 - 1),
            QString::number(moved.y() - top / 2), "click", "1" }));

        // Minimised at once, gone a second later.
        QProcess &process = app->process();
        bool minimised = false;
        while (process.state() != QProcess::NotRunning && sinceClose.elapsed() < stepTimeoutMs) {
            minimised
                = minimised || runTool("xprop", { "-id", window, "WM_STATE" }).contains("Iconic");
            process.waitForFinished(20);
        }
        const qint64 elapsed = sinceClose.elapsed();
        QCOMPARE(process.state(), QProcess::NotRunning);
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QVERIFY2(elapsed >= quitDelayMinMs && elapsed <= quitDelayMaxMs,
            qPrintable(QString::number(elapsed)));
        QVERIFY2(minimised, "the window was not minimised while closing");

        const QJsonObject settings = readJsonObject(session.dataFile("states/settings.json"));
        const QRect saved(settings.value("appWindowX").toInt(-1),
            settings.value("appWindowY").toInt(-1), settings.value("appWindowWidth").toInt(),
            settings.value("appWindowHeight").toInt());
        QCOMPARE(saved, moved);
        savedGeometry = saved;

        // The stopped task was kept, under the description typed for it.
        const QJsonArray tasks
            = readJsonObject(session.dataFile("tasks.json")).value("tasks").toArray();
        QCOMPARE(tasks.size(), 1);
        QCOMPARE(tasks.first().toObject().value("description").toString(), "Write the report");
        QVERIFY(tasks.first().toObject().value("time_spent").toInt() > 0);
    }

    void nextStartRestoresTheGeometry()
    {
        QVERIFY2(savedGeometry.width() > 0, "no geometry was saved");
        startApp();
        QVERIFY(!app->windowId().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(app->geometry(), savedGeometry, stepTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(onSetupPage(app->grab()), stepTimeoutMs);

        // Closed through the window manager's own close action this time.
        QCOMPARE(app->close(), 0);
    }

    void rendererIsSoftwareUnlessChosen_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("loaded");
        QTest::addColumn<QString>("notLoaded");

        const QString software = QStringLiteral("Loading backend software");
        const QString openGl = QStringLiteral("GL_RENDERER");
        QTest::newRow("nothing chosen") << QString() << software << openGl;
        QTest::newRow("opengl") << QStringLiteral("opengl") << openGl << software;
        QTest::newRow("software") << QStringLiteral("software") << software << openGl;
    }

    void rendererIsSoftwareUnlessChosen()
    {
        QFETCH(QString, choice);
        QFETCH(QString, loaded);
        QFETCH(QString, notLoaded);

        QProcessEnvironment environment = session.environment();
        environment.insert(QStringLiteral("QSG_INFO"), QStringLiteral("1"));
        environment.remove(QStringLiteral("QMLSCENE_DEVICE"));
        if (choice.isEmpty()) {
            environment.remove(QStringLiteral("QT_QUICK_BACKEND"));
        } else {
            environment.insert(QStringLiteral("QT_QUICK_BACKEND"), choice);
        }
        app = std::make_unique<Program>(environment);
        QVERIFY2(app->waitForWindow(), app->output().constData());
        QCOMPARE(app->close(), 0);

        const QString log = LogFile::decodedLines(
            LogFile::filesIn(session.dataFile(QStringLiteral("logs"))).constLast())
                                .join(QLatin1Char('\n'));
        QVERIFY2(log.contains(loaded), qPrintable(log.right(3000)));
        QVERIFY2(!log.contains(notLoaded), qPrintable(log.right(3000)));
        QVERIFY2(!log.contains(QStringLiteral("Could not create scene graph context")),
            qPrintable(log.right(3000)));
    }

private:
    void startApp()
    {
        app = std::make_unique<Program>(session.environment());
        QVERIFY2(app->waitForWindow(), app->output().constData());
    }

    bool appRunning() const { return app && app->isRunning(); }

    static int pageCentreX(const QRect &g) { return pageLeft + (g.width() - pageLeft) / 2; }
    static int buttonsCentreY(const QRect &g)
    {
        return g.height() - buttonsBottomMargin - buttonsHeight / 2;
    }

    // The description line, without the input's left and right ends where a cursor may blink.
    QRect descriptionArea() const
    {
        const QRect g = app->geometry();
        return QRect(pageLeft + 30 + 40, 22, g.width() - pageLeft - 60 - 80, 36);
    }

    QRect dialArea() const
    {
        const QRect g = app->geometry();
        return QRect(pageLeft, 60, g.width() - pageLeft,
            g.height() - 60 - buttonsBottomMargin - buttonsHeight);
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

    DesktopSession session;
    std::unique_ptr<LauncherEntryListener> listener;
    Models::ColorsModel colors;
    std::unique_ptr<Program> app;
    QRect screen;
    QImage emptySetupDescription;
    QRect savedGeometry;
};

QTEST_MAIN(TestEndToEnd)
#include "tst_EndToEnd.moc"
