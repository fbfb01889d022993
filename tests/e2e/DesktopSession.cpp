#include "DesktopSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtTest>

namespace {

bool makeFolders(const QTemporaryDir &folders)
{
    if (!folders.isValid()) {
        return false;
    }
    for (const char *folder : { "home", "data", "runtime" }) {
        if (!QDir().mkpath(folders.filePath(QLatin1String(folder)))) {
            return false;
        }
    }
    // Qt insists on a runtime folder that only its owner may enter.
    return QFile::setPermissions(folders.filePath(QStringLiteral("runtime")),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

QByteArray runTool(const QString &program, const QStringList &arguments, bool *ok, int timeoutMs)
{
    QProcess process;
    process.start(program, arguments);
    const bool finished = process.waitForFinished(timeoutMs);
    if (ok != nullptr) {
        *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
    return process.readAllStandardOutput();
}

bool xdotool(const QStringList &arguments)
{
    bool ok = false;
    runTool(QStringLiteral("xdotool"), arguments, &ok);
    return ok;
}

DesktopSession::~DesktopSession()
{
    stopProcess(windowManager);
}

bool DesktopSession::start()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        return fail(QStringLiteral("needs an X server (run under xvfb-run)"));
    }
    for (const char *tool : { "openbox", "xdotool", "xwininfo", "xprop" }) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
            return fail(QLatin1String(tool));
        }
    }
    if (!sessionBus.isRunning()) {
        return fail(sessionBus.errorString());
    }
    // Closing a window the way a user does, and its frame, need a window manager; a home of its
    // own keeps the tester's openbox configuration out.
    if (!makeFolders(windowManagerFolders)) {
        return fail(QStringLiteral("no folders for the window manager"));
    }
    windowManager.setProcessEnvironment(environmentIn(windowManagerFolders));
    windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    windowManager.start(QStringLiteral("openbox"), { QStringLiteral("--sm-disable") });
    if (!windowManager.waitForStarted(toolTimeoutMs)) {
        return fail(QStringLiteral("openbox did not start"));
    }
    // Managed once it announces itself on the root window.
    const bool managed = QTest::qWaitFor(
        [] {
            return runTool(QStringLiteral("xprop"),
                { QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK") })
                .contains("window id");
        },
        stepTimeoutMs);
    return managed || fail(QStringLiteral("openbox did not take over the screen"));
}

bool DesktopSession::newUser()
{
    userFolders = std::make_unique<QTemporaryDir>();
    // A new name each time: a program left over from a failed test cannot refuse the next start.
    user
        = QStringLiteral("tamarune-e2e-%1-%2").arg(QCoreApplication::applicationPid()).arg(++users);
    return makeFolders(*userFolders) || fail(QStringLiteral("no folders for a user"));
}

QProcessEnvironment DesktopSession::environment() const
{
    Q_ASSERT(userFolders);
    QProcessEnvironment environment = environmentIn(*userFolders);
    environment.insert(QStringLiteral("USER"), user);
    environment.remove(QStringLiteral("USERNAME"));
    return environment;
}

QString DesktopSession::dataFile(const QString &name) const
{
    Q_ASSERT(userFolders);
    return userFolders->filePath(QStringLiteral("data/Tamarune/") + name);
}

bool DesktopSession::fail(const QString &reason)
{
    error = reason;
    return false;
}

QProcessEnvironment DesktopSession::environmentIn(const QTemporaryDir &folders) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), folders.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folders.filePath(QStringLiteral("data")));
    environment.insert(
        QStringLiteral("XDG_RUNTIME_DIR"), folders.filePath(QStringLiteral("runtime")));
    // A platform set by the caller, such as offscreen, would keep the window off the X server.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBus.address());
    return environment;
}
