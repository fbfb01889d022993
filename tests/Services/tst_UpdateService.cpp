// The update state across starts and the hand-over to the installer: a stand-in hatchkit in a
// temporary application folder records the command line it was started with.

#include "Services/UpdateService.h"
#include "Services/UpdatesCheckerWorker.h"
#include "Update/InstallJournal.h"
#include "Update/UpdateSignature.h"

#include "FileContent.h"
#include "ManualClock.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using Services::UpdatesCheckerWorker;
using Services::UpdateService;
using Update::InstallJournal;
using Update::UpdateSignature;

namespace {

// Records an update as the state file would hold it. The full version is ten times the version, so
// 5 gives 50, and a version of 0 means no update. Returns whether the file was written.
bool writeState(TestEnvironment &test, int version, const QString &path)
{
    return test.writeFile(QStringLiteral("states/updater.json"),
        QJsonDocument(
            QJsonObject { { "availableUpdateVersion", version },
                { "availableUpdateFullVersion", version * 10 }, { "pathToUpdate", path } })
            .toJson());
}

// Parses the state file. Unreadable or invalid JSON gives an empty object, in which every value
// reads as 0 or empty.
QJsonObject readState(TestEnvironment &test)
{
    return QJsonDocument::fromJson(test.readFile(QStringLiteral("states/updater.json"))).object();
}

// The same data folder, started as a portable copy would be.
class PortableEnvironment : public Common::ISystemEnvironment
{
public:
    // Forwards the folders and answers of the wrapped environment, except that it reports a
    // portable copy that is never in memory only. It keeps a reference, so the wrapped environment
    // must outlive it.
    explicit PortableEnvironment(Common::ISystemEnvironment &environment)
        : environment(environment)
    { }
    QString getConfigsRoot() const override { return environment.getConfigsRoot(); }
    QString path(const QStringList &segments) override { return environment.path(segments); }
    bool ensureDirExists(const QStringList &segments) override
    {
        return environment.ensureDirExists(segments);
    }
    bool getIsInMemoryOnly() const override { return false; }
    bool getIsPortable() const override { return true; }

private:
    Common::ISystemEnvironment &environment;
};

} // namespace

class TestUpdateService : public QObject
{
    Q_OBJECT

private slots:
    // A fresh key pair per run. The public half goes into the environment before any service is
    // built, and the secret half signs the packages below.
    void initTestCase()
    {
        setTamaruneIdentity();
        QVERIFY(UpdateSignature::generateKeyPair(publicKey, secretKey));
        qputenv("TAMARUNE_UPDATE_KEY", publicKey);
    }

    // Removes the key again, so nothing that runs after this test case sees it.
    void cleanupTestCase() { qunsetenv("TAMARUNE_UPDATE_KEY"); }

