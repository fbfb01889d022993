#pragma once

#include "Common/SystemEnvironment.h"

#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <memory>

// The real SystemEnvironment, rooted in a fresh temporary folder: XDG_DATA_HOME points there,
// so the program's data folder is <temp>/Tamarune and nothing touches the user's files.
class TestEnvironment
{
public:
    explicit TestEnvironment(const QStringList &extraArguments = {});

    Common::SystemEnvironment &environment() { return *systemEnvironment; }
    QString root() const { return systemEnvironment->getConfigsRoot(); }
    QString filePath(const QString &relativePath) const;

    QByteArray readFile(const QString &relativePath) const;
    bool writeFile(const QString &relativePath, const QByteArray &content) const;

private:
    QTemporaryDir dataHome;
    std::unique_ptr<Common::SystemEnvironment> systemEnvironment;
};

// Sets the identity that the program sets in main, so standard paths resolve the same way.
void setTamaruneIdentity();

// The environment of a child program that runs as its own user: a home, data folder and runtime
// folder of its own, and no display (the window is drawn in software, offscreen has no OpenGL).
QProcessEnvironment childEnvironment(
    const QString &user, const QString &home, const QString &dataHome, const QString &runtimeDir);
