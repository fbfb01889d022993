// A whole release, rehearsed: these sources as they are (version A) installed with
// `cmake --install` into a temporary prefix; the same sources as the next version (B) packed and
// signed with tamarune-release and served with their manifest on 127.0.0.1. The real program A
// downloads B, "Upgrade" hands it to hatchkit, and the program it starts again is B: it says so
// in --version and in the user agent of its requests, and does not offer B again.
//
// B is not a second build of everything: its programs are the very objects of this build, linked
// with the one object that holds the version compiled for B (tests/e2e/CMakeLists.txt).

#include "Common/Version.h"
#include "DesktopSession.h"
#include "FileContent.h"
#include "JsonFile.h"
#include "Program.h"
#include "ReleasePublisher.h"
#include "TestHttpServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

namespace {

// Installing and packing a whole build may take longer than a tool's question.
constexpr int buildStepTimeoutMs = 120000;

bool run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    bool ok = false;
    const QByteArray said = runTool(program, arguments, &ok, buildStepTimeoutMs);
    if (output != nullptr) {
        *output = said;
    }
    return ok;
}

bool replaceWith(const QString &from, const QString &to)
{
    return (!QFile::exists(to) || QFile::remove(to)) && QFile::copy(from, to)
        && QFile::setPermissions(to,
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

// The process running the program at path, started by hatchkit rather than by this test; 0
// when there is none.
pid_t processRunning(const QString &path)
{
    const QString wanted = QFileInfo(path).canonicalFilePath();
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString folder = it.next();
        bool isPid = false;
        const pid_t pid = it.fileName().toInt(&isPid);
        if (isPid && QFile::symLinkTarget(folder + QStringLiteral("/exe")) == wanted) {
            return pid;
        }
    }
    return 0;
}

} // namespace

class TestReleaseRehearsal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(session.start(), qPrintable(session.errorString()));
        QVERIFY2(session.newUser(), qPrintable(session.errorString()));
        QVERIFY(prefix.isValid() && work.isValid());
        QVERIFY(Common::Version::parse(QStringLiteral(NEXT_VERSION), next));
        QVERIFY(next.isNewerThan(Common::Version::current()));

        // A, as a user installs it.
        QVERIFY(run(QStringLiteral(CMAKE_COMMAND),
            { "--install", QStringLiteral(BUILD_DIR), "--prefix", prefix.path() }));
        bin = prefix.filePath(QStringLiteral("bin"));

        // B, laid out the same way, with the programs built as B.
        const QString stage = work.filePath(QStringLiteral("stage"));
        QVERIFY(run(QStringLiteral(CMAKE_COMMAND),
            { "--install", QStringLiteral(BUILD_DIR), "--prefix", stage }));
        QVERIFY(replaceWith(QStringLiteral(NEXT_PROGRAM), stage + QStringLiteral("/bin/tamarune")));
        QVERIFY(
            replaceWith(QStringLiteral(NEXT_INSTALLER), stage + QStringLiteral("/bin/hatchkit")));
        QByteArray said;
        QVERIFY(run(stage + QStringLiteral("/bin/tamarune"), { "--version" }, &said));
        QCOMPARE(said.trimmed(), "Tamarune " + next.toString().toUtf8());

        // The publisher's side, as the README tells it.
        ReleasePublisher publisher(QStringLiteral(RELEASE_TOOL), work.path());
        QVERIFY(publisher.makeKey());
        publicKey = publisher.publicKey();
        packageName = QStringLiteral("tamarune-%1.tar.gz").arg(next.toString());
        QVERIFY(publisher.publish(stage, next, packageName, server));
    }

    void cleanupTestCase()
    {
        // Started by hatchkit, not by this test: asked to end the orderly way.
        const pid_t relaunched = processRunning(QDir(bin).filePath(QStringLiteral("tamarune")));
        if (relaunched > 0) {
            ::kill(relaunched, SIGTERM);
            QTRY_VERIFY_WITH_TIMEOUT(
                !QFile::exists(QStringLiteral("/proc/%1").arg(relaunched)), stepTimeoutMs);
        }
    }

    void aDownloadsBAndHatchkitInstallsIt()
    {
        Program app(environment(), QDir(bin).filePath(QStringLiteral("tamarune")));
        QVERIFY2(app.waitForWindow(), app.output().constData());
        const QString state = session.dataFile(QStringLiteral("states/updater.json"));
        QTRY_VERIFY_WITH_TIMEOUT(
            !readJsonObject(state).value("pathToUpdate").toString().isEmpty(), 30000);
        QCOMPARE(QFileInfo(readJsonObject(state).value("pathToUpdate").toString()).fileName(),
            packageName);
        const QList<TestHttpServer::Request> asked = server.requests("/v1/update-linux.json");
        QVERIFY(!asked.isEmpty());
        QVERIFY2(
            asked.last()
                .headers.value("user-agent")
                .startsWith("Tamarune/" + Common::Version::current().toString().toUtf8() + " ("),
            asked.last().headers.value("user-agent").constData());
        requestsBeforeUpgrade = asked.size();

        QVERIFY(app.clickUpgradeOnTheOffer());
        QVERIFY2(app.process().waitForFinished(stepTimeoutMs), app.output().constData());
    }

    void theProgramStartedAgainIsB()
    {
        // hatchkit starts B, whose own check asks for the manifest as B.
        QTRY_VERIFY_WITH_TIMEOUT(
            server.requestCount("/v1/update-linux.json") > requestsBeforeUpgrade, 60000);
        const QByteArray userAgent
            = server.requests("/v1/update-linux.json").last().headers.value("user-agent");
        QVERIFY2(userAgent.startsWith("Tamarune/" + next.toString().toUtf8() + " ("),
            userAgent.constData());
        QVERIFY(processRunning(QDir(bin).filePath(QStringLiteral("tamarune"))) > 0);
        QByteArray said;
        QVERIFY(run(QDir(bin).filePath(QStringLiteral("tamarune")), { "--version" }, &said));
        QCOMPARE(said.trimmed(), "Tamarune " + next.toString().toUtf8());
        // The signed version came along, and names the installed release.
        QVERIFY(FileContent::read(QDir(bin).filePath(QStringLiteral("tamarune-release.json")))
                    .contains(next.toString().toUtf8()));
    }

    void bDoesNotOfferItselfAgain()
    {
        // B's check ends by removing what hatchkit kept of A, as a check that finds the program
        // up to date does.
        QTRY_VERIFY_WITH_TIMEOUT(
            !QFile::exists(QDir(bin).filePath(QStringLiteral("tamarune.bak"))), 60000);
        const QString state = session.dataFile(QStringLiteral("states/updater.json"));
        QVERIFY(readJsonObject(state).value("pathToUpdate").toString().isEmpty());
        QCOMPARE(server.requestCount(packagePath()), 1);
    }

private:
    QByteArray packagePath() const { return ReleasePublisher::packagePath(packageName); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = session.environment();
        environment.insert(QStringLiteral("TAMARUNE_API_URL"), server.url(QStringLiteral("/v1/")));
        environment.insert(QStringLiteral("TAMARUNE_UPDATE_KEY"), QString::fromLatin1(publicKey));
        return environment;
    }

    DesktopSession session;
    TestHttpServer server;
    QTemporaryDir prefix;
    QTemporaryDir work;
    QString bin;
    QString packageName;
    QByteArray publicKey;
    Common::Version next;
    int requestsBeforeUpgrade = 0;
};

QTEST_MAIN(TestReleaseRehearsal)
#include "tst_ReleaseRehearsal.moc"
