/*
 * Manages the updates folder: it checks a downloaded package against the manifest, moves it and
 * its signature into place by rename, and clears out old packages and the installer's recorded
 * backups. keep flushes the temporary download and runs isVerified, which checks checksum,
 * signature, an installer-accepted listing and then the packed version. It then writes the
 * signature and renames both files. The isCancelled callback goes into each hashing and verifying
 * step, so a cancel looks like a plain failure; code asks isCancelled again to tell the two apart.
 */
#include "UpdatesFolder.h"

#include "UpdateManifest.h"

#include "Update/InstallJournal.h"
#include "Update/ReleaseFile.h"
#include "Update/UpdatePackage.h"
#include "Update/UpdateSignature.h"

#include "Common/IClock.h"
#include "Common/Version.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QtDebug>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <unistd.h>

namespace Services {

using Update::InstallJournal;
using Update::ReleaseFile;
using Update::UpdatePackage;
using Update::UpdatePackageEntry;
using Update::UpdateSignature;

namespace {

const QString packageSuffix = QStringLiteral(".tar.gz");

// A missing file is skipped quietly, and a failed removal is only logged, so callers carry on
// either way.
void removeFile(const QString &path)
{
    if (!QFile::exists(path)) {
        return;
    }
    qDebug() << "Removing file " << path;
    bool removed = false;
    try {
        removed = QFile::remove(path);
    } catch (const std::exception &) {
        qWarning() << "Exception while removing a file" << path;
    }
    if (!removed) {
        qWarning() << "Failed to delete file " << path;
    }
}

// On POSIX, std::rename replaces an existing target in one step, so a reader sees either the old
// file or the new one, never a partial one.
bool renameOver(const QString &from, const QString &to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        qWarning() << "Failed to move the file" << from << "->" << to << std::strerror(errno);
        return false;
    }
    return true;
}

// Qt's flush only hands its buffer to the kernel; fsync puts the data on disk before a rename
// publishes the file, so a crash cannot leave a final name over incomplete content.
bool flushToDisk(QFile &file)
{
    return file.flush() && ::fsync(file.handle()) == 0;
}

} // namespace

UpdatesFolder::UpdatesFolder(const QString &path, const QByteArray &publicKey,
    Common::IClock &clock, std::function<bool()> isCancelled)
    : folder(path)
    , publicKey(publicKey)
    , clock(clock)
    , isCancelled(std::move(isCancelled))
{ }

// For the prefix "signature" this gives <folder>/signature-XXXXXX.part. QTemporaryFile fills in
// the X's, and removeOldPackages also matches the .part suffix.
QString UpdatesFolder::partFileTemplate(const QString &prefix) const
{
    return folder + QLatin1Char('/') + prefix + QStringLiteral("-XXXXXX.part");
}

bool UpdatesFolder::isVerified(const QString &packagePath, const UpdateManifest &manifest) const
{
    const QString checksum = UpdatePackage::fileSha1(packagePath, isCancelled);
    // An empty checksum while cancelled means hashing was cut short: nothing is logged, unlike a
    // real mismatch.
    if (checksum.isEmpty() && isCancelled()) {
        return false;
    }
    if (checksum.isEmpty() || checksum != manifest.checksum) {
        qInfo() << "Checksum does not match:"
                << "expected" << manifest.checksum << "actual" << checksum;
        return false;
    }
    qInfo() << "Update checksum confirmed";
    if (!UpdateSignature::verifyFile(packagePath, manifest.signature, publicKey, isCancelled)) {
        if (!isCancelled()) {
            qWarning() << "The update's signature does not verify";
        }
        return false;
    }
    // The installer would refuse it after the program has closed: better not offer it at all.
    QFile file(packagePath);
    const qint64 size = file.size();
    // An empty file, one above the installer's size limit, or one that fails to open leaves mapped
    // null and fails the check.
    uchar *mapped = file.open(QIODevice::ReadOnly) && size > 0 && size <= UpdatePackage::maximumSize
        ? file.map(0, size)
        : nullptr;
    const QByteArray content = mapped == nullptr
        ? QByteArray()
        : QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), static_cast<int>(size));
    QVector<UpdatePackageEntry> entries;
    QString error;
    if (mapped == nullptr || !UpdatePackage::list(content, entries, error, isCancelled)) {
        if (!isCancelled()) {
            qWarning() << "The installer would refuse the update:" << error;
        }
        return false;
    }
    return holdsManifestVersion(content, manifest);
}

// The manifest is not signed, the package is: a genuine old package relabelled as newer carries
// its own version inside.
bool UpdatesFolder::holdsManifestVersion(
    const QByteArray &package, const UpdateManifest &manifest) const
{
    Common::Version packed;
    QString error;
    if (!ReleaseFile::read(package, packed, error)) {
        qWarning() << "The update is refused:" << error;
        return false;
    }
    // With 1.4.0 running, a package holding 1.3.0 under a manifest naming 1.5.0 fails the first
    // test. A package holding 1.4.0 under a manifest naming 1.4.0 fails the second.
    if (packed != manifest.parts() || !packed.isNewerThan(Common::Version::current())) {
        qWarning() << "The update is refused: the package holds version" << packed.toString()
                   << "while the manifest names" << manifest.parts().toString() << "and"
                   << Common::Version::current().toString() << "is running";
        return false;
    }
    return true;
}

