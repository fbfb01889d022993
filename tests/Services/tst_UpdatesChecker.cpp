// The update check against a real server on 127.0.0.1, run by the update service on its own
// thread: which manifests lead to a download, which packages are accepted, what hostile servers
// and a full disk leave behind, and which leftovers are cleaned up.

#include "RawTar.h"
#include "Services/UpdateManifest.h"
#include "Services/UpdateService.h"
#include "Services/UpdatesCheckerWorker.h"
#include "TmpfsMount.h"
#include "Update/ReleaseFile.h"
#include "Update/UpdatePackage.h"
#include "Update/UpdateSignature.h"

#include "Common/Version.h"

#include "FileContent.h"
#include "ManualClock.h"
#include "TestEnvironment.h"
#include "TestHttpServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <sys/mount.h>
#include <unistd.h>

using Common::Version;
using Services::UpdateManifest;
using Services::UpdatesCheckerWorker;
using Services::UpdateService;
using Update::ReleaseFile;
using Update::UpdateSignature;

namespace {

// The file name in every served link, and so also the name the package is stored under in the
// updates folder.
const QString packageName = QStringLiteral("tamarune-next.tar.gz");

// The release after the one built here.
Version nextVersion()
{
    // Keeps the running build's major, minor and hotfix parts, with the third part one higher.
    Version next = Version::current();
    ++next.fix;
    return next;
}

// The version keys of a manifest.
QByteArray versionFields(const Version &version)
{
    // A JSON fragment without braces or a trailing comma. A test can splice it into a manifest,
    // cut a key off or replace a value as text.
    return QStringLiteral(R"("major_version":%1,"minor_version":%2,"fix_version":%3,)"
                          R"("hotfix_version":%4)")
        .arg(version.major)
        .arg(version.minor)
        .arg(version.fix)
        .arg(version.hotfix)
        .toUtf8();
}

// The same four keys as an object, for manifests built with QJsonObject.
QJsonObject versionObject(const Version &version)
{
    return QJsonObject { { "major_version", version.major }, { "minor_version", version.minor },
        { "fix_version", version.fix }, { "hotfix_version", version.hotfix } };
}

// A package of the files below folder, holding the given release file unless it is null.
QByteArray makePackage(const QString &folder, const QByteArray &releaseFile)
{
    // The archive is written beside the folder as folder.tar.gz, so calls for the same folder
    // overwrite it, and its bytes are read back at once. A null releaseFile passes an empty file
    // name, giving a package without a release file. On failure the error is logged and an empty
    // array returned.
    const QString path = folder + QStringLiteral(".tar.gz");
    QString error;
    if (!Update::UpdatePackage::create(folder, path, error,
            releaseFile.isNull() ? QString() : ReleaseFile::fileName(), releaseFile)) {
        qWarning() << error;
        return {};
    }
    return FileContent::read(path);
}

// What one check ended with, as read from the service's two signals.
enum class Outcome
{
    // Nothing offered, neither a package nor a link.
    UpToDate,
    // Only a link was offered; no package was stored.
    Announced,
    // A package was stored and reported.
    Downloaded,
};

// How serve() alters the package or its signature for a row. Only Right pairs the next version's
// package with its own signature.
enum class Signature
{
    Right,
    FlippedByte,
    OtherPackage,
    OtherKey,
    Missing,
    NotBase64,
    // Signed, but no package the installer would unpack.
    SignedNonPackage,
    // Signed, with a file that would land outside the program's folder.
    SignedEscapingPackage,
    // A genuine package of the running version, served as the next.
    SignedRunningRelease,
    // A genuine package of a later version than the manifest names.
    SignedLaterRelease,
    // Signed, but without the version inside.
    SignedWithoutRelease,
};

// Hex SHA-1, the form a manifest's checksum takes: 40 characters.
QByteArray sha1(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex();
}

// One start's check: the data folder, the application folder and the service that runs it.
struct Check
{
    // The arguments go to the TestEnvironment, for example --in-memory.
    explicit Check(const QStringList &arguments = {})
        : test(arguments)
    { }

    // An empty name gives the updates folder itself.
    QString updates(const QString &name = QString()) const
    {
        return test.filePath(QStringLiteral("updates/") + name);
    }

