/*
 * Gives each test a data folder of its own and builds the environment for child processes. The
 * constructor points XDG_DATA_HOME at a fresh temporary folder before creating the
 * SystemEnvironment, so the folders it resolves fall inside that folder. The file helpers resolve
 * relative paths against the environment's config root.
 */
#include "TestEnvironment.h"

#include "FileContent.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

void setTamaruneIdentity()
{
    // The same identity main sets; the application name is part of the paths that standard
    // locations resolve to.
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setApplicationName(QStringLiteral("Tamarune"));
}

TestEnvironment::TestEnvironment(const QStringList &extraArguments)
{
    setTamaruneIdentity();
    // Must come before the SystemEnvironment is built. It sets the variable for the whole process,
    // not just this object.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    systemEnvironment = std::make_unique<Common::SystemEnvironment>(
        QStringList { QCoreApplication::applicationFilePath() } + extraArguments);
    systemEnvironment->ensureDefaultDirectories();
}

QString TestEnvironment::filePath(const QString &relativePath) const
{
    return QDir(root()).filePath(relativePath);
}

QByteArray TestEnvironment::readFile(const QString &relativePath) const
{
    return FileContent::read(filePath(relativePath));
}

bool TestEnvironment::writeFile(const QString &relativePath, const QByteArray &content) const
{
    return FileContent::write(filePath(relativePath), content);
}

QProcessEnvironment childEnvironment(
    const QString &user, const QString &home, const QString &dataHome, const QString &runtimeDir)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("USER"), user);
    // USER is replaced and USERNAME dropped, so no inherited name contradicts the child's user.
    environment.remove(QStringLiteral("USERNAME"));
    // Only the home folder is created here; the data and runtime folders are passed as paths only.
    QDir().mkpath(home);
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    return environment;
}
