/*
 * Decides where the program keeps its data and creates its folders readable by the owner only. The
 * constructor reads --in-memory and --portable and picks the root: the standard writable app-data
 * location, or a settings folder beside the executable when --portable is given or no location
 * exists. path() joins segments under that root. The folder-creating methods go through
 * makePrivatePath and report failures to the save status owned here.
 */
#include "SystemEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtDebug>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace Common {

namespace {
bool hasFlag(const QStringList &arguments, const QString &flag)
{
    // The match ignores letter case but must cover the whole argument, so --Portable counts and
    // --portable=1 does not.
    return arguments.contains(flag, Qt::CaseInsensitive);
}

// Like QDir::mkpath, but every folder it creates is the user's alone: a task history is nobody
// else's business. Folders that exist keep their mode.
bool makePrivatePath(const QString &dirPath, QString *reason)
{
    // The path is made absolute and cleaned so that the recursion ends: for /a/b it creates /a
    // first, and at / the parent equals the path.
    const QString clean = QDir::cleanPath(QDir(dirPath).absolutePath());
    if (QFileInfo(clean).isDir()) {
        return true;
    }
    const QString parent = QFileInfo(clean).path();
    if (parent != clean && !makePrivatePath(parent, reason)) {
        return false;
    }
    // EEXIST is accepted because the folder may appear between the check and mkdir; the isDir
    // check below still refuses a plain file of that name.
    if (::mkdir(QFile::encodeName(clean).constData(), S_IRWXU) != 0 && errno != EEXIST) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (!QFileInfo(clean).isDir()) {
        *reason = QString::fromLocal8Bit(std::strerror(ENOTDIR));
        return false;
    }
    return true;
}
} // namespace

SystemEnvironment::SystemEnvironment(const QStringList &arguments)
    : configsRoot(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
    , inMemoryOnly(hasFlag(arguments, QStringLiteral("--in-memory")))
    , portable(hasFlag(arguments, QStringLiteral("--portable")))
{
    if (portable || configsRoot.isEmpty()) {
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
    // Example: with root /r, segments {"states", "x.json"} give /r/states/x.json, and cleanPath
    // folds doubled slashes and "..".
    return QDir::cleanPath(configsRoot + QLatin1Char('/') + segments.join(QLatin1Char('/')));
}

bool SystemEnvironment::ensureDirExists(const QStringList &segments)
{
    const QString dirPath = path(segments);
    if (QDir(dirPath).exists()) {
        return true;
    }
    qInfo() << "Creating" << dirPath;
    QString reason;
    if (!makePrivatePath(dirPath, &reason)) {
        qWarning() << "Creating folder" << dirPath << "failed:" << reason;
        // The folder path becomes a save-status entry, which a later successful save of a file
        // inside it clears.
        saveStatus.reportFailed(dirPath, reason);
        return false;
    }
    return true;
}

bool SystemEnvironment::ensureDefaultDirectories()
{
    // The data folder of an earlier version may still be open to everybody.
    const QFileInfo root(configsRoot);
    // Only a real folder owned by this user is tightened; a symbolic link or another user's folder
    // is left alone.
    if (root.isDir() && !root.isSymLink() && root.ownerId() == ::geteuid()
        && (root.permissions()
            & (QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup))) {
        qInfo() << "Restricting access to" << configsRoot;
        ::chmod(QFile::encodeName(configsRoot).constData(), S_IRWXU);
    }
    bool created = true;
    for (const QString &folder :
        { QStringLiteral("states"), QStringLiteral("logs"), QStringLiteral("crashes") }) {
        // ensureDirExists is evaluated before the &&, so every folder is still tried after an
        // earlier one fails.
        created = ensureDirExists({ folder }) && created;
    }
    return created;
}

} // namespace Common