    // A stored version must be newer than the running one to survive a start. A stored 0 stays 0
    // either way.
    void startForgetsUpdatesThatAreNotNewer_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("kept");
        QTest::addRow("none") << 0 << true;
        const int running = UpdatesCheckerWorker::currentVersion;
        QTest::addRow("older") << running - 1 << false;
        QTest::addRow("the running version") << running << false;
        QTest::addRow("newer") << running + 1 << true;
    }

    // After initialize and updateSettings, the state file holds what the start decided. A version
    // that is not newer is set to 0 and its path cleared.
    void startForgetsUpdatesThatAreNotNewer()
    {
        QFETCH(int, stored);
        QFETCH(bool, kept);
        TestEnvironment test;
        QVERIFY(writeState(test, stored, QStringLiteral("/x/p.tar.gz")));
        ManualClock clock;
        UpdateService service(test.environment(), clock);
        service.initialize();
        service.updateSettings();
        const QJsonObject state
            = QJsonDocument::fromJson(test.readFile(QStringLiteral("states/updater.json")))
                  .object();
        // Rows marked kept expect the stored value back; the others expect 0.
        QCOMPARE(state.value("availableUpdateVersion").toInt(), kept ? stored : 0);
        QCOMPARE(state.value("pathToUpdate").toString(),
            kept ? QStringLiteral("/x/p.tar.gz") : QString());
        // Never read, and left as it was.
        QCOMPARE(state.value("availableUpdateFullVersion").toInt(), stored * 10);
    }

    // Rows give whether the user asked for the upgrade, the version recorded and whether the
    // signature matches the package. They also give whether the installer should start and whether
    // the service runs as a portable copy.
    void installerStartsOnlyWhenAskedForANewerVerifiedPackage_data()
    {
        QTest::addColumn<bool>("requested");
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("signatureVerifies");
        QTest::addColumn<bool>("started");
        QTest::addColumn<bool>("portable");
        const int running = UpdatesCheckerWorker::currentVersion;
        QTest::addRow("asked, newer, signed") << true << running + 1 << true << true << false;
        QTest::addRow("a portable copy") << true << running + 1 << true << true << true;
        QTest::addRow("not asked") << false << running + 1 << true << false << false;
        QTest::addRow("the running version") << true << running << true << false << false;
        // The signature covers other bytes than the package file holds, as if the file changed
        // after it was checked.
        QTest::addRow("package changed since the check")
            << true << running + 1 << false << false << false;
    }

    void installerStartsOnlyWhenAskedForANewerVerifiedPackage()
    {
        QFETCH(bool, requested);
        QFETCH(int, version);
        QFETCH(bool, signatureVerifies);
        QFETCH(bool, started);
        QFETCH(bool, portable);

        TestEnvironment test;
        PortableEnvironment portableEnvironment(test.environment());
        QTemporaryDir appDir;
        const QString record = appDir.filePath(QStringLiteral("arguments.txt"));
        const QString hatchkit = appDir.filePath(QStringLiteral("hatchkit"));
        // The installer script writes its arguments, one per line, to a .part file and then
        // renames it. The test therefore never reads a record that is only half written.
        QVERIFY(FileContent::write(hatchkit,
            "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/arguments.part\"\n"
            "mv \"$(dirname \"$0\")/arguments.part\" \"$(dirname \"$0\")/arguments.txt\"\n"));
        // Owner read and execute only, which is enough for the service to run the script.
        QVERIFY(QFile::setPermissions(hatchkit, QFile::ReadOwner | QFile::ExeOwner));
        const QString package = test.filePath(QStringLiteral("updates/tamarune-1.0.2.0.tar.gz"));
        QVERIFY(QDir().mkpath(QFileInfo(package).path()));
        QVERIFY(FileContent::write(package, "package"));
        // The .sig beside the package is made over either "package" or "another", and only the
        // first matches the file.
        QVERIFY(FileContent::write(package + ".sig",
            UpdateSignature::sign(signatureVerifies ? "package" : "another", secretKey)));
        QVERIFY(writeState(test, version, package));

        ManualClock clock;
        UpdateService service(portable
                ? static_cast<Common::ISystemEnvironment &>(portableEnvironment)
                : test.environment(),
            clock);
        // Starting the service with appDir makes the script placed there the installer it runs.
        service.initialize(appDir.path());
        // The check itself fails at once: nothing listens at that address.
        service.setCheckerSetup([](Services::UpdatesCheckerWorker &worker) {
            worker.setStartDelay(0);
            worker.setApiBaseUrl(QStringLiteral("http://127.0.0.1:1/v1/"));
        });
        // tryToUpgrade is called only after stopChecking has returned true within 10 seconds.
        service.doStartChecking(service.getPathToUpdate(), appDir.path());
        QVERIFY(service.stopChecking(10000));
        service.setUpgradeRequested(requested);
        // Returns whether the installer was started. A refusal must leave an error text and no
        // record file.
        QCOMPARE(service.tryToUpgrade(), started);
        if (!started) {
            QVERIFY(!service.upgradeError().isEmpty());
            QVERIFY(!QFile::exists(record));
            return;
        }
        // Waits for the record file, which appears only after the rename.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 10000);
        const QStringList arguments
            = QString::fromUtf8(FileContent::read(record)).split('\n', Qt::SkipEmptyParts);
        // At least eleven lines, so at(5), the value after -l, exists before the whole list is
        // compared.
        QVERIFY(arguments.size() >= 11);
        const QString logPath = arguments.at(5);
        QStringList expected { "-force-update", "-gui", "-install-path", appDir.path(), "-l",
            logPath, "-launch-exe", "tamarune", "-package-path", package, "-stdout" };
        // Only a portable copy appends the pair -launch-arg --portable at the end.
        if (portable) {
            expected << "-launch-arg"
                     << "--portable";
        }
        QCOMPARE(arguments, expected);
        // Named after the program's clock.
        QCOMPARE(logPath,
            test.filePath(
                QStringLiteral("logs/") + UpdateService::makeInstallerLogName(clock.now())));
    }

    // Rows pair a journal outcome and exit code with a text the failure message must contain,
    // empty when nothing should be told. They also say whether the offered version counts as
    // refused afterwards.
    void startTellsOnceOfAFailedInstallation_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("refused");
        QTest::addRow("installed") << "installed" << 0 << QString() << false;
        QTest::addRow("the program did not close")
            << "not-installed" << 2 << "did not close in time" << false;
        QTest::addRow("not verified") << "rolled-back" << 3 << "could not be verified" << true;
        QTest::addRow("refused") << "rolled-back" << 4 << "does not fit" << true;
        QTest::addRow("rolled back") << "rolled-back" << 5 << "left as it was" << true;
        QTest::addRow("pieces") << "rollback-failed" << 6 << ".bak files" << true;
        // An interrupted install is told but not refused, so the offer stays.
        QTest::addRow("cut short") << "interrupted" << -1 << "interrupted" << false;
    }

    void startTellsOnceOfAFailedInstallation()
    {
        QFETCH(QString, outcome);
        QFETCH(int, exitCode);
        QFETCH(QString, reason);
        QFETCH(bool, refused);
        TestEnvironment test;
        QTemporaryDir appDir;
        // One past the running version, so without a refusal a start would keep it.
        const int offered = UpdatesCheckerWorker::currentVersion + 1;
        QVERIFY(writeState(test, offered, QStringLiteral("/x/p.tar.gz")));
        InstallJournal journal;
        journal.state = outcome;
        journal.exitCode = exitCode;
        // The canonical form resolves any symbolic links in the temporary folder's path.
        journal.installPath = QDir(appDir.path()).canonicalPath();
        journal.time = QDateTime(QDate(2026, 12, 6), QTime(1, 2, 3), Qt::UTC);
        QVERIFY(QDir().mkpath(test.filePath(QStringLiteral("updates"))));
        QVERIFY(journal.write(test.filePath(QStringLiteral("updates/hatchkit-journal.json"))));

        ManualClock clock;
        // Two services on the same data folder act as two starts of the program. The failure must
        // be told only on the first, while a refusal persists into the second.
        for (int start = 1; start <= 2; ++start) {
            UpdateService service(test.environment(), clock);
            QSignalSpy told(&service, &UpdateService::installFailed);
            service.initialize(appDir.path());
            // Told once on the first start, and only for rows that have a reason; "installed" is
            // never told.
            QCOMPARE(told.count(), start == 1 && !reason.isEmpty() ? 1 : 0);
            if (!told.isEmpty()) {
                QVERIFY2(told.first().first().toString().contains(reason),
                    qPrintable(told.first().first().toString()));
            }
            QCOMPARE(service.refusedUpdateVersion(), refused ? offered : 0);
        }
        const QJsonObject state = readState(test);
        // After both starts, a refused version is gone from the state along with its path; any
        // other outcome keeps the offer.
        QCOMPARE(state.value("availableUpdateVersion").toInt(), refused ? 0 : offered);
        QCOMPARE(state.value("pathToUpdate").toString().isEmpty(), refused);
    }

    // A journal left in the installing state. initialize restores the program from its .bak copy,
    // removes the .bak and the file the install added, and tells of the interruption once.
    void startUndoesAnInstallationCutShort()
    {
        TestEnvironment test;
        QTemporaryDir appDir;
        const QString program = appDir.filePath(QStringLiteral("tamarune"));
        QVERIFY(FileContent::write(program, "new"));
        QVERIFY(FileContent::write(program + ".bak", "old"));
        QVERIFY(FileContent::write(appDir.filePath(QStringLiteral("added")), "new"));
        InstallJournal journal;
        journal.state = InstallJournal::installing();
        journal.installPath = QDir(appDir.path()).canonicalPath();
        journal.time = QDateTime::currentDateTimeUtc();
        journal.files = { { QStringLiteral("tamarune"), true, false },
            { QStringLiteral("added"), false, false } };
        QVERIFY(QDir().mkpath(test.filePath(QStringLiteral("updates"))));
        QVERIFY(journal.write(test.filePath(QStringLiteral("updates/hatchkit-journal.json"))));

        ManualClock clock;
        UpdateService service(test.environment(), clock);
        QSignalSpy told(&service, &UpdateService::installFailed);
        service.initialize(appDir.path());

        QCOMPARE(FileContent::read(program), QByteArray("old"));
        QVERIFY(!QFile::exists(program + ".bak"));
        QVERIFY(!QFile::exists(appDir.filePath(QStringLiteral("added"))));
        QCOMPARE(told.count(), 1);
        QVERIFY(told.first().first().toString().contains("interrupted"));
    }

    // The name is built from the UTC fields even when the time given carries a five-hour offset,
    // so the hour field stays 01 rather than the offset hour.
    void installerLogIsNamedInUtc()
    {
        const QDateTime utc(QDate(2026, 12, 6), QTime(1, 16, 47, 123), Qt::UTC);
        QCOMPARE(UpdateService::makeInstallerLogName(utc.toOffsetFromUtc(-5 * 3600)),
            QStringLiteral("hatchkit-06122026-011647-123.log"));
    }

private:
    // Made once in initTestCase and shared by every test function.
    QByteArray publicKey;
    QByteArray secretKey;
};

// No GUI objects are needed, so only a core application is created.
QTEST_GUILESS_MAIN(TestUpdateService)
#include "tst_UpdateService.moc"
