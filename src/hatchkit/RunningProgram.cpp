/*
 * Lists this user's processes running the executable fixed at construction: each numeric /proc
 * entry owned by the user has its exe link read and compared with that path, also in its "
 * (deleted)" form.
 */
#include "RunningProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace Hatchkit {

RunningProgram::RunningProgram(const QString &executablePath)
{
    const QFileInfo info(executablePath);
    // The exe link holds the resolved path, so an existing file is canonicalised to compare equal;
    // a missing one is only made absolute.
    this->executablePath = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
}

QList<qint64> RunningProgram::processes() const
{
    QList<qint64> found;
    const uid_t user = ::getuid();
    // An executable replaced or removed while it runs shows as "<path> (deleted)".
    const QString deleted = executablePath + QStringLiteral(" (deleted)");
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid) {
            continue;
        }
        const QByteArray procPath = "/proc/" + entry.toLatin1();
        struct stat status
        {
        };
        if (::stat(procPath.constData(), &status) != 0 || status.st_uid != user) {
            continue;
        }
        char target[4096];
        const ssize_t length
            = ::readlink(QByteArray(procPath + "/exe").constData(), target, sizeof target);
        // readlink adds no terminating zero, so its returned length bounds the text; a process
        // that ended meanwhile fails here and is passed over.
        if (length <= 0) {
            continue;
        }
        const QString exe = QFile::decodeName(QByteArray(target, static_cast<int>(length)));
        if (exe == executablePath || exe == deleted) {
            found << pid;
        }
    }
    return found;
}

} // namespace Hatchkit
