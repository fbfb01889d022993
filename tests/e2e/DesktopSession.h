#pragma once

#include "ChildProcess.h"
#include "PrivateSessionBus.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

constexpr int toolTimeoutMs = 10000;
constexpr int stepTimeoutMs = 15000;

// The standard output of a command-line tool; ok tells whether it ran and succeeded within
// timeoutMs.
QByteArray runTool(const QString &program, const QStringList &arguments, bool *ok = nullptr,
    int timeoutMs = toolTimeoutMs);
bool xdotool(const QStringList &arguments);

// A desktop for the program to run on, as a user would have it: the X server the test runs on
// with openbox managing it, a session bus of its own, and a made-up user whose home and data
// folders are fresh. Nothing reaches the real user's session, files or running Tamarune.
class DesktopSession
{
public:
    DesktopSession() = default;
    ~DesktopSession();

    DesktopSession(const DesktopSession &) = delete;
    DesktopSession &operator=(const DesktopSession &) = delete;

    // Checks for the display and the tools, then waits until openbox manages the screen.
    bool start();
    QString errorString() const { return error; }

    // Makes the next starts those of another user, with empty folders.
    bool newUser();
    QProcessEnvironment environment() const;
    // A file in the program's data folder.
    QString dataFile(const QString &name) const;

    PrivateSessionBus &bus() { return sessionBus; }

private:
    bool fail(const QString &reason);
    QProcessEnvironment environmentIn(const QTemporaryDir &folders) const;

    PrivateSessionBus sessionBus;
    QTemporaryDir windowManagerFolders;
    QProcess windowManager;
    std::unique_ptr<QTemporaryDir> userFolders;
    QString user;
    int users = 0;
    QString error;
};