bool UpdatesFolder::signBeside(const QString &packagePath, const QByteArray &signature) const
{
    QFile signatureFile(packagePath + QStringLiteral(".sig"));
    // A signature file already holding the same bytes, after trimming, needs no rewrite.
    if (signatureFile.open(QIODevice::ReadOnly)
        && signatureFile.read(4096).trimmed() == signature) {
        return true;
    }
    signatureFile.close();
    // The new signature is written, flushed and renamed over the old one, so the installer never
    // sees half a signature.
    QTemporaryFile written(partFileTemplate(QStringLiteral("signature")));
    if (!written.open() || written.write(signature) != signature.size() || !flushToDisk(written)
        || !renameOver(written.fileName(), signatureFile.fileName())) {
        return false;
    }
    written.setAutoRemove(false);
    return true;
}

bool UpdatesFolder::keep(QTemporaryFile &package, QTemporaryFile &signature,
    const QString &fileName, const UpdateManifest &manifest, QString &keptPath, bool &refused) const
{
    refused = false;
    if (!flushToDisk(package)) {
        return false;
    }
    if (!isVerified(package.fileName(), manifest)) {
        // refused is set only for a verification failure not caused by cancellation. A failed
        // flush, write or rename leaves it false, so the link may still be tried again.
        refused = !isCancelled();
        return false;
    }
    if (signature.write(manifest.signature) != manifest.signature.size()
        || !flushToDisk(signature)) {
        return false;
    }
    const QString target = QDir(folder).filePath(fileName);
    // The package is renamed first, then the signature; if the second rename fails, the package at
    // its final name is removed again.
    if (!renameOver(package.fileName(), target)
        || !renameOver(signature.fileName(), target + QStringLiteral(".sig"))) {
        // A package without its signature is of no use to the installer.
        removeFile(target);
        return false;
    }
    package.setAutoRemove(false);
    signature.setAutoRemove(false);
    keptPath = target;
    return true;
}

void UpdatesFolder::removeOldPackages() const
{
    int count = 0;
    // Ages are whole days between the modification time and now, both in UTC. With
    // bundleMaxAgeDays at 30, a file 30 days old is removed and one 29 days old is kept.
    const QDateTime now = clock.now().toUTC();
    QDirIterator it(folder, { QStringLiteral("*") + packageSuffix, QStringLiteral("*.part") },
        QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        const QString path = it.next();
        const qint64 age = it.fileInfo().lastModified().toUTC().daysTo(now);
        if (age >= bundleMaxAgeDays) {
            removeFile(path);
            // A .part download has no signature beside it; only a package takes its .sig along.
            if (path.endsWith(packageSuffix)) {
                removeFile(path + QStringLiteral(".sig"));
            }
            ++count;
        } else {
            qDebug() << "Skipping file" << path << age << "days old";
        }
    }
    qInfo() << "Found" << count << "update bundles";
}

// Only the backups the installer recorded: the application folder may be ~/.local/bin or the
// like, where other programs' ".bak" files are none of our business.
void UpdatesFolder::removeInstallerBackups(const QString &appDirPath) const
{
    qDebug() << "#";
    const QString journalPath = QDir(folder).filePath(InstallJournal::fileName());
    InstallJournal journal;
    const QString appDir = QDir(appDirPath).canonicalPath();
    // Whatever the outcome, the backups listed are no longer needed; only when the installer
    // could not put everything back are they the user's way back.
    const QStringList settled { InstallJournal::installed(), InstallJournal::rolledBack(),
        InstallJournal::interrupted(), InstallJournal::notInstalled() };
    // Nothing is removed unless the journal reads, its state is settled, and its install path
    // resolves to the same canonical folder as appDirPath.
    if (!journal.read(journalPath) || !settled.contains(journal.state)
        || journal.installPath.isEmpty() || appDir.isEmpty()
        || QDir(journal.installPath).canonicalPath() != appDir) {
        qInfo() << "Found" << 0 << "leftovers";
        return;
    }
    int count = 0;
    bool allRemoved = true;
    for (const QString &relativePath : qAsConst(journal.backups)) {
        // Entries that isBackupPath rejects are logged and never joined to appDir.
        if (!InstallJournal::isBackupPath(relativePath)) {
            qWarning() << "Not a leftover of an update:" << relativePath;
            continue;
        }
        const QString path = appDir + QLatin1Char('/') + relativePath;
        const QFileInfo info(path);
        // A dangling symlink does not exist for QFileInfo but is still removed; entries already
        // gone are not counted.
        if (!info.exists() && !info.isSymLink()) {
            continue;
        }
        ++count;
        if (QFile::remove(path)) {
            qInfo() << "Removed prev update leftover:" << path;
        } else {
            qWarning() << "Failed to remove leftover:" << path;
            allRemoved = false;
        }
    }
    // The journal is deleted only once every listed backup is gone, so a failed removal is tried
    // again at a later check.
    if (allRemoved) {
        removeFile(journalPath);
    }
    qInfo() << "Found" << count << "leftovers";
}

} // namespace Services
