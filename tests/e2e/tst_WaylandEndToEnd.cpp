// The real program on Wayland compositors of the test's own, both headless: weston, which offers
// no xdg-activation, and mutter, which does. No X server is in reach, and no session type is set,
// as on a Wayland desktop without Xwayland.

#include "DesktopSession.h"
#include "LogFile.h"
#include "PrivateSessionBus.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// A headless compositor listening on a socket in the test's runtime folder, its messages kept in
// a file.
class Compositor
{
public:
    ~Compositor() { stopProcess(process); }

    bool start(const QString &program, const QStringList &arguments,
        const QProcessEnvironment &environment, const QString &socket)
    {
        if (QStandardPaths::findExecutable(program).isEmpty()) {
            return false;
        }
        messagesPath = environment.value(QStringLiteral("XDG_RUNTIME_DIR")) + QLatin1Char('/')
            + program + QStringLiteral(".messages");
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setStandardOutputFile(messagesPath);
        process.start(program, arguments);
        const QString socketPath
            = environment.value(QStringLiteral("XDG_RUNTIME_DIR")) + QLatin1Char('/') + socket;
        return QTest::qWaitFor([&] { return QFile::exists(socketPath); }, stepTimeoutMs);
    }

    QByteArray messages() const
    {
        QFile file(messagesPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QProcess process;
    QString messagesPath;
};

// Plays a panel's tray host: Qt shows its tray icon as a StatusNotifierItem only when a watcher
// with a host is on the bus, and otherwise falls back to X11's tray, which Wayland lacks.
class StatusNotifierWatcher : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return registered; }
    // The bus name of the first item registered.
    QString itemService() const { return registered.value(0).section(QLatin1Char('/'), 0, 0); }

public slots:
    Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString &service)
    {
        // Either a bus name or an object path of the caller's.
        registered << (service.startsWith(QLatin1Char('/')) ? message().service() + service
                                                            : service);
    }
    Q_SCRIPTABLE void RegisterStatusNotifierHost(const QString &service) { Q_UNUSED(service) }

private:
    QStringList registered;
};

} // namespace

class TestWaylandEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        folders = std::make_unique<QTemporaryDir>();
        QVERIFY(folders->isValid());
        QVERIFY(QDir(folders->path()).mkpath(QStringLiteral("runtime")));
        QVERIFY(QFile::setPermissions(folders->filePath(QStringLiteral("runtime")),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        bus = std::make_unique<PrivateSessionBus>();
        QVERIFY2(bus->isRunning(), qPrintable(bus->errorString()));
    }

    void cleanup()
    {
        for (QProcess *process : { &second, &first }) {
            stopProcess(*process);
        }
        compositor.reset();
        bus.reset();
        folders.reset();
    }

    void noDisplayGivesOneLineAndFails()
    {
        QProcessEnvironment environment = programEnvironment();
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        first.setProcessEnvironment(environment);
        first.start(QStringLiteral(TAMARUNE_BINARY), QStringList());
        QVERIFY(first.waitForFinished(stepTimeoutMs));

        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 1);
        QCOMPARE(first.readAllStandardError(),
            QByteArray("tamarune: no display: neither DISPLAY nor WAYLAND_DISPLAY is set\n"));
        QCOMPARE(first.readAllStandardOutput(), QByteArray());
    }

    // A display that is named but gone (a compositor that ended) fails inside Qt before the
    // log file exists: the terminal is the one place left to say why.
    void startThatFailsBeforeItsLogSaysWhy()
    {
        first.setProcessEnvironment(programEnvironment());
        first.start(QStringLiteral(TAMARUNE_BINARY), QStringList());
        QVERIFY(first.waitForFinished(stepTimeoutMs));

        QVERIFY(first.exitStatus() == QProcess::CrashExit || first.exitCode() != 0);
        const QByteArray said = first.readAllStandardError();
        QVERIFY2(said.contains("Failed to create wl_display"), said.constData());
        QVERIFY2(said.contains("no Qt platform plugin could be initialized"), said.constData());
    }

    // Weston lets no program bring itself forward: a second start changes nothing on the
    // screen, and must not cost a warning either.
    void waylandDisplayAloneStartsTheProgram()
    {
        QVERIFY2(startCompositor(QStringLiteral("weston"),
                     { QStringLiteral("--backend=headless-backend.so"),
                         QStringLiteral("--socket=") + socket }),
            "weston did not start");
        QVERIFY(startFirst());
        QVERIFY(logHas(QStringLiteral("The compositor offers xdg-activation: false")));

        QVERIFY(startSecond());
        QTRY_VERIFY_WITH_TIMEOUT(logHas(QStringLiteral("Asked to come forward")), stepTimeoutMs);

        QVERIFY(!logHas(QStringLiteral("does not support")));
        QCOMPARE(first.state(), QProcess::Running);
        // Read before the exit, when a sanitizer may add its summary.
        QCOMPARE(first.readAllStandardError(), QByteArray());
        first.terminate();
        QVERIFY(first.waitForFinished(stepTimeoutMs));
        QCOMPARE(first.exitCode(), 0);
    }

    // The tray on Wayland is a StatusNotifierItem; a click on it asks for the window as a second
    // start does, which weston leaves where it is.
    void trayIsAStatusNotifierItem()
    {
        StatusNotifierWatcher watcher;
        QDBusConnection host = bus->connect(QStringLiteral("tray-host"));
        QVERIFY(host.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
            QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportAllProperties));
        QVERIFY(host.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
        QVERIFY2(startCompositor(QStringLiteral("weston"),
                     { QStringLiteral("--backend=headless-backend.so"),
                         QStringLiteral("--socket=") + socket }),
            "weston did not start");
        QVERIFY(startFirst());
        QTRY_VERIFY_WITH_TIMEOUT(!watcher.items().isEmpty(), stepTimeoutMs);

        QDBusMessage status = QDBusMessage::createMethodCall(watcher.itemService(),
            QStringLiteral("/StatusNotifierItem"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        status << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("Status");
        const QDBusMessage reply = host.call(status, QDBus::Block, stepTimeoutMs);
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QCOMPARE(reply.arguments().value(0).value<QDBusVariant>().variant().toString(),
            QStringLiteral("Active"));

        QDBusMessage click = QDBusMessage::createMethodCall(watcher.itemService(),
            QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.kde.StatusNotifierItem"),
            QStringLiteral("Activate"));
        click << 0 << 0;
        host.call(click, QDBus::Block, stepTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(
            logHas(QStringLiteral("Without xdg-activation the window cannot come forward")),
            stepTimeoutMs);
        QVERIFY(!logHas(QStringLiteral("systemTrayWindowChanged")));
        QCOMPARE(first.state(), QProcess::Running);
    }

    // A second start while another window covers ours: with no proof of the user's click the
    // compositor marks the window instead of raising it.
    void coveredWindowAsksForAttentionUnderMutter()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("mutter")).isEmpty()) {
            QSKIP("mutter is not installed");
        }
        QVERIFY2(startCompositor(QStringLiteral("mutter"),
                     { QStringLiteral("--headless"), QStringLiteral("--wayland"),
                         QStringLiteral("--no-x11"), QStringLiteral("--wayland-display=") + socket,
                         QStringLiteral("--virtual-monitor"), QStringLiteral("800x600") }),
            "mutter did not start");
        QVERIFY(startFirst());
        QVERIFY(logHas(QStringLiteral("The compositor offers xdg-activation: true")));
        // Mutter numbers windows as they map: ours is W0 once it has the focus.
        QTRY_VERIFY_WITH_TIMEOUT(
            compositor->messages().contains("input focus to window W0"), stepTimeoutMs);

        QProcess cover;
        cover.setProcessEnvironment(programEnvironment());
        cover.start(QStringLiteral("weston-fullscreen"), QStringList());
        QTRY_VERIFY_WITH_TIMEOUT(
            compositor->messages().contains("input focus to window W1"), stepTimeoutMs);

        QVERIFY(startSecond());
        QTRY_VERIFY_WITH_TIMEOUT(
            compositor->messages().contains("Marking W0 as needing attention"), stepTimeoutMs);
        QVERIFY(!logHas(QStringLiteral("does not support")));

        // A launcher's token travels with the second start to the running window. Mutter knows
        // only the tokens it gave out itself, so this one can only be seen to arrive.
        QVERIFY(startSecond(QStringLiteral("launcher-token")));
        QTRY_VERIFY_WITH_TIMEOUT(
            logHas(QStringLiteral("Activating the window with the token handed over")),
            stepTimeoutMs);
        stopProcess(cover);
    }

