#include "InstallJournal.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace Update {

namespace {
const QString stateKey = QStringLiteral("state");
const QString installPathKey = QStringLiteral("installPath");
const QString packageKey = QStringLiteral("package");
const QString timeKey = QStringLiteral("time");
const QString backupsKey = QStringLiteral("backups");
} // namespace

bool InstallJournal::isBackupPath(const QString &relativePath)
{
    if (relativePath.isEmpty() || QDir::isAbsolutePath(relativePath)
        || !relativePath.endsWith(QStringLiteral(".bak"))) {
        return false;
    }
    const QStringList segments = relativePath.split(QLatin1Char('/'));
    for (const QString &segment : segments) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")) {
            return false;
        }
    }
    return true;
}

bool InstallJournal::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    QJsonParseError parseError {};
    const QJsonObject journal = QJsonDocument::fromJson(file.readAll(), &parseError).object();
    state = journal.value(stateKey).toString();
    installPath = journal.value(installPathKey).toString();
    package = journal.value(packageKey).toString();
    time = QDateTime::fromString(journal.value(timeKey).toString(), Qt::ISODateWithMs);
    backups.clear();
    // Entries that are no text stay, as empty paths, so that the reader sees them refused.
    const QJsonArray listed = journal.value(backupsKey).toArray();
    for (const QJsonValue &value : listed) {
        backups << value.toString();
    }
    return true;
}

bool InstallJournal::write(const QString &path) const
{
    const QJsonObject journal {
        { stateKey, state },
        { installPathKey, installPath },
        { packageKey, package },
        { timeKey, time.toUTC().toString(Qt::ISODateWithMs) },
        { backupsKey, QJsonArray::fromStringList(backups) },
    };
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(journal).toJson()) >= 0
        && file.commit();
}

} // namespace Update
