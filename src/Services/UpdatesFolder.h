#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QTemporaryFile;

namespace Common {
class IClock;
}

namespace Services {

struct UpdateManifest;

// The updates folder of the data folder: the packages the checker keeps there for the installer,
// each verified and with its signature beside it, the downloads in progress, and the installer's
// journal. Whatever reaches its final name there does so whole, by a rename.
class UpdatesFolder
{
public:
    static constexpr int bundleMaxAgeDays = 30;

    // isCancelled, asked between chunks, ends hashing and verifying; a package cut short counts
    // as unverified.
    UpdatesFolder(const QString &path, const QByteArray &publicKey, Common::IClock &clock,
        std::function<bool()> isCancelled);

    QString path() const { return folder; }
    // For QTemporaryFile: a download in progress, removed with its object unless kept.
    QString partFileTemplate(const QString &prefix) const;

    // The checksum and signature the manifest gives, a listing the installer accepts, and inside
    // it the manifest's version, newer than the running one.
    bool isVerified(const QString &packagePath, const UpdateManifest &manifest) const;
    // Puts the manifest's signature beside an earlier package unless it is there already.
    bool signBeside(const QString &packagePath, const QByteArray &signature) const;
    // Verifies a complete download and gives it and its signature their final names; refused
    // tells a download that is not the update the manifest describes from a failure to keep it.
    bool keep(QTemporaryFile &package, QTemporaryFile &signature, const QString &fileName,
        const UpdateManifest &manifest, QString &keptPath, bool &refused) const;

    // Packages and downloads older than bundleMaxAgeDays.
    void removeOldPackages() const;
    // The backups the installer recorded in its journal after installing into appDirPath.
    void removeInstallerBackups(const QString &appDirPath) const;

private:
    bool holdsManifestVersion(const QByteArray &package, const UpdateManifest &manifest) const;

    QString folder;
    QByteArray publicKey;
    Common::IClock &clock;
    std::function<bool()> isCancelled;
};

} // namespace Services
