/*
 * Keeps one entry per failing path with its last reason, fed by reportSaved and reportFailed from
 * any thread. Calls from another thread are queued, so the map only changes on the object's own
 * thread. A new failure or a changed reason emits changed, and saveFailed fires only for a new
 * failure; a success clears the path and the folders above it.
 */
#include "SaveStatus.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

namespace Common {

void SaveStatus::reportSaved(const QString &path)
{
    if (QThread::currentThread() != thread()) {
        // The lambda captures path by value, so the queued call keeps its own copy after the
        // caller returns.
        QMetaObject::invokeMethod(
            this, [this, path] { onSaved(path); }, Qt::QueuedConnection);
        return;
    }
    onSaved(path);
}

void SaveStatus::reportFailed(const QString &path, const QString &reason)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, path, reason] { onFailed(path, reason); }, Qt::QueuedConnection);
        return;
    }
    onFailed(path, reason);
}

void SaveStatus::onSaved(const QString &path)
{
    bool removed = failures.remove(path) > 0;
    // A file saved in a folder shows that the folder is there again.
    for (auto it = failures.begin(); it != failures.end();) {
        // The added '/' matches whole folder names only: a failure for /d/sta is not cleared by a
        // save to /d/states/x.json.
        if (path.startsWith(it.key() + QLatin1Char('/'))) {
            it = failures.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    if (removed) {
        emit changed();
    }
}

void SaveStatus::onFailed(const QString &path, const QString &reason)
{
    const bool isNew = !failures.contains(path);
    // The same path failing again for the same reason changes nothing, so no signal is sent.
    if (!isNew && failures.value(path) == reason) {
        return;
    }
    failures.insert(path, reason);
    emit changed();
    if (isNew) {
        emit saveFailed(path, reason);
    }
}

QString SaveStatus::getMessage() const
{
    QStringList lines;
    // QMap iterates in key order, so the message lists failures sorted by path.
    for (auto it = failures.cbegin(); it != failures.cend(); ++it) {
        const QFileInfo info(it.key());
        lines.append(tr("%1 could not be saved in %2: %3")
                         .arg(info.fileName(), QDir::toNativeSeparators(info.path()), it.value()));
    }
    return lines.join(QLatin1Char('\n'));
}

QString SaveStatus::notificationTitle(const QString &path)
{
    return tr("Could not save %1").arg(QFileInfo(path).fileName());
}

QString SaveStatus::notificationText(const QString &path, const QString &reason)
{
    return tr("%1: %2. Tamarune tries again at the next change.")
        .arg(QDir::toNativeSeparators(path), reason);
}

} // namespace Common
