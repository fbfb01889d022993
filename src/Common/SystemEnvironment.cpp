#include "SystemEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QtDebug>

namespace Common {

namespace {
bool hasFlag(const QStringList &arguments, const QString &flag)
{
    return arguments.contains(flag, Qt::CaseInsensitive);
}
} // namespace

SystemEnvironment::SystemEnvironment(const QStringList &arguments)
    : configsRoot(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
    , inMemoryOnly(hasFlag(arguments, QStringLiteral("--in-memory")))
{
    if (hasFlag(arguments, QStringLiteral("--portable")) || configsRoot.isEmpty()) {
        configsRoot
            = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/settings"));
    }

    qInfo() << "Configs root is" << configsRoot;
    qInfo() << "Extra files search locations:"
            << QStandardPaths::standardLocations(QStandardPaths::AppDataLocation);
    qInfo() << "In-memory experiment:" << inMemoryOnly;
}

QString SystemEnvironment::path(const QStringList &segments)
{
    return QDir::cleanPath(configsRoot + QLatin1Char('/') + segments.join(QLatin1Char('/')));
}

bool SystemEnvironment::ensureDirExists(const QStringList &segments)
{
    const QString dirPath = path(segments);
    if (QDir(dirPath).exists()) {
        return true;
    }
    qInfo() << "Creating" << dirPath;
    return QDir().mkpath(dirPath);
}

void SystemEnvironment::ensureDefaultDirectories()
{
    ensureDirExists({ QStringLiteral("states") });
    ensureDirExists({ QStringLiteral("logs") });
    ensureDirExists({ QStringLiteral("crashes") });
}

} // namespace Common