    // Files only, hidden ones included, sorted by name, so a leftover .part or .sig shows up in
    // comparisons.
    QStringList updatesFiles() const
    {
        return QDir(updates()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    // The state file as the last check left it; empty when the file is missing or invalid.
    QJsonObject state() const
    {
        return QJsonDocument::fromJson(test.readFile(QStringLiteral("states/updater.json")))
            .object();
    }

    // Returns false when the check is still running after 30 seconds.
    bool run(TestHttpServer &server, const Connectivity::RequestLimits &downloadLimits)
    {
        start(server, downloadLimits);
        return finish();
    }

    // Builds a fresh service each time. The setup captures the server by reference and the limits
    // by value. The spies are attached before initialize, so no signal from the start is missed.
    void start(TestHttpServer &server, const Connectivity::RequestLimits &downloadLimits)
    {
        service = std::make_unique<UpdateService>(test.environment(), clock);
        service->setCheckerSetup([&server, downloadLimits](UpdatesCheckerWorker &worker) {
            worker.setStartDelay(0);
            worker.setApiBaseUrl(server.url(QStringLiteral("/v1/")));
            worker.setDownloadLimits(downloadLimits);
        });
        available = std::make_unique<QSignalSpy>(service.get(), &UpdateService::updateAvailable);
        downloaded = std::make_unique<QSignalSpy>(service.get(), &UpdateService::updateDownloaded);
        service->initialize();
        service->startChecking(appDir.path());
    }

    // qWaitFor keeps processing events while it polls, so signals from the check reach the spies
    // in the meantime.
    bool finish()
    {
        return QTest::qWaitFor([this] { return !service->isChecking(); }, 30000);
    }

    // Downloaded only when updateDownloaded came without any updateAvailable. With neither signal,
    // or with both, it reads as UpToDate.
    Outcome outcome() const
    {
        if (downloaded->count() > 0) {
            return available->isEmpty() ? Outcome::Downloaded : Outcome::UpToDate;
        }
        return available->isEmpty() ? Outcome::UpToDate : Outcome::Announced;
    }

    TestEnvironment test;
    ManualClock clock;
    QTemporaryDir appDir;
    // Null until start() runs; tests that build the service by hand set it directly.
    std::unique_ptr<UpdateService> service;
    std::unique_ptr<QSignalSpy> available;
    std::unique_ptr<QSignalSpy> downloaded;
};

// Holds the thread that logs the given text, once, until released: the checker then stands at
// the start of a phase that has no other sign to wait for.
class HoldAtMessage
{
public:
    // An empty text installs nothing, so the object does nothing and isHolding stays false.
    // Otherwise the shared state is reset and the handler installed, keeping the previous handler
    // to forward to and restore.
    explicit HoldAtMessage(const QString &text)
    {
        if (text.isEmpty()) {
            return;
        }
        std::lock_guard<std::mutex> locker(mutex);
        holdText = text;
        held = false;
        released = false;
        later.clear();
        previous = qInstallMessageHandler(&HoldAtMessage::handle);
    }

    // Releases a parked thread before restoring the old handler, so a failing test never leaves
    // the checker blocked.
    ~HoldAtMessage()
    {
        if (previous != nullptr) {
            release();
            qInstallMessageHandler(previous);
            previous = nullptr;
        }
    }

    // True from the moment a thread is parked until release is called.
    bool isHolding() const
    {
        std::lock_guard<std::mutex> locker(mutex);
        return held && !released;
    }

    // The flag is set under the mutex, and the waiter is woken after the mutex is dropped.
    void release()
    {
        {
            std::lock_guard<std::mutex> locker(mutex);
            released = true;
        }
        wake.notify_all();
    }

    // What was logged after the release.
    QStringList laterMessages() const
    {
        std::lock_guard<std::mutex> locker(mutex);
        return later;
    }

private:
    // Forwards every message first, so logging goes on as usual. Before the release, the first
    // message containing holdText parks its thread; this happens once, because held stays true.
    // After the release every message is kept for laterMessages.
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        previous(type, context, message);
        std::unique_lock<std::mutex> locker(mutex);
        if (released) {
            later << message;
        } else if (!held && message.contains(holdText)) {
            held = true;
            // wait drops the mutex while blocked, so other threads can still log and the test can
            // call isHolding and release.
            wake.wait(locker, [] { return released; });
        }
    }

    // Static because a Qt message handler is a plain function with no object to carry state, so
    // only one HoldAtMessage can be active at a time.
    static inline std::mutex mutex;
    static inline std::condition_variable wake;
    // All guarded by the mutex.
    static inline QString holdText;
    static inline bool held = false;
    static inline bool released = false;
    static inline QStringList later;
    static inline QtMessageHandler previous = nullptr;
};

// A 200 MB package recorded as an earlier download, sparse, so that it takes no time to write
// and reads as fast as memory; its checksum, or nothing when it could not be placed.
QByteArray placeLargePackage(Check &check)
{
    const QString path = check.updates(QStringLiteral("big.tar.gz"));
    QFile big(path);
    // resize extends the new, empty file to 200 MiB without writing its bytes.
    if (!QDir().mkpath(check.updates()) || !big.open(QIODevice::WriteOnly)
        || !big.resize(200 * 1024 * 1024)) {
        return {};
    }
    big.close();
    // Recorded as a download of the next version, so the check finds this file and hashes it
    // rather than fetching the package.
    const bool recorded = check.test.writeFile(QStringLiteral("states/updater.json"),
        QJsonDocument(QJsonObject { { "availableUpdateVersion", nextVersion().encoded() },
                          { "availableUpdateFullVersion", nextVersion().encodedFull() },
                          { "pathToUpdate", path } })
            .toJson());
    // An empty result means the file or the state could not be written; otherwise it is the file's
    // SHA-1 as text.
    return recorded ? Update::UpdatePackage::fileSha1(path).toLatin1() : QByteArray();
}

// Inactivity limit 5 s, overall deadline 20 s, body cap 1 MiB. The real package, over 200 KiB,
// fits under the cap, while the oversize row serves 2 MiB.
Connectivity::RequestLimits testLimits()
{
    Connectivity::RequestLimits limits;
    limits.inactivityTimeoutMs = 5000;
    limits.deadlineMs = 20000;
    limits.maxBodyBytes = 1024 * 1024;
    return limits;
}

} // namespace

// Registered so the enums and the route can be QTest data columns.
Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(TestHttpServer::Route)
Q_DECLARE_METATYPE(Signature)

class TestUpdatesChecker : public QObject
{
    Q_OBJECT

private slots:
    // Two key pairs, of which only the first public key is published, so anything signed with
    // otherSecret must fail. The packages differ only in their release file: the next version (the
    // one normally served), the running one, one beyond the next, and none at all.
    void initTestCase()
    {
        setTamaruneIdentity();
        QVERIFY(UpdateSignature::generateKeyPair(publicKey, secretKey));
        QByteArray otherPublic;
        QVERIFY(UpdateSignature::generateKeyPair(otherPublic, otherSecret));
        qputenv("TAMARUNE_UPDATE_KEY", publicKey);
        // A real package, large enough not to fit the small file system of the disk-full case.
        QTemporaryDir folder;
        QByteArray program;
        // A seeded generator yields the same bytes each run. Random bytes barely compress, so the
        // package stays over 200 KiB and cannot fit the 64 KiB file system of the disk-full row.
        QRandomGenerator random(14);
        // Four bytes per step until at least 204800.
        while (program.size() < 200 * 1024) {
            const quint32 value = random.generate();
            program.append(reinterpret_cast<const char *>(&value), sizeof value);
        }
        QVERIFY(FileContent::write(folder.filePath("bin/tamarune"), program));
        package = makePackage(folder.filePath("bin"), ReleaseFile::content(nextVersion()));
        QVERIFY(package.size() > 200 * 1024);
        // One past the next version in the third part.
        Version later = nextVersion();
        ++later.fix;
        runningRelease
            = makePackage(folder.filePath("bin"), ReleaseFile::content(Version::current()));
        laterRelease = makePackage(folder.filePath("bin"), ReleaseFile::content(later));
        withoutRelease = makePackage(folder.filePath("bin"), QByteArray());
        QVERIFY(!runningRelease.isEmpty() && !laterRelease.isEmpty() && !withoutRelease.isEmpty());
        // The server is a member, so it listens for the whole run and is shared by all test
        // functions.
        QVERIFY(server.isListening());
    }

