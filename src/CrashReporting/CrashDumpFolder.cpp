#include "CrashDumpFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtDebug>

#include <algorithm>

namespace CrashReporting {

namespace {

// Holds the name of the last dump that the user was told about.
const char announcedFileName[] = "announced";

// Newest first. The name breaks a tie of times: of the dumps of one second, a higher number
// ("-2", "-10") came later, and makes a longer name.
QFileInfoList dumpsIn(const QString &path)
{
    QFileInfoList dumps = QDir(path).entryInfoList(
        { QStringLiteral("*.dmp") }, QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
    std::sort(dumps.begin(), dumps.end(), [](const QFileInfo &a, const QFileInfo &b) {
        const QDateTime aTime = a.lastModified();
        const QDateTime bTime = b.lastModified();
        if (aTime != bTime) {
            return aTime > bTime;
        }
        const QString aName = a.fileName();
        const QString bName = b.fileName();
        return aName.size() != bName.size() ? aName.size() > bName.size() : aName > bName;
    });
    return dumps;
}

} // namespace

CrashDumpFolder::CrashDumpFolder(const QString &path)
    : path(path)
{ }

void CrashDumpFolder::removeOldDumps()
{
    const QFileInfoList dumps = dumpsIn(path);
    for (int i = maxDumps - 1; i < dumps.size(); ++i) {
        if (!QFile::remove(dumps.at(i).absoluteFilePath())) {
            qWarning() << "Could not delete old crash dump" << dumps.at(i).absoluteFilePath();
        }
    }
}

QString CrashDumpFolder::takeUnannouncedDump()
{
    const QFileInfoList dumps = dumpsIn(path);
    if (dumps.isEmpty()) {
        return QString();
    }
    const QString announcedPath = QDir(path).filePath(QLatin1String(announcedFileName));
    QFile announced(announcedPath);
    const QByteArray newest = QFile::encodeName(dumps.constFirst().fileName());
    if (announced.open(QIODevice::ReadOnly) && announced.readAll().trimmed() == newest) {
        return QString();
    }
    announced.close();
    QSaveFile record(announcedPath);
    if (!record.open(QIODevice::WriteOnly)
        || !record.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || record.write(newest + '\n') < 0 || !record.commit()) {
        // Told again at the next start rather than never.
        qWarning() << "Could not record the announced crash dump in" << announcedPath;
    }
    return dumps.constFirst().absoluteFilePath();
}

} // namespace CrashReporting
