// hatchkit run as a real child process on packages made here: with the publisher's tool for
// good ones, with libarchive directly for hostile ones.

#include "FileContent.h"
#include "RawTar.h"
#include "Update/InstallRecovery.h"
#include "Update/ReleaseFile.h"
#include "Update/UpdateSignature.h"

#include "Common/Version.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using Update::InstallRecovery;
using Update::UpdateSignature;

namespace {

const QByteArray oldProgram = "#!/bin/sh\necho old >> \"$(dirname \"$0\")/../marker\"\n";
const QByteArray newProgram = "#!/bin/sh\necho new >> \"$(dirname \"$0\")/../marker\"\n";

// The release after the one built here, which hatchkit is.
Common::Version nextVersion()
{
    Common::Version next = Common::Version::current();
    ++next.fix;
    return next;
}

bool setMode(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

bool writeFile(const QString &path, const QByteArray &content, mode_t mode = 0644)
{
    return FileContent::write(path, content) && setMode(path, mode);
}

// Everything below a folder as it lies on disk: kinds, modes, contents and link targets.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat status
        {
        };
        ::lstat(QFile::encodeName(path).constData(), &status);
        QByteArray description = QByteArray::number(status.st_mode, 8) + ' ';
        if (S_ISLNK(status.st_mode)) {
            description += QFile::encodeName(QFile::symLinkTarget(path));
        } else if (S_ISREG(status.st_mode)) {
            description += QByteArray::number(static_cast<qulonglong>(status.st_ino)) + ' '
                + FileContent::read(path);
        }
        files.insert(QDir(folder).relativeFilePath(path), description);
    }
    return files;
}

// The changes on the disk that installing newRelease() into the scene makes, each one step: the
// plan, and the installation recorded; three for the program (unpacked, backed up, renamed
// over), four for the installer, whose earlier backup is moved aside, two for each new file and
// link (the release file among them), one for the new folder.
constexpr int installSteps = 18;

struct Run
{
    bool finished = false;
    int exitCode = -1;
    QByteArray output;
};

} // namespace

Q_DECLARE_METATYPE(QVector<RawTar::Entry>)

class HatchkitTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir keys;
    QByteArray publicKey;
    QByteArray secretKey;
    QString secretKeyFile;
    QByteArray otherSecretKey;
    QString hatchkit = QStringLiteral(HATCHKIT);

    // One scene per test: the program's folder "app", the updates folder, a folder beside them
    // that hostile packages aim at, and a marker file that every start of "tamarune" appends to.
    std::unique_ptr<QTemporaryDir> scene;

    QString at(const QString &relative) const { return scene->filePath(relative); }
    QString app() const { return at(QStringLiteral("app")); }
    QString packagePath() const { return at(QStringLiteral("updates/tamarune.tar.gz")); }
    QString journalPath() const { return at(QStringLiteral("updates/hatchkit-journal.json")); }
    QString logPath() const { return at(QStringLiteral("logs/hatchkit.log")); }

    bool makeScene()
    {
        scene = std::make_unique<QTemporaryDir>();
        // Every user may work here, so a run as "nobody" fails only where a test wants it to.
        return scene->isValid() && setMode(scene->path(), 0777)
            && writeFile(at(QStringLiteral("app/tamarune")), oldProgram, 0755)
            && writeFile(at(QStringLiteral("app/hatchkit")), "old installer", 0755)
            && writeFile(at(QStringLiteral("app/notes.txt")), "the user's own")
            && writeFile(at(QStringLiteral("app/plugins/libold.so")), "old plugin")
            && QDir().mkpath(at(QStringLiteral("outside")))
            && QDir().mkpath(at(QStringLiteral("logs")))
            && QDir().mkpath(at(QStringLiteral("updates"))) && setMode(app(), 0777)
            && setMode(at(QStringLiteral("app/plugins")), 0777)
            && setMode(at(QStringLiteral("logs")), 0777)
            && setMode(at(QStringLiteral("updates")), 0777);
    }

    // A package made as a publisher makes it, from a prefix's bin folder; returns its signature.
    QByteArray releasePackage(const QString &packageFile, const QVector<RawTar::Entry> &files)
    {
        const QString prefix = at(QStringLiteral("prefix-") + QFileInfo(packageFile).baseName());
        for (const RawTar::Entry &file : files) {
            const QString path = prefix + QStringLiteral("/bin/") + file.path;
            if (file.type == RawTar::Entry::Symlink) {
                QDir().mkpath(QFileInfo(path).absolutePath());
                ::symlink(file.content.constData(), QFile::encodeName(path).constData());
            } else {
                writeFile(path, file.content, static_cast<mode_t>(file.permissions));
            }
        }
        const QString version = nextVersion().toString();
        if (tool({ "pack", prefix, packageFile, version }) != 0
            || tool({ "manifest", packageFile, secretKeyFile, version,
                   "https://updates.example/tamarune/", prefix + "/update-linux.json" })
                != 0) {
            return {};
        }
        const QJsonObject manifest
            = QJsonDocument::fromJson(FileContent::read(prefix + "/update-linux.json")).object();
        return manifest.value(QStringLiteral("signature")).toString().toLatin1();
    }

    int tool(const QStringList &arguments)
    {
        QProcess process;
        process.start(QStringLiteral(RELEASE_TOOL), arguments);
        return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
            ? process.exitCode()
            : -1;
    }

    QVector<RawTar::Entry> newRelease() const
    {
        return {
            { "tamarune", RawTar::Entry::File, newProgram, 0755 },
            { "hatchkit", RawTar::Entry::File, "new installer", 0755 },
            { "plugins/libnew.so", RawTar::Entry::File, "new plugin", 0644 },
            { "share/readme", RawTar::Entry::File, "read me", 0644 },
            { "tamarune-current", RawTar::Entry::Symlink, "tamarune" },
        };
    }

    // Signed, and with the release file of the next version unless releaseFile says otherwise.
    bool signTar(const QVector<RawTar::Entry> &entries,
        const QByteArray &releaseFile = Update::ReleaseFile::content(nextVersion()))
    {
        QVector<RawTar::Entry> all = entries;
        if (!releaseFile.isNull()) {
            all.prepend({ Update::ReleaseFile::fileName(), RawTar::Entry::File, releaseFile });
        }
        return RawTar::write(packagePath(), all)
            && writeFile(packagePath() + ".sig",
                UpdateSignature::sign(FileContent::read(packagePath()), secretKey));
    }

    QStringList standardArguments() const
    {
        return { "-force-update", "-gui", "-install-path", app(), "-l", logPath(), "-launch-exe",
            "tamarune", "-package-path", packagePath(), "-stdout" };
    }

    QProcessEnvironment environment(bool withDisplay) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" }) {
            environment.remove(QLatin1String(name));
        }
        if (withDisplay) {
            environment.insert("QT_QPA_PLATFORM", "offscreen");
        }
        environment.insert("TAMARUNE_UPDATE_KEY", QString::fromLatin1(publicKey));
        return environment;
    }

    void start(QProcess &process, const QStringList &arguments, bool withDisplay = false,
        const QStringList &wrapper = {}, const QMap<QString, QString> &variables = {})
    {
        QProcessEnvironment environment = this->environment(withDisplay);
        for (auto it = variables.cbegin(); it != variables.cend(); ++it) {
            environment.insert(it.key(), it.value());
        }
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        const QStringList command = wrapper + QStringList { hatchkit } + arguments;
        process.start(command.first(), command.mid(1));
    }

    Run finish(QProcess &process)
    {
        Run run;
        run.finished
            = process.waitForFinished(90000) && process.exitStatus() == QProcess::NormalExit;
        run.exitCode = process.exitCode();
        run.output = process.readAll();
        return run;
    }

    Run runHatchkit(
        const QStringList &arguments, bool withDisplay = false, const QStringList &wrapper = {})
    {
        QProcess process;
        start(process, arguments, withDisplay, wrapper);
        return finish(process);
    }

    QStringList backupsOnDisk() const
    {
        QStringList found;
        QDirIterator it(
            app(), { "*.bak" }, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            found << QDir(app()).relativeFilePath(it.next());
        }
        found.sort();
        return found;
    }

    // The old program was put back in working order: it started and said so.
    void verifyOldProgramStarted()
    {
        QTRY_COMPARE_WITH_TIMEOUT(FileContent::read(at("marker")), QByteArray("old\n"), 20000);
    }

    QJsonObject journal() const
    {
        return QJsonDocument::fromJson(FileContent::read(journalPath())).object();
    }

    // Nothing changed, and the outcome recorded for the program to tell (none for a command
    // line that is not the program's).
    void verifyUntouched(const QMap<QString, QByteArray> &before, const Run &run)
    {
        QCOMPARE(snapshot(app()), before);
        QVERIFY2(snapshot(at("outside")).isEmpty(), run.output.constData());
        verifyOutcome(run.exitCode);
    }

    void verifyOutcome(int exitCode)
    {
        if (exitCode <= 1) {
            QVERIFY(!QFile::exists(journalPath()));
            return;
        }
        QCOMPARE(journal().value("state").toString(),
            exitCode == 2 ? QStringLiteral("not-installed") : QStringLiteral("rolled-back"));
        QCOMPARE(journal().value("exitCode").toInt(), exitCode);
    }

    // Every file the program had is there, and the program is either version, whole.
    void verifyRunnable(const QString &context)
    {
        for (const char *file : { "tamarune", "hatchkit", "notes.txt", "plugins/libold.so" }) {
            QVERIFY2(QFile::exists(at("app/") + file), qPrintable(context + ": " + file));
        }
        const QByteArray program = FileContent::read(at("app/tamarune"));
        QVERIFY2(program == oldProgram || program == newProgram, qPrintable(context));
        QVERIFY(QFileInfo(at("app/tamarune")).permissions() & QFile::ExeOwner);
    }

    void verifyNoTemporaryFiles()
    {
        const QStringList all = snapshot(app()).keys();
        QVERIFY2(all.filter(".hatchkit-").isEmpty(), qPrintable(all.join(' ')));
        QVERIFY(!QFile::exists(journalPath() + ".part"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(keys.isValid());
        QVERIFY(UpdateSignature::generateKeyPair(publicKey, secretKey));
        QByteArray unused;
        QVERIFY(UpdateSignature::generateKeyPair(unused, otherSecretKey));
        secretKeyFile = keys.filePath("secret.key");
        QVERIFY(writeFile(secretKeyFile, secretKey + '\n', 0600));
        if (::geteuid() == 0) {
            // The build folder may lie where "nobody" cannot reach, so it runs a copy.
            QVERIFY(setMode(keys.path(), 0755));
            hatchkit = keys.filePath("hatchkit");
            QVERIFY(QFile::copy(QStringLiteral(HATCHKIT), hatchkit) && setMode(hatchkit, 0755));
        }
    }

    void installsAPackage_data()
    {
        QTest::addColumn<bool>("withDisplay");
        QTest::addRow("silently, without a display") << false;
        QTest::addRow("with a progress window") << true;
    }

    void installsAPackage()
    {
        QFETCH(bool, withDisplay);
        QVERIFY(makeScene());
        const QByteArray signature = releasePackage(packagePath(), newRelease());
        QVERIFY(!signature.isEmpty());
        QVERIFY(writeFile(packagePath() + ".sig", signature + '\n'));
        QVERIFY(writeFile(at("app/hatchkit.bak"), "left by an earlier update"));

        const Run run = runHatchkit(standardArguments(), withDisplay);

        QVERIFY2(run.finished && run.exitCode == 0, run.output.constData());
        QCOMPARE(FileContent::read(at("app/tamarune")), newProgram);
        QVERIFY(QFileInfo(at("app/tamarune")).permissions() & QFile::ExeOwner);
        QCOMPARE(QFile::symLinkTarget(at("app/tamarune-current")), at("app/tamarune"));
        QCOMPARE(FileContent::read(at("app/plugins/libnew.so")), QByteArray("new plugin"));
        QCOMPARE(FileContent::read(at("app/share/readme")), QByteArray("read me"));
        QCOMPARE(FileContent::read(at("app/tamarune.bak")), oldProgram);
        QCOMPARE(FileContent::read(at("app/hatchkit.bak")), QByteArray("old installer"));
        // What the package does not name stays as it was.
        QCOMPARE(FileContent::read(at("app/notes.txt")), QByteArray("the user's own"));
        QCOMPARE(FileContent::read(at("app/plugins/libold.so")), QByteArray("old plugin"));

        const QJsonObject journal = this->journal();
        QCOMPARE(journal.value("state").toString(), QStringLiteral("installed"));
        QCOMPARE(journal.value("installPath").toString(), QDir(app()).canonicalPath());
        QStringList listed;
        for (const QJsonValue &backup : journal.value("backups").toArray()) {
            listed << backup.toString();
        }
        listed.sort();
        QCOMPARE(listed, backupsOnDisk());
        QCOMPARE(listed, QStringList({ "hatchkit.bak", "tamarune.bak" }));
        const QStringList all = snapshot(app()).keys();
        QVERIFY2(all.filter(".hatchkit-").isEmpty(), qPrintable(all.join(' ')));

        QTRY_COMPARE_WITH_TIMEOUT(FileContent::read(at("marker")), QByteArray("new\n"), 20000);
        QVERIFY(FileContent::read(logPath()).contains("Installed"));
        QVERIFY(run.output.contains("Installed"));
    }

    void refusesHostilePackages_data()
    {
        QTest::addColumn<QVector<RawTar::Entry>>("entries");
        QTest::addColumn<bool>("linkedFolderInTheWay");
        // Each package replaces the program first, so a refusal after the first change shows.
        const RawTar::Entry program { "tamarune", RawTar::Entry::File, newProgram, 0755 };
        QTest::addRow("parent path")
            << QVector<RawTar::Entry> { program, { "../outside/x", RawTar::Entry::File, "x" } }
            << false;
        QTest::addRow("climbing midway") << QVector<RawTar::Entry> { program,
            { "plugins/../../outside/x", RawTar::Entry::File, "x" } }
                                         << false;
        QTest::addRow("absolute path")
            << QVector<RawTar::Entry> { program, { "@OUTSIDE@/x", RawTar::Entry::File, "x" } }
            << false;
        QTest::addRow("symlink out")
            << QVector<RawTar::Entry> { program, { "x", RawTar::Entry::Symlink, "../outside" } }
            << false;
        QTest::addRow("absolute symlink")
            << QVector<RawTar::Entry> { program, { "x", RawTar::Entry::Symlink, "@OUTSIDE@" } }
            << false;
        QTest::addRow("hard link out") << QVector<RawTar::Entry> { program,
            { "x", RawTar::Entry::Hardlink, "../outside/secret" } }
                                       << false;
        QTest::addRow("absolute hard link") << QVector<RawTar::Entry> { program,
            { "x", RawTar::Entry::Hardlink, "@OUTSIDE@/secret" } }
                                            << false;
        QTest::addRow("file through its own link") << QVector<RawTar::Entry> { program,
            { "x", RawTar::Entry::Symlink, "plugins" }, { "x/y", RawTar::Entry::File, "y" } }
                                                   << false;
        QTest::addRow("the folder's link leads out")
            << QVector<RawTar::Entry> { program, { "linked/x", RawTar::Entry::File, "x" } } << true;
        QTest::addRow("named twice") << QVector<RawTar::Entry> { program,
            { "tamarune", RawTar::Entry::File, "again", 0755 } }
                                     << false;
    }

    void refusesHostilePackages()
    {
        QFETCH(QVector<RawTar::Entry>, entries);
        QFETCH(bool, linkedFolderInTheWay);
        QVERIFY(makeScene());
        QVERIFY(writeFile(at("outside/secret"), "secret"));
        const QString outside = at("outside");
        for (RawTar::Entry &entry : entries) {
            entry.path.replace("@OUTSIDE@", outside);
            entry.content.replace("@OUTSIDE@", QFile::encodeName(outside));
        }
        if (linkedFolderInTheWay) {
            QVERIFY(QFile::link(outside, at("app/linked")));
        }
        QVERIFY(signTar(entries));
        const QMap<QString, QByteArray> before = snapshot(app());
        const QMap<QString, QByteArray> outsideBefore = snapshot(outside);

        const Run run = runHatchkit(standardArguments());

        QVERIFY2(run.finished && run.exitCode == 4, run.output.constData());
        QCOMPARE(snapshot(app()), before);
        QCOMPARE(snapshot(outside), outsideBefore);
        verifyOutcome(4);
        verifyOldProgramStarted();
    }

    // The signature covers the version inside the package: hatchkit, run by hand on a genuine
    // package, installs nothing that is not newer than itself.
    void refusesAPackageNotNewer_data()
    {
        QTest::addColumn<QByteArray>("releaseFile");
        const Common::Version running = Common::Version::current();
        Common::Version hotfix = running;
        ++hotfix.hotfix;
        Common::Version older = running;
        --older.major;
        const auto content = [](const Common::Version &version) {
            return Update::ReleaseFile::content(version);
        };
        QTest::addRow("the running version") << content(running);
        QTest::addRow("a hotfix of it") << content(hotfix);
        QTest::addRow("an older one") << content(older);
        QTest::addRow("no release file") << QByteArray();
        QTest::addRow("no plain version") << QByteArray(R"({"version":"01.0.9.0"})");
        QTest::addRow("a number, not text") << QByteArray(R"({"version":2})");
    }

    void refusesAPackageNotNewer()
    {
        QFETCH(QByteArray, releaseFile);
        QVERIFY(makeScene());
        QVERIFY(signTar({ { "tamarune", RawTar::Entry::File, newProgram, 0755 } }, releaseFile));
        const QMap<QString, QByteArray> before = snapshot(app());

        const Run run = runHatchkit(standardArguments());

        QVERIFY2(run.finished && run.exitCode == 4, run.output.constData());
        QVERIFY2(run.output.contains("Package refused"), run.output.constData());
        verifyUntouched(before, run);
        verifyOldProgramStarted();
    }

    void rollsBackAFailureMidway_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::addRow("read-only folder") << "read-only folder";
        QTest::addRow("file size limit") << "file size limit";
    }

    void rollsBackAFailureMidway()
    {
        QFETCH(QString, obstacle);
        QVERIFY(makeScene());
        QVERIFY(writeFile(journalPath(), "{\"state\": \"installed\", \"backups\": []}\n", 0666));
        // Left by an earlier update: moved aside on the way, so it must come back too.
        QVERIFY(writeFile(at("app/tamarune.bak"), "the version before", 0755));
        QStringList wrapper;
        QVector<RawTar::Entry> entries { { "tamarune", RawTar::Entry::File, newProgram, 0755 },
            { "hatchkit", RawTar::Entry::File, "new installer", 0755 },
            { "share/readme", RawTar::Entry::File, "read me" } };
        if (obstacle == "read-only folder") {
            entries << RawTar::Entry { "plugins/libnew.so", RawTar::Entry::File, "new plugin" };
            QVERIFY(setMode(at("app/plugins"), 0555));
            // Root writes where the permission bits say no, so as root hatchkit runs as "nobody".
            if (::geteuid() == 0) {
                wrapper
                    = QStringList { "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups" };
            }
        } else {
            entries << RawTar::Entry { "big", RawTar::Entry::File, QByteArray(2 << 20, 'b') };
            const QString prlimit = QStandardPaths::findExecutable("prlimit");
            if (prlimit.isEmpty()) {
                QSKIP("prlimit (util-linux) is not installed");
            }
            wrapper = QStringList { prlimit, "--fsize=1048576", "--" };
        }
        QVERIFY(signTar(entries));
        const QMap<QString, QByteArray> before = snapshot(app());

        const Run run = runHatchkit(standardArguments(), false, wrapper);
        const auto unlock = qScopeGuard([this] { setMode(at("app/plugins"), 0777); });

        QVERIFY2(run.finished && run.exitCode == 5, run.output.constData());
        QVERIFY2(run.output.contains("Rolled back"), run.output.constData());
        // The reason given is the system's, not the "Success" of a later call.
        QVERIFY2(!run.output.contains(": Success"), run.output.constData());
        QCOMPARE(snapshot(app()), before);
        verifyOutcome(5);
        QCOMPARE(journal().value("backups").toArray(), QJsonArray());
        verifyOldProgramStarted();
    }

    void survivesAKillAfterEachStep_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("nextIsTheProgram");
        for (int step = 1; step <= installSteps + 1; ++step) {
            QTest::addRow("step %d, then the program starts", step) << step << true;
            QTest::addRow("step %d, then hatchkit again", step) << step << false;
        }
    }

    void survivesAKillAfterEachStep()
    {
        QFETCH(int, step);
        QFETCH(bool, nextIsTheProgram);
        QVERIFY(makeScene());
        QVERIFY(writeFile(at("app/hatchkit.bak"), "left by an earlier update"));
        const QByteArray signature = releasePackage(packagePath(), newRelease());
        QVERIFY(writeFile(packagePath() + ".sig", signature));
        const QMap<QString, QByteArray> before = snapshot(app());

        QProcess killed;
        QProcessEnvironment environment = this->environment(false);
        environment.insert("HATCHKIT_TEST_KILL_AT_STEP", QString::number(step));
        killed.setProcessEnvironment(environment);
        killed.setProcessChannelMode(QProcess::MergedChannels);
        killed.start(hatchkit, standardArguments());
        QVERIFY(killed.waitForFinished(90000));
        const QByteArray output = killed.readAll();
        // Past the last step nothing is killed: the count of steps is right.
        QCOMPARE(killed.exitStatus() == QProcess::CrashExit, step <= installSteps);
        verifyRunnable(output);
        const bool recorded = step >= installSteps;

        if (nextIsTheProgram) {
            InstallRecovery recovery(journalPath());
            QVERIFY(recovery.lock());
            QVERIFY(recovery.recover(app(), QDateTime::currentDateTimeUtc()));
            verifyNoTemporaryFiles();
            if (recorded) {
                QCOMPARE(FileContent::read(at("app/tamarune")), newProgram);
                QCOMPARE(FileContent::read(at("app/tamarune.bak")), oldProgram);
                QCOMPARE(FileContent::read(at("app/hatchkit.bak")), QByteArray("old installer"));
                QCOMPARE(journal().value("state").toString(), QStringLiteral("installed"));
            } else {
                QCOMPARE(snapshot(app()), before);
                QCOMPARE(journal().value("state").toString(), QStringLiteral("interrupted"));
            }
            return;
        }
        const Run run = runHatchkit(standardArguments());
        QVERIFY2(run.finished && run.exitCode == 0, run.output.constData());
        verifyNoTemporaryFiles();
        QCOMPARE(FileContent::read(at("app/tamarune")), newProgram);
        QCOMPARE(FileContent::read(at("app/plugins/libnew.so")), QByteArray("new plugin"));
        QCOMPARE(FileContent::read(at("app/notes.txt")), QByteArray("the user's own"));
        if (!recorded) {
            // The backups are the originals, never files of the installation cut short.
            QCOMPARE(FileContent::read(at("app/tamarune.bak")), oldProgram);
            QCOMPARE(FileContent::read(at("app/hatchkit.bak")), QByteArray("old installer"));
        }
        QCOMPARE(journal().value("state").toString(), QStringLiteral("installed"));
    }

    void installsWithThePublishersExecutableBitOnly_data()
    {
        QTest::addColumn<int>("archived");
        QTest::addColumn<int>("installed");
        QTest::addRow("0644") << 0644 << 0644;
        QTest::addRow("0666, writable by all") << 0666 << 0644;
        QTest::addRow("0600") << 0600 << 0644;
        QTest::addRow("0755") << 0755 << 0755;
        QTest::addRow("0700") << 0700 << 0755;
        QTest::addRow("06777, set-id and writable by all") << 06777 << 0755;
    }

    void installsWithThePublishersExecutableBitOnly()
    {
        QFETCH(int, archived);
        QFETCH(int, installed);
        QVERIFY(makeScene());
        QVERIFY(signTar({ { "tamarune", RawTar::Entry::File, newProgram, 0755 },
            { "data", RawTar::Entry::File, "data", archived } }));
        const Run run = runHatchkit(standardArguments());
        QVERIFY2(run.finished && run.exitCode == 0, run.output.constData());
        struct stat status
        {
        };
        QCOMPARE(::lstat(QFile::encodeName(at("app/data")).constData(), &status), 0);
        QCOMPARE(static_cast<int>(status.st_mode & 07777), installed);
    }

    void neverWritesThroughALinkAtTheJournal()
    {
        QVERIFY(makeScene());
        QVERIFY(writeFile(at("outside/victim"), "not the journal"));
        QVERIFY(QFile::link(at("outside/victim"), journalPath()));
        QVERIFY(QFile::link(at("outside/victim"), journalPath() + ".part"));
        QVERIFY(writeFile(packagePath() + ".sig", releasePackage(packagePath(), newRelease())));

        const Run run = runHatchkit(standardArguments());

        QVERIFY2(run.finished && run.exitCode == 0, run.output.constData());
        QCOMPARE(FileContent::read(at("outside/victim")), QByteArray("not the journal"));
        QVERIFY(!QFileInfo(journalPath()).isSymLink());
        QCOMPARE(journal().value("state").toString(), QStringLiteral("installed"));
    }

    void startsTheProgramAgainInItsMode()
    {
        QVERIFY(makeScene());
        QVector<RawTar::Entry> release = newRelease();
        release.first().content = "#!/bin/sh\necho \"new $*\" >> \"$(dirname \"$0\")/../marker\"\n";
        QVERIFY(writeFile(packagePath() + ".sig", releasePackage(packagePath(), release)));

        const Run run
            = runHatchkit(standardArguments() + QStringList { "-launch-arg", "--portable" });

        QVERIFY2(run.finished && run.exitCode == 0, run.output.constData());
        QTRY_COMPARE_WITH_TIMEOUT(
            FileContent::read(at("marker")), QByteArray("new --portable\n"), 20000);
    }

    void verifiesTheSignature_data()
    {
        QTest::addColumn<QString>("signature");
        QTest::addColumn<int>("exitCode");
        QTest::addRow("right") << "right" << 0;
        QTest::addRow("one flipped byte of the package") << "flipped byte" << 3;
        QTest::addRow("another package's signature") << "other package" << 3;
        QTest::addRow("another key") << "other key" << 3;
        QTest::addRow("missing") << "missing" << 3;
        QTest::addRow("not base64") << "not base64" << 3;
    }

    void verifiesTheSignature()
    {
        QFETCH(QString, signature);
        QFETCH(int, exitCode);
        QVERIFY(makeScene());
        const QString sigPath = packagePath() + ".sig";
        QByteArray right = releasePackage(packagePath(), newRelease());
        QVERIFY(!right.isEmpty());
        QVERIFY(writeFile(sigPath, right));
        if (signature == "flipped byte") {
            QByteArray package = FileContent::read(packagePath());
            package[package.size() / 2] = static_cast<char>(package.at(package.size() / 2) ^ 0x01);
            QVERIFY(writeFile(packagePath(), package));
        } else if (signature == "other package") {
            QVector<RawTar::Entry> other = newRelease();
            other.first().content = "#!/bin/sh\necho other\n";
            const QByteArray otherSignature = releasePackage(at("updates/other.tar.gz"), other);
            QVERIFY(!otherSignature.isEmpty() && otherSignature != right);
            QVERIFY(writeFile(sigPath, otherSignature));
        } else if (signature == "other key") {
            QVERIFY(writeFile(
                sigPath, UpdateSignature::sign(FileContent::read(packagePath()), otherSecretKey)));
        } else if (signature == "missing") {
            QVERIFY(QFile::remove(sigPath));
        } else if (signature == "not base64") {
            QVERIFY(writeFile(sigPath, "not base64: " + right));
        }
        const QMap<QString, QByteArray> before = snapshot(app());

        const Run run = runHatchkit(standardArguments());

        QVERIFY2(run.finished && run.exitCode == exitCode, run.output.constData());
        if (exitCode == 0) {
            QCOMPARE(FileContent::read(at("app/tamarune")), newProgram);
            QTRY_COMPARE_WITH_TIMEOUT(FileContent::read(at("marker")), QByteArray("new\n"), 20000);
        } else {
            verifyUntouched(before, run);
            verifyOldProgramStarted();
        }
    }

    void waitsForTheProgramToEnd_data()
    {
        QTest::addColumn<QString>("ends");
        QTest::addRow("still running past both waits") << "never";
        QTest::addRow("ending during the wait") << "during the wait";
        QTest::addRow("ending after the wait") << "after the wait";
    }

    void waitsForTheProgramToEnd()
    {
        QFETCH(QString, ends);
        QVERIFY(makeScene());
        // A real executable, so /proc shows it as the program that runs.
        const QString sleep = QStandardPaths::findExecutable("sleep");
        QVERIFY(!sleep.isEmpty());
        QVERIFY(QFile::remove(at("app/tamarune")) && QFile::copy(sleep, at("app/tamarune")));
        QVERIFY(setMode(at("app/tamarune"), 0755));
        const QByteArray signature = releasePackage(packagePath(), newRelease());
        QVERIFY(writeFile(packagePath() + ".sig", signature));
        QProcess running;
        running.start(at("app/tamarune"), { "600" });
        QVERIFY(running.waitForStarted());
        const QMap<QString, QByteArray> before = snapshot(app());

        QProcess installer;
        QMap<QString, QString> waits;
        if (ends != "during the wait") {
            waits.insert("HATCHKIT_WAIT_MS", "300");
            waits.insert("HATCHKIT_LATE_END_WAIT_MS", ends == "never" ? "300" : "60000");
        }
        start(installer, standardArguments(), false, {}, waits);
        QByteArray output;
        if (ends != "never") {
            const QByteArray sign
                = ends == "during the wait" ? "Waiting for tamarune" : "once it has ended";
            QTRY_VERIFY_WITH_TIMEOUT((output += installer.readAll()).contains(sign), 20000);
            running.kill();
            QVERIFY(running.waitForFinished());
        }
        Run run = finish(installer);
        run.output.prepend(output);
        running.kill();
        running.waitForFinished();

        if (ends == "during the wait") {
            QVERIFY2(run.finished && run.exitCode == 0, run.output.constData());
            QCOMPARE(FileContent::read(at("app/tamarune")), newProgram);
            QTRY_COMPARE_WITH_TIMEOUT(FileContent::read(at("marker")), QByteArray("new\n"), 20000);
            return;
        }
        QVERIFY2(run.finished && run.exitCode == 2, run.output.constData());
        verifyUntouched(before, run);
        // Never another copy beside the one still running; once it has ended, the same program
        // again, to say that nothing was installed.
        QCOMPARE(run.output.contains("Starting"), ends == "after the wait");
    }

    void acceptsOnlyItsCommandLine_data()
    {
        QTest::addColumn<int>("argumentIndex");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<int>("exitCode");
        QTest::addRow("--help") << -1 << "--help" << 0;
        QTest::addRow("another program to start") << 7 << "sh" << 1;
        QTest::addRow("a relative install path") << 3 << "app" << 1;
        QTest::addRow("a flag out of order") << 0 << "-gui" << 1;
        QTest::addRow("one argument missing") << 10 << "" << 1;
        QTest::addRow("a mode the program does not have") << 12 << "--evil" << 1;
        QTest::addRow("a mode without its flag") << 11 << "-launch-mode" << 1;
    }

    void acceptsOnlyItsCommandLine()
    {
        QFETCH(int, argumentIndex);
        QFETCH(QString, replacement);
        QFETCH(int, exitCode);
        QVERIFY(makeScene());
        QVERIFY(!releasePackage(packagePath(), newRelease()).isEmpty());
        QStringList arguments = standardArguments();
        arguments << "-launch-arg"
                  << "--portable";
        if (argumentIndex < 0) {
            arguments = QStringList { replacement };
        } else if (replacement.isEmpty()) {
            arguments.removeAt(argumentIndex);
        } else {
            arguments[argumentIndex] = replacement;
        }
        const QMap<QString, QByteArray> before = snapshot(app());

        const Run run = runHatchkit(arguments);

        QVERIFY2(run.finished && run.exitCode == exitCode, run.output.constData());
        QVERIFY(run.output.contains("Exit codes:"));
        verifyUntouched(before, run);
    }
};

QTEST_GUILESS_MAIN(HatchkitTest)

#include "tst_Hatchkit.moc"
