// An update from the publisher's side to the user's: the real program, installed with
// `cmake --install` into a temporary prefix, finds a newer package made and signed by
// tamarune-release on a local server, downloads it and offers to install it; "Upgrade" closes
// it, hatchkit installs the package and starts the new program (a stand-in that records its
// start and its command line), and the next check removes the backups hatchkit left. A
// portable copy is started again as one.

#include "DesktopSession.h"
#include "FileContent.h"
#include "JsonFile.h"
#include "Program.h"
#include "TestHttpServer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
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

// The share of pixels that differ: the dialog dims the whole window, a blinking cursor does not.
double changedShare(const QImage &before, const QImage &after)
{
    if (before.size() != after.size() || before.isNull()) {
        return 1.0;
    }
    qint64 changed = 0;
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            changed += before.pixel(x, y) != after.pixel(x, y) ? 1 : 0;
        }
    }
    return double(changed) / (double(before.width()) * before.height());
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
        const QString key = work.filePath(QStringLiteral("release.key"));
        QByteArray publicKey;
        QVERIFY(run(QStringLiteral(RELEASE_TOOL), { "keygen", key }, &publicKey));
        this->publicKey = publicKey.trimmed();
        QVERIFY(writeExecutable(work.filePath(QStringLiteral("stage/bin/tamarune")),
            "#!/bin/sh\necho \"started $*\" > \"$UPDATE_E2E_MARKER\"\n"));
        const QString package = work.filePath(QStringLiteral("tamarune-1.0.2.0.tar.gz"));
        QVERIFY(run(QStringLiteral(RELEASE_TOOL),
            { "pack", work.filePath(QStringLiteral("stage")), package }));
        QVERIFY(run(QStringLiteral(RELEASE_TOOL),
            { "manifest", package, key, "1.0.2.0", server.url(QStringLiteral("/pkg/")) }));
        TestHttpServer::Route route;
        route.body = FileContent::read(package);
        QVERIFY(!route.body.isEmpty());
        route.contentType = "application/gzip";
        server.setRoute("/pkg/tamarune-1.0.2.0.tar.gz", route);
        manifest = FileContent::read(work.filePath(QStringLiteral("update-linux.json")));
        QVERIFY(!manifest.isEmpty());
        server.setRoute("/v1/update-linux.json", TestHttpServer::Mode::Ok, manifest);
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
        server.setRoute("/v1/update-linux.json", TestHttpServer::Mode::Ok,
            R"({"major_version":1,"minor_version":0,"fix_version":1,"hotfix_version":0})");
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
        const QRect window(QPoint(0, 0), app.geometry().size());
        const QImage before = app.grab(window);
        if (!QTest::qWaitFor(
                [&] { return changedShare(before, app.grab(window)) > 0.5; }, stepTimeoutMs)) {
            return false;
        }
        app.stillGrab(window);
        const QPoint upgrade(window.width() / 2 - 70, window.height() / 2 + 32);
        if (!app.click(upgrade) || !app.process().waitForFinished(stepTimeoutMs)) {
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
