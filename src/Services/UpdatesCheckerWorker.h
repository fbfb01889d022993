#pragma once

#include "Common/Version.h"
#include "Common/Worker.h"
#include "Connectivity/RequestLimits.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QNetworkAccessManager;

namespace Common {
class IClock;
class ISystemEnvironment;
} // namespace Common

namespace Connectivity {
class RequestRunner;
}

namespace Services {

struct UpdateManifest;
class UpdatesFolder;

// One update check per program start, on a thread of its own: fetches the manifest, and when it
// describes a newer version makes sure a verified and signed package lies in the updates folder,
// then reports it, or only the link when no package could be provided. Removes old packages and
// the installer's backups once no newer version is found. A cancel ends the wait before the
// check, the request in flight, or the hashing and verifying of a package, and the check then
// ends at once without reporting anything.
class UpdatesCheckerWorker : public Common::Worker
{
    Q_OBJECT

public:
    // The running version in the encoded form the update state stores.
    static inline const int currentVersion = Common::Version::current().encoded();
    static inline const int currentFullVersion = Common::Version::current().encodedFull();
    static constexpr int defaultStartDelayMs = 2000;

    UpdatesCheckerWorker(Common::ISystemEnvironment &environment, Common::IClock &clock,
        const QString &appDirPath, const QString &pathToUpdate);
    ~UpdatesCheckerWorker() override;

    // Before the thread starts.
    void setStartDelay(int millis) { startDelayMs = millis; }
    void setManifestLimits(const Connectivity::RequestLimits &value) { manifestLimits = value; }
    void setDownloadLimits(const Connectivity::RequestLimits &value) { downloadLimits = value; }
    void setApiBaseUrl(const QString &url) { apiBaseUrl = url; }
    // A version the installer failed to install: neither it nor an older one is offered.
    void setRefusedVersion(int version) { refusedVersion = version; }

    static Connectivity::RequestLimits defaultManifestLimits();
    static Connectivity::RequestLimits defaultDownloadLimits();

    // The package's file name: the last segment of the URL's path, or empty when that is no
    // plain "*.tar.gz" file name.
    static QString fileNameFromUrl(const QString &link);
    // Whether the link may be downloaded or shown to the user: an http(s) address of a package
    // file.
    static bool isAcceptableLink(const QString &link);
    // Whether the program in appDirPath may update itself there. A folder of the system, or of
    // another user than the one running, is updated by whoever owns it: the update is only
    // announced. Root can write anywhere, so writability alone does not decide.
    static bool isOwnFolder(const QString &appDirPath);

signals:
    void updateAvailable(const QString &updateLink);
    void updateDownloaded(const QString &updatePath, int version, int fullVersion);

protected:
    void run() override;
    void interrupt() override;

private:
    void processOneItem();
    bool checkForUpdates(UpdateManifest &manifest);
    bool checkAvailableUpdate(const UpdateManifest &manifest);
    enum class Download
    {
        Kept,
        // Nothing came, or not all of it: the link may still serve the update.
        Failed,
        // What came is not the update the manifest describes: never offered.
        Refused,
    };
    Download downloadUpdate(const UpdateManifest &manifest, QString &pathToArchive);
    bool canInstall() const;
    void cleanUp();
    bool runRequest(Connectivity::RequestRunner &runner, const QString &url);
    bool waitBeforeChecking();
    bool isRefused(const UpdateManifest &manifest) const;

    Common::ISystemEnvironment &environment;
    Common::IClock &clock;
    std::unique_ptr<QNetworkAccessManager> networkManager;
    std::unique_ptr<UpdatesFolder> folder;
    QString pathToUpdate;
    QString appDirPath;
    QString apiBaseUrl;
    QByteArray publicKey;
    int startDelayMs = defaultStartDelayMs;
    int refusedVersion = 0;
    Connectivity::RequestLimits manifestLimits = defaultManifestLimits();
    Connectivity::RequestLimits downloadLimits = defaultDownloadLimits();
    Connectivity::RequestRunner *currentRunner = nullptr;
};

} // namespace Services