private:
    bool startCompositor(const QString &program, const QStringList &arguments)
    {
        compositor = std::make_unique<Compositor>();
        QProcessEnvironment environment = programEnvironment();
        // Mutter tells what it decides about windows only when asked.
        environment.insert(QStringLiteral("MUTTER_VERBOSE"), QStringLiteral("1"));
        environment.insert(QStringLiteral("MUTTER_DEBUG"), QStringLiteral("window-ops,focus"));
        return compositor->start(program, arguments, environment, socket);
    }

    QProcessEnvironment programEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : { "DISPLAY", "XAUTHORITY", "XDG_SESSION_TYPE",
                 "XDG_CURRENT_DESKTOP", "QT_QPA_PLATFORM", "XDG_ACTIVATION_TOKEN" }) {
            environment.remove(QLatin1String(name));
        }
        environment.insert(QStringLiteral("HOME"), folders->filePath(QStringLiteral("home")));
        environment.insert(
            QStringLiteral("XDG_DATA_HOME"), folders->filePath(QStringLiteral("data")));
        environment.insert(
            QStringLiteral("XDG_CONFIG_HOME"), folders->filePath(QStringLiteral("config")));
        environment.insert(
            QStringLiteral("XDG_RUNTIME_DIR"), folders->filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus->address());
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);
        return environment;
    }

    bool startFirst()
    {
        first.setProcessEnvironment(programEnvironment());
        first.start(QStringLiteral(TAMARUNE_BINARY), QStringList());
        return QTest::qWaitFor(
            [this] { return logHas(QStringLiteral("Loaded main view")); }, stepTimeoutMs);
    }

    bool startSecond(const QString &activationToken = QString())
    {
        QProcessEnvironment environment = programEnvironment();
        if (!activationToken.isEmpty()) {
            environment.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), activationToken);
        }
        second.setProcessEnvironment(environment);
        second.start(QStringLiteral(TAMARUNE_BINARY), QStringList());
        return second.waitForFinished(stepTimeoutMs) && second.exitCode() == 255
            && second.readAllStandardError().startsWith("Tamarune is already running\n");
    }

    bool logHas(const QString &text) const
    {
        const QStringList logs
            = LogFile::filesIn(folders->filePath(QStringLiteral("data/Tamarune/logs")));
        return !logs.isEmpty() && !LogFile::decodedLines(logs.constLast()).filter(text).isEmpty();
    }

    const QString socket = QStringLiteral("tamarune-test");
    std::unique_ptr<QTemporaryDir> folders;
    std::unique_ptr<PrivateSessionBus> bus;
    std::unique_ptr<Compositor> compositor;
    QProcess first;
    QProcess second;
};

QTEST_GUILESS_MAIN(TestWaylandEndToEnd)
#include "tst_WaylandEndToEnd.moc"