    void cleanupTestCase() { qunsetenv("TAMARUNE_UPDATE_KEY"); }

    // Rows give a manifest, whether it parses, the full version expected and the link. The numbers
    // follow (major*100 + minor*10 + fix)*10 + hotfix: 1,2,3,4 gives 1234, and fix_version 9999
    // gives (120 + 9999)*10 + 4 = 101194. Parts above 9999, negative parts and a missing part
    // reject the manifest. A string part reads as 0, so 1,"2",3,4 gives 1034.
    void manifestParsing_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<int>("fullVersion");
        QTest::addColumn<QString>("link");
        const QByteArray complete = R"({"major_version":1,"minor_version":2,"fix_version":3,
            "hotfix_version":4,"update_link":"https://h/t.tar.gz"})";
        QTest::addRow("complete") << complete << true << 1234 << "https://h/t.tar.gz";
        // Without update_link, the link defaults to the base URL followed by update.json.
        QTest::addRow("no update_link: the default one")
            << QByteArray(complete).replace(",\"update_link\":\"https://h/t.tar.gz\"", "") << true
            << 1234 << "https://api/v1/update.json";
        QTest::addRow("a string part reads as 0")
            << QByteArray(complete).replace("\"minor_version\":2", "\"minor_version\":\"2\"")
            << true << 1034 << "https://h/t.tar.gz";
        QTest::addRow("9999 is the largest part")
            << QByteArray(complete).replace("\"fix_version\":3", "\"fix_version\":9999") << true
            << (120 + 9999) * 10 + 4 << "https://h/t.tar.gz";
        QTest::addRow("above 9999")
            << QByteArray(complete).replace("\"fix_version\":3", "\"fix_version\":10000") << false
            << 0 << QString();
        QTest::addRow("negative") << QByteArray(complete).replace(
            "\"minor_version\":2", "\"minor_version\":-1")
                                  << false << 0 << QString();
        QTest::addRow("missing hotfix")
            << QByteArray(complete).replace("\"hotfix_version\":4,", "") << false << 0 << QString();
        QTest::addRow("not an object") << QByteArray("[1, 2, 3, 4]") << false << 0 << QString();
        QTest::addRow("not JSON") << QByteArray("<html>") << false << 0 << QString();
    }

    void manifestParsing()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, parsed);
        QFETCH(int, fullVersion);
        QFETCH(QString, link);
        UpdateManifest manifest;
        QString error;
        QCOMPARE(UpdateManifest::parse(json, QStringLiteral("https://api/v1/"), manifest, error),
            parsed);
        if (parsed) {
            QCOMPARE(manifest.fullVersion, fullVersion);
            // The plain version drops the hotfix digit, so 1234 gives 123.
            QCOMPARE(manifest.version, fullVersion / 10);
            QCOMPARE(manifest.updateLink, link);
        }
    }

    // Rows give a link and the expected file name: the last path segment, with query and fragment
    // ignored. The name is empty when the link yields no usable one.
    void fileNameComesFromTheUrlPath_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("name");
        QTest::addRow("plain") << "https://h/v1/t-1.tar.gz"
                               << "t-1.tar.gz";
        QTest::addRow("query and fragment") << "https://h/v1/t-1.tar.gz?x=/a.tar.gz#f"
                                            << "t-1.tar.gz";
        QTest::addRow("no slash") << "t-1.tar.gz"
                                  << "";
        QTest::addRow("folder") << "https://h/v1/"
                                << "";
        QTest::addRow("dot dot") << "https://h/v1/.."
                                 << "";
        // An encoded slash splits the path, leaving only t-1.tar.gz. An encoded backslash leaves
        // "..\" in the name, and the row expects nothing.
        QTest::addRow("encoded slash") << "https://h/v1/a%2F..%2Ft-1.tar.gz"
                                       << "t-1.tar.gz";
        QTest::addRow("backslash") << "https://h/v1/..%5Ct-1.tar.gz"
                                   << "";
        // A name that is not a package, such as the journal's, gives nothing.
        QTest::addRow("not a package") << "https://h/v1/hatchkit-journal.json"
                                       << "";
    }

    void fileNameComesFromTheUrlPath()
    {
        QFETCH(QString, link);
        QFETCH(QString, name);
        QCOMPARE(UpdatesCheckerWorker::fileNameFromUrl(link), name);
    }

    // Each row gives a manifest template and how the package or signature is altered. It also says
    // whether an earlier download of the same bytes is recorded, the outcome, and how often the
    // package itself is requested.
    void checkDecidesByVersionAndSignature_data()
    {
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<Signature>("signature");
        QTest::addColumn<bool>("earlierDownload");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<int>("packageRequests");

        // @LINK@, @SHA1@ and @SIG@ are filled in by the test once the served bytes are known.
        const auto manifestOf = [](const QByteArray &versionKeys) {
            return "{" + versionKeys
                + R"(,"update_link":"@LINK@","checksum":"@SHA1@","signature":"@SIG@"})";
        };
        const Version next = nextVersion();
        const QByteArray signedManifest = manifestOf(versionFields(next));
        // The hotfix part does not count toward being newer, so the running version with 9 more
        // hotfixes is still up to date.
        Version hotfix = Version::current();
        hotfix.hotfix += 9;
        // Encodes as the next version does, yet is older.
        const Version olderAlike { next.major - 1, next.minor + 10, next.fix, 0 };
        QTest::addRow("a later hotfix of the running version is up to date")
            << manifestOf(versionFields(hotfix)) << Signature::Right << false << Outcome::UpToDate
            << 0;
        QTest::addRow("the next version is newer")
            << signedManifest << Signature::Right << false << Outcome::Downloaded << 1;
        QTest::addRow("older though it encodes like the next")
            << manifestOf(versionFields(olderAlike)) << Signature::Right << false
            << Outcome::UpToDate << 0;
        const QByteArray nextFields = versionFields(next);
        // Cut just before the hotfix key, so the manifest lacks that key and is rejected.
        QTest::addRow("no hotfix version")
            << manifestOf(nextFields.left(nextFields.indexOf(",\"hotfix_version\"")))
            << Signature::Right << false << Outcome::UpToDate << 0;
        // A later major version, but as text.
        QTest::addRow("a string counts as 0")
            << manifestOf("\"major_version\":\"" + QByteArray::number(next.major + 1) + "\""
                   + nextFields.mid(nextFields.indexOf(',')))
            << Signature::Right << false << Outcome::UpToDate << 0;
        // The recorded download is reused, so the package is never requested.
        QTest::addRow("earlier download reused")
            << signedManifest << Signature::Right << true << Outcome::Downloaded << 0;
        // A link without a slash yields no file name, so nothing is fetched.
        QTest::addRow("link without slash")
            << QByteArray(signedManifest).replace("@LINK@", packageName.toUtf8())
            << Signature::Right << false << Outcome::UpToDate << 0;
        QTest::addRow("file link")
            << QByteArray(signedManifest).replace("@LINK@", "file:///tmp/evil.desktop")
            << Signature::Right << false << Outcome::UpToDate << 0;
        // @LINK@ is kept inside the replacement, so the test still fills in the server's link,
        // which then carries the query.
        QTest::addRow("link with query string")
            << QByteArray(signedManifest).replace("@LINK@", "@LINK@?token=a/b") << Signature::Right
            << false << Outcome::Downloaded << 1;
        // The package is fetched once and then rejected for its checksum.
        QTest::addRow("wrong checksum")
            << QByteArray(signedManifest).replace("@SHA1@", QByteArray(40, 'a')) << Signature::Right
            << false << Outcome::UpToDate << 1;
        QTest::addRow("signature of a flipped byte")
            << signedManifest << Signature::FlippedByte << false << Outcome::UpToDate << 1;
        QTest::addRow("signature of another package")
            << signedManifest << Signature::OtherPackage << false << Outcome::UpToDate << 1;
        QTest::addRow("signature by another key")
            << signedManifest << Signature::OtherKey << false << Outcome::UpToDate << 1;
        // A manifest without a signature is refused before any download.
        QTest::addRow("no signature")
            << signedManifest << Signature::Missing << false << Outcome::UpToDate << 0;
        QTest::addRow("signature not base64")
            << signedManifest << Signature::NotBase64 << false << Outcome::UpToDate << 1;
        QTest::addRow("signed, but not a package")
            << signedManifest << Signature::SignedNonPackage << false << Outcome::UpToDate << 1;
        QTest::addRow("signed, but a path leaves the folder")
            << signedManifest << Signature::SignedEscapingPackage << false << Outcome::UpToDate
            << 1;
        // The recorded download is not trusted. The package is fetched again and rejected, and the
        // two earlier files stay.
        QTest::addRow("earlier download with a bad signature")
            << signedManifest << Signature::OtherKey << true << Outcome::UpToDate << 1;
        QTest::addRow("genuine package of the running version relabelled")
            << signedManifest << Signature::SignedRunningRelease << false << Outcome::UpToDate << 1;
        QTest::addRow("earlier download relabelled")
            << signedManifest << Signature::SignedRunningRelease << true << Outcome::UpToDate << 1;
        QTest::addRow("genuine package of a later version")
            << signedManifest << Signature::SignedLaterRelease << false << Outcome::UpToDate << 1;
        QTest::addRow("signed, but without its version")
            << signedManifest << Signature::SignedWithoutRelease << false << Outcome::UpToDate << 1;
    }

    void checkDecidesByVersionAndSignature()
    {
        QFETCH(QByteArray, manifest);
        QFETCH(Signature, signature);
        QFETCH(bool, earlierDownload);
        QFETCH(Outcome, outcome);
        QFETCH(int, packageRequests);

        QByteArray served;
        QByteArray signatureText;
        serve(signature, served, signatureText);
        QVERIFY(!served.isEmpty());
        // ++serial gives each row its own path on the shared server, so request counts from
        // earlier rows never mix in.
        const QString path = QStringLiteral("/pkg/%1/").arg(++serial) + packageName;
        manifest.replace("@LINK@", server.url(path).toUtf8())
            .replace("@SHA1@", sha1(served))
            .replace("@SIG@", signatureText);
        // Missing signs nothing, so the manifest would hold an empty signature; renaming the key
        // drops it altogether.
        if (signature == Signature::Missing) {
            manifest.replace(R"("signature":"")", R"("x":"")");
        }
        const QByteArray manifestPath = "/v1/update-linux.json";
        server.setRoute(manifestPath, TestHttpServer::Mode::Ok, manifest);
        const QByteArray routePath = path.toUtf8();
        server.setRoute(routePath, TestHttpServer::Mode::Ok, served);
        // The query form is served too, for the row whose link carries one.
        server.setRoute(routePath + "?token=a/b", TestHttpServer::Mode::Ok, served);

        Check check;
        const QString earlier = check.updates(QStringLiteral("earlier.tar.gz"));
        // The earlier download holds exactly the served bytes, with a .sig reading "stale". When
        // it is reused, the final check shows that a .sig that verifies has replaced it.
        if (earlierDownload) {
            QVERIFY(FileContent::write(earlier, served));
            QVERIFY(FileContent::write(earlier + ".sig", "stale"));
            QVERIFY(check.test.writeFile(QStringLiteral("states/updater.json"),
                QJsonDocument(QJsonObject { { "availableUpdateVersion", nextVersion().encoded() },
                                  { "availableUpdateFullVersion", nextVersion().encodedFull() },
                                  { "pathToUpdate", earlier } })
                    .toJson()));
        }
        // Counts are taken before and after, because the server keeps them across test functions.
        const int requestsBefore
            = server.requestCount(routePath) + server.requestCount(routePath + "?token=a/b");
        QVERIFY(check.run(server, testLimits()));

        QCOMPARE(check.outcome(), outcome);
        QCOMPARE(server.requestCount(routePath) + server.requestCount(routePath + "?token=a/b")
                - requestsBefore,
            packageRequests);
        const QStringList files = check.updatesFiles();
        // No partial download may be left, whatever the outcome.
        QVERIFY2(files.filter(QStringLiteral(".part")).isEmpty(), qPrintable(files.join(' ')));
        if (outcome == Outcome::Announced) {
            QCOMPARE(check.available->first().first().toString().isEmpty(), false);
        }
        // A rejected check changes nothing. The state keeps the earlier path or none, and the
        // folder keeps the two earlier files or stays empty.
        if (outcome != Outcome::Downloaded) {
            QCOMPARE(check.state().value("pathToUpdate").toString(),
                earlierDownload ? earlier : QString());
            QCOMPARE(files.size(), earlierDownload ? 2 : 0);
            return;
        }
        const QString stored = check.state().value("pathToUpdate").toString();
        QCOMPARE(check.state().value("availableUpdateVersion").toInt(), nextVersion().encoded());
        QCOMPARE(
            check.state().value("availableUpdateFullVersion").toInt(), nextVersion().encodedFull());
        // The stored package is byte for byte the one served, and its .sig verifies. The earlier
        // file's path is kept when that file was reused.
        QCOMPARE(FileContent::read(stored), package);
        // What the installer checks before it unpacks.
        QVERIFY(
            UpdateSignature::verify(FileContent::read(stored), FileContent::read(stored + ".sig")));
        QCOMPARE(stored, earlierDownload ? earlier : check.updates(packageName));
    }

    void aVersionThatFailedToInstallIsNotOfferedAgain_data()
    {
        // The refused version is always the next one; the manifest names it or a later one.
        QTest::addColumn<Signature>("release");
        // fixesAhead moves the manifest's version past the running one: 1 names the refused
        // version, 2 the one after it.
        QTest::addColumn<int>("fixesAhead");
        QTest::addColumn<Outcome>("outcome");
        QTest::addRow("the same version") << Signature::Right << 1 << Outcome::UpToDate;
        QTest::addRow("a newer one") << Signature::SignedLaterRelease << 2 << Outcome::Downloaded;
    }

    // The state records the next version as refused before the check starts.
    void aVersionThatFailedToInstallIsNotOfferedAgain()
    {
        QFETCH(Signature, release);
        QFETCH(int, fixesAhead);
        QFETCH(Outcome, outcome);
        QByteArray served;
        QByteArray signatureText;
        serve(release, served, signatureText);
        const QString path = QStringLiteral("/pkg/%1/").arg(++serial) + packageName;
        server.setRoute(path.toUtf8(), TestHttpServer::Mode::Ok, served);
        Version offered = Version::current();
        offered.fix += fixesAhead;
        QJsonObject manifest = versionObject(offered);
        manifest.insert("update_link", server.url(path));
        manifest.insert("checksum", QString::fromLatin1(sha1(served)));
        manifest.insert("signature", QString::fromLatin1(signatureText));
        server.setRoute(
            "/v1/update-linux.json", TestHttpServer::Mode::Ok, QJsonDocument(manifest).toJson());
        Check check;
        QVERIFY(check.test.writeFile(QStringLiteral("states/updater.json"),
            QJsonDocument(QJsonObject { { "refusedUpdateVersion", nextVersion().encoded() } })
                .toJson()));
        QVERIFY(check.run(server, testLimits()));
        QCOMPARE(check.outcome(), outcome);
        // A refused version is not even downloaded; a newer one is fetched once.
        QCOMPARE(server.requestCount(path.toUtf8()), outcome == Outcome::Downloaded ? 1 : 0);
    }

    // Rows give the server's behaviour for the package, whether the updates folder is a tiny file
    // system, and whether the clock must be advanced. The route object is reused, so later rows
    // keep the drip settings and, from the oversize row on, the 2 MiB size and no announced
    // length.
    void hostileServerLeavesNothingBehind_data()
    {
        QTest::addColumn<TestHttpServer::Route>("route");
        QTest::addColumn<bool>("diskFull");
        // Moved past the download's limits once the download is under way.
        QTest::addColumn<bool>("stepsTime");
        TestHttpServer::Route route;
        route.mode = TestHttpServer::Mode::Hang;
        QTest::addRow("hang") << route << false << true;
        route.mode = TestHttpServer::Mode::Drip;
        route.dripIntervalMs = 100;
        route.size = 100000;
        QTest::addRow("drip") << route << false << true;
        route.mode = TestHttpServer::Mode::TooLarge;
        // Twice the 1 MiB cap, with no length announced up front.
        route.size = 2 * testLimits().maxBodyBytes;
        route.announceLength = false;
        QTest::addRow("larger than the cap") << route << false << false;
        route.mode = TestHttpServer::Mode::AlwaysFail;
        QTest::addRow("500") << route << false << false;
        route.mode = TestHttpServer::Mode::Ok;
        // The server behaves, but the 64 KiB file system cannot hold the package.
        QTest::addRow("disk full") << route << true << false;
    }

    // Every row must end with only an announcement. The earlier package under the same name and
    // its valid signature stay untouched, no new file appears, and no path is recorded.
    void hostileServerLeavesNothingBehind()
    {
        QFETCH(TestHttpServer::Route, route);
        QFETCH(bool, diskFull);
        QFETCH(bool, stepsTime);
        const QString path = QStringLiteral("/hostile/%1/").arg(++serial) + packageName;
        route.body = package;
        server.setRoute(path.toUtf8(), route);
        server.setRoute(
            "/v1/update-linux.json", TestHttpServer::Mode::Ok, signedManifest(server.url(path)));

        Check check;
        std::unique_ptr<TmpfsMount> mount;
        if (diskFull) {
            // A 64 KiB tmpfs over the updates folder; the test is skipped where mounting is not
            // allowed.
            mount = std::make_unique<TmpfsMount>(check.updates(), 0, "size=64k,mode=0700");
            if (!mount->isMounted()) {
                QSKIP("mounting a small tmpfs is not permitted here");
            }
        }
        // An earlier verified package of the same name stays as it was.
        const QByteArray earlier = "earlier package";
        QVERIFY(FileContent::write(check.updates(packageName), earlier));
        QVERIFY(FileContent::write(
            check.updates(packageName + ".sig"), UpdateSignature::sign(earlier, secretKey)));
        const int requestsBefore = server.requestCount(path.toUtf8());
        check.start(server, testLimits());
        // For the hang and drip rows, waits until the package request has arrived and exactly two
        // timers are active. It then advances the clock by the 20 s deadline, which also passes
        // the 5 s inactivity limit.
        if (stepsTime) {
            // The download's own two timers are the only ones running once it is under way.
            QTRY_VERIFY_WITH_TIMEOUT(server.requestCount(path.toUtf8()) > requestsBefore
                    && check.clock.activeTimerCount() == 2,
                20000);
            check.clock.advance(testLimits().deadlineMs);
        }
        QVERIFY(check.finish());

        QCOMPARE(check.outcome(), Outcome::Announced);
        QCOMPARE(check.available->first().first().toString(), server.url(path));
        QCOMPARE(check.updatesFiles(), QStringList({ packageName, packageName + ".sig" }));
        QCOMPARE(FileContent::read(check.updates(packageName)), earlier);
        QVERIFY(check.state().value("pathToUpdate").toString().isEmpty());
    }

    void announcesWithoutDownloadingWhereItCannotInstall_data()
    {
        QTest::addColumn<bool>("inMemory");
        QTest::addRow("in memory") << true;
        QTest::addRow("read-only application folder") << false;
    }

    // A start that keeps everything in memory, or an application folder on a read-only file
    // system, cannot install. So the link is announced and the package never requested.
    void announcesWithoutDownloadingWhereItCannotInstall()
    {
        QFETCH(bool, inMemory);
        const QString path = QStringLiteral("/readonly/%1/").arg(++serial) + packageName;
        server.setRoute(path.toUtf8(), TestHttpServer::Mode::Ok, package);
        server.setRoute(
            "/v1/update-linux.json", TestHttpServer::Mode::Ok, signedManifest(server.url(path)));
        Check check(inMemory ? QStringList { QStringLiteral("--in-memory") } : QStringList());
        std::unique_ptr<TmpfsMount> mount;
        if (!inMemory) {
            // Root may write anywhere, but not to a read-only file system.
            mount = std::make_unique<TmpfsMount>(check.appDir.path(), MS_RDONLY, "mode=0755");
            if (!mount->isMounted()) {
                QSKIP("mounting a read-only tmpfs is not permitted here");
            }
        }
        QVERIFY(check.run(server, testLimits()));
        QCOMPARE(check.outcome(), Outcome::Announced);
        QCOMPARE(server.requestCount(path.toUtf8()), 0);
    }

    // Where it cannot install, the checker only announces the link, which the window opens: a
    // link it would not download is not announced either.
    void announcesOnlyPackageLinksOnTheWeb_data()
    {
        // Only http and https links to a .tar.gz are announced. A missing link falls back to the
        // default manifest address, which is not a package.
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("announced");
        QTest::addRow("https package") << "https://updates.example/t.tar.gz" << true;
        QTest::addRow("http package") << "http://updates.example/t.tar.gz" << true;
        QTest::addRow("local file") << "file:///tmp/evil.desktop" << false;
        QTest::addRow("local package") << "file:///tmp/t.tar.gz" << false;
        QTest::addRow("script") << "javascript:alert(1)//t.tar.gz" << false;
        QTest::addRow("a page, not a package") << "https://updates.example/news.html" << false;
        QTest::addRow("no link: the default page") << "" << false;
    }

    // Runs in memory, so every accepted link is announced rather than downloaded.
    void announcesOnlyPackageLinksOnTheWeb()
    {
        QFETCH(QString, link);
        QFETCH(bool, announced);
        QJsonObject manifest = QJsonDocument::fromJson(signedManifest(link)).object();
        // The empty-link row drops the key, so the default link applies.
        if (link.isEmpty()) {
            manifest.remove("update_link");
        }
        server.setRoute(
            "/v1/update-linux.json", TestHttpServer::Mode::Ok, QJsonDocument(manifest).toJson());
        Check check({ QStringLiteral("--in-memory") });
        QVERIFY(check.run(server, testLimits()));
        QCOMPARE(check.outcome(), announced ? Outcome::Announced : Outcome::UpToDate);
        if (announced) {
            QCOMPARE(check.available->first().first().toString(), link);
        }
    }

    // Root may write to any folder: ownership, not writability, tells whose program it is.
    void updatesInPlaceOnlyTheUsersOwnFolder_data()
    {
        // A symbolic link counts as the folder it points to. A missing folder is never the user's
        // own.
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("own");
        QTest::addRow("the user's own folder") << "@OWN@" << true;
        QTest::addRow("a link to the user's own folder") << "@LINK-OWN@" << true;
        QTest::addRow("the system's programs") << "/usr/bin" << false;
        QTest::addRow("a link into /usr") << "@LINK-USR@" << false;
        QTest::addRow("a folder of another user") << "@OTHER@" << false;
        QTest::addRow("no folder") << "@OWN@/missing" << false;
    }

    void updatesInPlaceOnlyTheUsersOwnFolder()
    {
        QFETCH(QString, folder);
        QFETCH(bool, own);
        QTemporaryDir scene;
        QVERIFY(QDir().mkpath(scene.filePath("own")) && QDir().mkpath(scene.filePath("other")));
        QVERIFY(QFile::link(scene.filePath("own"), scene.filePath("link-own")));
        QVERIFY(QFile::link("/usr/bin", scene.filePath("link-usr")));
        // Only this row needs its folder handed to another user id.
        if (folder == "@OTHER@") {
            // Only root can give a folder away; a folder of the user's own is not the case here.
            if (::geteuid() != 0
                || ::chown(QFile::encodeName(scene.filePath("other")).constData(), 65534, 65534)
                    != 0) {
                QSKIP("giving a folder to another user needs root");
            }
            // Writable by everyone, so only its owner tells it apart from the user's own folder.
            QVERIFY(QFile::setPermissions(scene.filePath("other"),
                QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                    | QFile::WriteOther | QFile::ExeOther));
        }
        // Placeholders become real paths; "@OWN@/missing" names a folder that was never made.
        folder.replace("@OWN@", scene.filePath("own"))
            .replace("@LINK-OWN@", scene.filePath("link-own"))
            .replace("@LINK-USR@", scene.filePath("link-usr"))
            .replace("@OTHER@", scene.filePath("other"));
        QCOMPARE(UpdatesCheckerWorker::isOwnFolder(folder), own);
    }

    // Rows give the journal state and the files expected to stay. Some files stay in every row:
    // other.bak is not in the journal, escape.bak lies outside the application folder, tamarune
    // stays although the journal lists it, and new.tar.gz is only 29 days old. With
    // "rollback-failed", the listed backups and the journal stay as well.
    void removesOnlyRecordedLeftoversAndOldPackages_data()
    {
        QTest::addColumn<QString>("journalState");
        QTest::addColumn<QStringList>("remaining");
        const QStringList unlisted { "app/other.bak", "app/tamarune", "escape.bak",
            "updates/new.tar.gz" };
        QTest::addRow("installed") << "installed" << unlisted;
        QTest::addRow("undone by the installer") << "rolled-back" << unlisted;
        QTest::addRow("rolled back") << "rollback-failed"
                                     << (QStringList(unlisted) << "app/lib/plugin.so.bak"
                                                               << "app/tamarune.bak"
                                                               << "updates/hatchkit-journal.json");
    }

    // In every row old.tar.gz, 31 days old, is removed. So is its .sig, whose time was never set:
    // the signature goes with its package.
    void removesOnlyRecordedLeftoversAndOldPackages()
    {
        QFETCH(QString, journalState);
        QFETCH(QStringList, remaining);
        // The manifest names the running version, so the check offers nothing and only cleans up.
        server.setRoute("/v1/update-linux.json", TestHttpServer::Mode::Ok,
            QJsonDocument(versionObject(Version::current())).toJson());
        QTemporaryDir root;
        Check check;
        // The application folder beside escape.bak, to see that "../" in a journal goes nowhere.
        const QString app = root.filePath("app");
        // escape.bak lies beside the app folder, where the journal's "../escape.bak" points.
        for (const QString name : { "app/tamarune", "app/tamarune.bak", "app/lib/plugin.so.bak",
                 "app/other.bak", "escape.bak" }) {
            QVERIFY(FileContent::write(root.filePath(name), "x"));
        }
        // Old by the program's clock, whatever the files' real age.
        const auto setAge = [&check](const QString &path, int days) {
            QFile file(path);
            // setFileTime needs an open file. Days are counted back from the ManualClock's now.
            return file.open(QIODevice::ReadWrite)
                && file.setFileTime(
                    check.clock.now().addDays(-days), QFileDevice::FileModificationTime);
        };
        for (const QString name : { "old.tar.gz", "old.tar.gz.sig", "new.tar.gz" }) {
            QVERIFY(FileContent::write(check.updates(name), "x"));
        }
        QVERIFY(setAge(check.updates("old.tar.gz"), 31));
        QVERIFY(setAge(check.updates("new.tar.gz"), 29));
        QVERIFY(FileContent::write(check.updates("hatchkit-journal.json"),
            QJsonDocument(QJsonObject { { "state", journalState }, { "installPath", app },
                              { "backups",
                                  QJsonArray { "tamarune.bak", "lib/plugin.so.bak", "../escape.bak",
                                      "tamarune" } } })
                .toJson()));
        // The check runs with the application folder of the journal.
        check.appDir.remove();
        // Built by hand rather than through start(), which would pass the Check's own application
        // folder and set download limits. The spies stay null, so outcome() is not used here.
        std::unique_ptr<UpdateService> &service = check.service;
        service = std::make_unique<UpdateService>(check.test.environment(), check.clock);
        service->setCheckerSetup([this](UpdatesCheckerWorker &worker) {
            worker.setStartDelay(0);
            worker.setApiBaseUrl(server.url(QStringLiteral("/v1/")));
        });
        service->initialize();
        service->startChecking(app);
        QTRY_VERIFY_WITH_TIMEOUT(!service->isChecking(), 30000);

        // Collects what remains below root and in the data folder's updates folder, as paths
        // relative to those folders.
        QStringList found;
        QDirIterator it(root.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            found << QDir(root.path()).relativeFilePath(it.next());
        }
        for (const QString &name : check.updatesFiles()) {
            found << QStringLiteral("updates/") + name;
        }
        found.sort();
        remaining.sort();
        QCOMPARE(found, remaining);
    }

    // Rows give a route that hangs, whether a large earlier download is recorded, and the log text
    // at which the checker is held. With none of these, the long start delay keeps the check
    // waiting.
    void stoppingEndsEveryPhase_data()
    {
        QTest::addColumn<QByteArray>("hangingPath");
        QTest::addColumn<bool>("earlierPackage");
        QTest::addColumn<QString>("holdAt");
        QTest::addRow("waiting to check") << QByteArray() << false << QString();
        QTest::addRow("fetching the manifest")
            << QByteArray("/v1/update-linux.json") << false << QString();
        QTest::addRow("downloading")
            << QByteArray("/slow/") + packageName.toUtf8() << false << QString();
        QTest::addRow("hashing an earlier package")
            << QByteArray() << true << QStringLiteral("big.tar.gz\" exists");
        QTest::addRow("verifying an earlier package")
            << QByteArray() << true << QStringLiteral("Update checksum confirmed");
    }

    // Stopped as the program closes: the check ends within the time the program waits for it,
    // announces nothing and leaves nothing half-written.
    void stoppingEndsEveryPhase()
    {
        QFETCH(QByteArray, hangingPath);
        QFETCH(bool, earlierPackage);
        QFETCH(QString, holdAt);
        Check check;
        // When an earlier package is placed, the manifest's checksum is that package's SHA-1, so
        // the checker goes on to hash and verify it rather than download.
        QByteArray checksum = sha1(package);
        if (earlierPackage) {
            checksum = placeLargePackage(check);
            QVERIFY(!checksum.isEmpty());
        }
        server.setRoute("/v1/update-linux.json", TestHttpServer::Mode::Ok,
            signedManifest(server.url(QStringLiteral("/slow/") + packageName), checksum));
        server.setRoute("/slow/" + packageName.toUtf8(), TestHttpServer::Mode::Ok, package);
        if (!hangingPath.isEmpty()) {
            server.setRoute(hangingPath, TestHttpServer::Mode::Hang);
        }
        const int requestsBefore = server.requestCount(hangingPath);

        // The clock stands still: only the cancel can end a wait or a request.
        const bool waits = hangingPath.isEmpty() && !earlierPackage;
        check.service = std::make_unique<UpdateService>(check.test.environment(), check.clock);
        check.service->setCheckerSetup([this, waits](UpdatesCheckerWorker &worker) {
            // 600000 ms is ten minutes, and the ManualClock never moves here, so the check waits
            // until cancelled.
            worker.setStartDelay(waits ? 600000 : 0);
            worker.setApiBaseUrl(server.url(QStringLiteral("/v1/")));
        });
        QSignalSpy available(check.service.get(), &UpdateService::updateAvailable);
        QSignalSpy downloaded(check.service.get(), &UpdateService::updateDownloaded);
        check.service->initialize();
        HoldAtMessage hold(holdAt);
        check.service->startChecking(check.appDir.path());
        if (waits) {
            // The start delay is then the only active timer.
            QTRY_COMPARE_WITH_TIMEOUT(check.clock.activeTimerCount(), 1, 20000);
        } else if (!hangingPath.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(server.requestCount(hangingPath) > requestsBefore, 20000);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(hold.isHolding(), 20000);
            // The cancel is there before the phase's first chunk.
            check.service->cancelChecking();
            hold.release();
        }
        // The check must stop within the time the service allows at shutdown.
        QVERIFY(check.service->stopChecking(UpdateService::stopWaitMs));
        // Lets any signal still queued for this thread reach the spies before they are counted.
        QCoreApplication::processEvents();
        QCOMPARE(available.count(), 0);
        QCOMPARE(downloaded.count(), 0);
        // Only the placed big.tar.gz may remain, with no .part and no .sig.
        QCOMPARE(check.updatesFiles(),
            earlierPackage ? QStringList { QStringLiteral("big.tar.gz") } : QStringList());
        // Cut short, not run to a verdict: the package is valid as far as it was checked.
        const QStringList verdicts = hold.laterMessages().filter(
            QRegularExpression(QStringLiteral("checksum|signature|refuse"),
                QRegularExpression::CaseInsensitiveOption));
        QVERIFY2(verdicts.isEmpty(), qPrintable(verdicts.join('\n')));
        // Leaves the shared server with harmless routes, so a hanging route cannot hold up a later
        // test.
        server.setRoute("/v1/update-linux.json", TestHttpServer::Mode::Ok, "{}");
        server.setRoute("/slow/" + packageName.toUtf8(), TestHttpServer::Mode::Ok, package);
    }

    // What the server serves for a kind of signature, and the signature the manifest gives;
    // nothing served when the package could not be made.
    void serve(Signature signature, QByteArray &served, QByteArray &signatureText) const
    {
        // The server holds what an attacker may serve: the checksum always matches the bytes
        // served, so only the signature tells a genuine package from another.
        served = package;
        // Starts from the genuine package and its signature, and each case changes one of them.
        // The checksum is later taken from whatever is served, so it always matches.
        signatureText = UpdateSignature::sign(package, secretKey);
        switch (signature) {
        case Signature::Right:
            break;
        case Signature::FlippedByte:
            // Flips the lowest bit of byte 1000. The package is over 200 KiB, so that byte exists.
            served[1000] = char(served.at(1000) ^ 0x01);
            break;
        case Signature::OtherPackage:
            // A valid signature, but over different bytes.
            signatureText = UpdateSignature::sign(package + "x", secretKey);
            break;
        case Signature::OtherKey:
            signatureText = UpdateSignature::sign(package, otherSecret);
            break;
        case Signature::Missing:
            // Empty here; the test then removes the key from the manifest.
            signatureText.clear();
            break;
        case Signature::NotBase64:
            signatureText = "%%%not base64%%%";
            break;
        case Signature::SignedNonPackage:
            // A shell line, correctly signed, that is not an archive at all.
            served = "#!/bin/sh\n";
            signatureText = UpdateSignature::sign(served, secretKey);
            break;
        case Signature::SignedRunningRelease:
            served = runningRelease;
            signatureText = UpdateSignature::sign(served, secretKey);
            break;
        case Signature::SignedLaterRelease:
            served = laterRelease;
            signatureText = UpdateSignature::sign(served, secretKey);
            break;
        case Signature::SignedWithoutRelease:
            served = withoutRelease;
            signatureText = UpdateSignature::sign(served, secretKey);
            break;
        case Signature::SignedEscapingPackage: {
            // The temporary folder and its file go away at the end of this block, after the bytes
            // were read.
            const QTemporaryDir scratch;
            const QString hostile = scratch.filePath(QStringLiteral("escaping.tar.gz"));
            const bool written = RawTar::write(hostile,
                { { QStringLiteral("tamarune"), RawTar::Entry::File, "#!/bin/sh\n", 0755 },
                    { QStringLiteral("../escape"), RawTar::Entry::File, "out", 0644 } });
            // Empty when the archive could not be written, which the test's check of served
            // catches.
            served = written ? FileContent::read(hostile) : QByteArray();
            signatureText = UpdateSignature::sign(served, secretKey);
            break;
        }
        }
    }

    // The next version's manifest for the package, signed, at link.
    QByteArray signedManifest(const QString &link, const QByteArray &checksum = {}) const
    {
        QJsonObject manifest = versionObject(nextVersion());
        manifest.insert("update_link", link);
        // A non-empty checksum replaces the package's own, as for the 200 MiB earlier download.
        // The signature always covers package.
        manifest.insert(
            "checksum", QString::fromLatin1(checksum.isEmpty() ? sha1(package) : checksum));
        manifest.insert(
            "signature", QString::fromLatin1(UpdateSignature::sign(package, secretKey)));
        return QJsonDocument(manifest).toJson();
    }

private:
    // Shared by every test function, so routes and request counts persist between them.
    TestHttpServer server;
    QByteArray publicKey;
    QByteArray secretKey;
    QByteArray otherSecret;
    QByteArray package;
    QByteArray runningRelease;
    QByteArray laterRelease;
    QByteArray withoutRelease;
    // Incremented for each new package path, so no two tests share a route.
    int serial = 0;
};

QTEST_GUILESS_MAIN(TestUpdatesChecker)
#include "tst_UpdatesChecker.moc"
