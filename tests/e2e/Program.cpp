#include "Program.h"

#include "DesktopSession.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QtTest>

namespace {

// Longer than a frame, shorter than any animation of the pages, so that two equal grabs this far
// apart mean that the window has come to rest.
constexpr int stillnessIntervalMs = 150;

// How long a program may run on after Alt+F4, its window still on the screen, before the key
// counts as lost: the program minimises its window as the first step of closing.
constexpr int closeStartMs = 5000;

// The share of pixels that differ: a dialog dims the whole window, a blinking cursor does not.
double changedShare(const QImage &before, const QImage &after)
{
    if (before.size() != after.size() || before.isNull()) {
        return 1.0;
    }
    qint64 changed = 0;
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            changed += before.pixel(x, y) != after.pixel(x, y) ? 1 : 0;
        }
    }
    return double(changed) / (double(before.width()) * before.height());
}

} // namespace

Program::Program(
    const QProcessEnvironment &environment, const QString &binary, const QStringList &arguments)
{
    QProcessEnvironment programEnvironment = environment;
    // Under AddressSanitizer: Qt Quick's software renderer leaves the textures of its images at
    // exit, which the leak checker's suppressions recognise only by a full unwind, as Qt's
    // libraries keep no frame pointers. OpenGL leaves none, and its driver's many allocations
    // would make a full unwind too slow.
    const QString sanitizer = programEnvironment.value(QStringLiteral("ASAN_OPTIONS"));
    if (!sanitizer.isEmpty()
        && programEnvironment.value(QStringLiteral("QT_QUICK_BACKEND"))
            != QLatin1String("opengl")) {
        programEnvironment.insert(
            QStringLiteral("ASAN_OPTIONS"), sanitizer + QStringLiteral(":fast_unwind_on_malloc=0"));
    }
    child.setProcessEnvironment(programEnvironment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(binary, arguments);
}

Program::~Program()
{
    stopProcess(child);
}

bool Program::waitForWindow()
{
    window.clear();
    if (!child.waitForStarted(toolTimeoutMs)) {
        return false;
    }
    const bool found = QTest::qWaitFor(
        [this] {
            const QList<QByteArray> ids = runTool(QStringLiteral("xdotool"),
                { QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                    QStringLiteral("--pid"), QString::number(child.processId()),
                    QStringLiteral("--name"), QStringLiteral("^Tamarune$") })
                                              .split('\n');
            for (const QByteArray &id : ids) {
                if (!id.trimmed().isEmpty()) {
                    window = QString::fromLatin1(id.trimmed());
                    return true;
                }
            }
            return child.state() == QProcess::NotRunning;
        },
        stepTimeoutMs);
    return found && !window.isEmpty() && activate();
}

bool Program::isRunning() const
{
    return child.state() == QProcess::Running && !window.isEmpty();
}

bool Program::activate()
{
    return xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window });
}

QRect Program::geometry() const
{
    const QString info = QString::fromLocal8Bit(
        runTool(QStringLiteral("xwininfo"), { QStringLiteral("-id"), window }));
    const auto value = [&info](const char *label) {
        const QRegularExpressionMatch match
            = QRegularExpression(QLatin1String(label) + QStringLiteral(":\\s*(-?\\d+)"))
                  .match(info);
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    };
    return QRect(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"),
        value("Height"));
}

bool Program::isViewable() const
{
    return runTool(QStringLiteral("xwininfo"), { QStringLiteral("-id"), window })
        .contains("Map State: IsViewable");
}

QList<int> Program::frameExtents() const
{
    const QString reply = QString::fromLocal8Bit(runTool(QStringLiteral("xprop"),
        { QStringLiteral("-id"), window, QStringLiteral("_NET_FRAME_EXTENTS") }));
    QList<int> extents;
    const QRegularExpression number(QStringLiteral("\\b(\\d+)\\b"));
    auto it = number.globalMatch(reply.section(QLatin1Char('='), 1));
    while (it.hasNext()) {
        extents << it.next().captured(1).toInt();
    }
    return extents;
}

QImage Program::grab(const QRect &area) const
{
    const QRect g = geometry();
    const QRect onScreen = area.isNull() ? g : area.translated(g.topLeft());
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, onScreen.x(), onScreen.y(), onScreen.width(), onScreen.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QImage Program::stillGrab(const QRect &area) const
{
    QImage previous = grab(area);
    QDeadlineTimer deadline(stepTimeoutMs);
    while (!deadline.hasExpired()) {
        QTest::qWait(stillnessIntervalMs);
        QImage current = grab(area);
        if (current == previous) {
            return current;
        }
        previous = current;
    }
    return {};
}

QImage Program::changedGrab(const QRect &area, const QImage &before) const
{
    if (!QTest::qWaitFor([&] { return grab(area) != before; }, stepTimeoutMs)) {
        return {};
    }
    return stillGrab(area);
}

bool Program::clickUpgradeOnTheOffer()
{
    const QRect window(QPoint(0, 0), geometry().size());
    const QImage before = grab(window);
    if (!QTest::qWaitFor([&] { return changedShare(before, grab(window)) > 0.5; }, stepTimeoutMs)) {
        return false;
    }
    stillGrab(window);
    return click(QPoint(window.width() / 2 - 70, window.height() / 2 + 32));
}

bool Program::click(QPoint at)
{
    const bool clicked = xdotool({ QStringLiteral("mousemove"), QStringLiteral("--sync"),
        QStringLiteral("--window"), window, QString::number(at.x()), QString::number(at.y()),
        QStringLiteral("click"), QStringLiteral("1") });
    // Out of the window again, so that no hover colour gets into the pictures.
    return clicked
        && xdotool({ QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("0"),
            QStringLiteral("0") });
}

bool Program::type(const QString &text)
{
    return xdotool(
        { QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text });
}

bool Program::key(const QString &name)
{
    return xdotool({ QStringLiteral("key"), name });
}

int Program::close()
{
    const auto pressClose = [this] {
        return activate() && key(QStringLiteral("alt+F4"));
    };
    if (!pressClose()) {
        return -1;
    }
    // Under the sanitizers, the first Alt+F4 after a second start brought the window forward
    // has been seen to go nowhere: the window active and focused, the program idle, no close
    // request reaching it; a second press closed it. Press again, as a user would, when the
    // program has not ended by then and its window is still on the screen; a press that lands on
    // a program already closing does no harm, as closing twice is closing once.
    if (!child.waitForFinished(closeStartMs) && isViewable() && !pressClose()) {
        return -1;
    }
    // waitForFinished() is false for a program that has already ended.
    if ((child.state() != QProcess::NotRunning && !child.waitForFinished(stepTimeoutMs))
        || child.exitStatus() != QProcess::NormalExit) {
        return -1;
    }
    return child.exitCode();
}
