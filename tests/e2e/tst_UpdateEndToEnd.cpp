// An update from the publisher's side to the user's: the real program, installed with
// `cmake --install` into a temporary prefix, finds a newer package made and signed by
// tamarune-release on a local server, downloads it and offers to install it; "Upgrade" closes
// it, hatchkit installs the package and starts the new program (a stand-in that records its
// start and its command line), and the next check removes the backups hatchkit left. A
// portable copy is started again as one.

#include "Common/Version.h"
#include "DesktopSession.h"
#include "FileContent.h"
#include "JsonFile.h"
#include "Program.h"
#include "ReleasePublisher.h"
#include "TestHttpServer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

bool run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool finished = process.waitForFinished(120000);
    const QByteArray text = process.readAll();
    if (output != nullptr) {
        *output = text;
    }
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning().noquote() << program << arguments.join(' ') << "failed:" << text;
        return false;
    }
    return true;
}

bool writeExecutable(const QString &path, const QByteArray &content)
{
    return FileContent::write(path, content)
        && QFile::setPermissions(path,
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

} // namespace

class TestUpdateEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(session.start(), qPrintable(session.errorString()));
        QVERIFY2(session.newUser(), qPrintable(session.errorString()));
        QVERIFY(prefix.isValid() && work.isValid());
        QVERIFY(run(QStringLiteral(CMAKE_COMMAND),
            { "--install", QStringLiteral(BUILD_DIR), "--prefix", prefix.path() }));
        bin = prefix.filePath(QStringLiteral("bin"));

        // The publisher's side, as the README tells it.
        ReleasePublisher publisher(QStringLiteral(RELEASE_TOOL), work.path());
        QVERIFY(publisher.makeKey());
        publicKey = publisher.publicKey();
        QVERIFY(writeExecutable(work.filePath(QStringLiteral("stage/bin/tamarune")),
            "#!/bin/sh\necho \"started $*\" > \"$UPDATE_E2E_MARKER\"\n"));
        Common::Version next = Common::Version::current();
        ++next.fix;
        QVERIFY(publisher.publish(work.filePath(QStringLiteral("stage")), next,
            QStringLiteral("tamarune-1.0.2.0.tar.gz"), server));
        manifest = FileContent::read(work.filePath(QStringLiteral("update-linux.json")));
        QVERIFY(!manifest.isEmpty());
    }

    void upgradeInstallsTheDownloadedPackage()
    {
        Program app(environment(), QDir(bin).filePath(QStringLiteral("tamarune")));
        QVERIFY2(app.waitForWindow(), app.output().constData());
        const QString state = session.dataFile(QStringLiteral("states/updater.json"));
        QTRY_VERIFY_WITH_TIMEOUT(
            !readJsonObject(state).value("pathToUpdate").toString().isEmpty(), 30000);
        const QString downloaded = readJsonObject(state).value("pathToUpdate").toString();
        QCOMPARE(QFileInfo(downloaded).fileName(), QStringLiteral("tamarune-1.0.2.0.tar.gz"));
        QVERIFY(QFile::exists(downloaded + ".sig"));

        QVERIFY(upgradeThroughTheOffer(app));

        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker()), 30000);
        // Without arguments: the copy was not portable.
        QCOMPARE(FileContent::read(marker()), QByteArray("started \n"));
        const QJsonObject journal = readJsonObject(
            QFileInfo(downloaded).dir().filePath(QStringLiteral("hatchkit-journal.json")));
        QCOMPARE(journal.value("state").toString(), QStringLiteral("installed"));
        QCOMPARE(journal.value("backups").toArray().toVariantList(), { "tamarune.bak" });
        QVERIFY(QFile::exists(QDir(bin).filePath(QStringLiteral("tamarune.bak"))));
    }

    void nextCheckRemovesTheBackups()
    {
        // The next start of the real program (kept aside as a copy) finds itself up to date.
        const Common::Version running = Common::Version::current();
        server.setRoute("/v1/update-linux.json", TestHttpServer::Mode::Ok,
            QJsonDocument(QJsonObject { { "major_version", running.major },
                              { "minor_version", running.minor }, { "fix_version", running.fix },
                              { "hotfix_version", running.hotfix } })
                .toJson());
        const QString copy = QDir(bin).filePath(QStringLiteral("tamarune-next"));
        QVERIFY(QFile::exists(QDir(bin).filePath(QStringLiteral("tamarune.bak"))));
        QVERIFY(QFile::copy(QDir(bin).filePath(QStringLiteral("tamarune.bak")), copy));
        Program app(environment(), copy);
        QVERIFY2(app.waitForWindow(), app.output().constData());
        QTRY_VERIFY_WITH_TIMEOUT(
            !QFile::exists(QDir(bin).filePath(QStringLiteral("tamarune.bak"))), 30000);
        QCOMPARE(app.close(), 0);
        // What is not the installer's stays.
        QVERIFY(QFile::exists(QDir(bin).filePath(QStringLiteral("hatchkit"))));
        QVERIFY(QFile::exists(QDir(bin).filePath(QStringLiteral("tamarune"))));
    }

    void portableCopyIsStartedAgainAsOne()
    {
        QTemporaryDir portable;
        QVERIFY(run(QStringLiteral(CMAKE_COMMAND),
            { "--install", QStringLiteral(BUILD_DIR), "--prefix", portable.path() }));
        const QString portableBin = portable.filePath(QStringLiteral("bin"));
        server.setRoute("/v1/update-linux.json", TestHttpServer::Mode::Ok, manifest);
        QFile::remove(marker());
        Program app(environment(), QDir(portableBin).filePath(QStringLiteral("tamarune")),
            { "--portable" });
        QVERIFY2(app.waitForWindow(), app.output().constData());
        // Its data lies beside it.
        const QString state
            = QDir(portableBin).filePath(QStringLiteral("settings/states/updater.json"));
        QTRY_VERIFY_WITH_TIMEOUT(
            !readJsonObject(state).value("pathToUpdate").toString().isEmpty(), 30000);

        QVERIFY(upgradeThroughTheOffer(app));

        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker()), 30000);
        QCOMPARE(FileContent::read(marker()), QByteArray("started --portable\n"));
    }

private:
    // The offer comes within one turn of the window's idle poll; "Upgrade" on it ends the
    // program.
    bool upgradeThroughTheOffer(Program &app)
    {
        if (!app.clickUpgradeOnTheOffer() || !app.process().waitForFinished(stepTimeoutMs)) {
            qWarning().noquote() << app.output();
            return false;
        }
        return true;
    }

    QString marker() const { return work.filePath(QStringLiteral("started")); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = session.environment();
        environment.insert(QStringLiteral("TAMARUNE_API_URL"), server.url(QStringLiteral("/v1/")));
        environment.insert(QStringLiteral("TAMARUNE_UPDATE_KEY"), QString::fromLatin1(publicKey));
        environment.insert(QStringLiteral("UPDATE_E2E_MARKER"), marker());
        return environment;
    }

    DesktopSession session;
    TestHttpServer server;
    QTemporaryDir prefix;
    QTemporaryDir work;
    QString bin;
    QByteArray publicKey;
    QByteArray manifest;
};

QTEST_MAIN(TestUpdateEndToEnd)
#include "tst_UpdateEndToEnd.moc"
