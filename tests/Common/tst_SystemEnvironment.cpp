/*
 * Tests SystemEnvironment. The --portable and --in-memory flags are matched case-insensitively,
 * and only as whole arguments. The config root is either a settings folder beside the executable
 * or Tamarune under XDG_DATA_HOME. Path parts are joined and cleaned, default folders are made
 * owner-only, and ensureDirExists logs its work and reports a failure to SaveStatus. XDG_DATA_HOME
 * is pointed at a temporary folder first, so no test touches real user data.
 */
#include "Common/SaveStatus.h"
#include "Common/SystemEnvironment.h"
#include "MessageRecorder.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {
// Gives the permission, setuid, setgid and sticky bits of path without following a symlink. If
// lstat fails it gives mode_t(-1), so any comparison with a real mode fails.
mode_t modeOf(const QString &path)
{
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777)
                                                                    : mode_t(-1);
}
} // namespace

using Common::SystemEnvironment;

class TestSystemEnvironment : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        setTamaruneIdentity();
        QVERIFY(dataHome.isValid());
        // Set before any environment is built, so every non-portable root resolves inside
        // dataHome.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    }

    void flags_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("portable");
        QTest::addColumn<bool>("inMemory");

        QTest::addRow("no flags") << QStringList {} << false << false;
        QTest::addRow("--portable") << QStringList { "--portable" } << true << false;
        QTest::addRow("--Portable in any case") << QStringList { "--Portable" } << true << false;
        QTest::addRow("--IN-MEMORY in any case") << QStringList { "--IN-MEMORY" } << false << true;
        QTest::addRow("both, among other arguments")
            << QStringList { "-x", "--in-memory", "file", "--PORTABLE" } << true << true;
        // The argument must equal the flag exactly: "--portable=1" here and "--in-memory-only"
        // below are not taken as flags.
        QTest::addRow("--portable=1 is not the flag")
            << QStringList { "--portable=1" } << false << false;
        QTest::addRow("a prefix is not the flag")
            << QStringList { "--in-memory-only" } << false << false;
    }

    void flags()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, portable);
        QFETCH(bool, inMemory);

        // The first entry is the program path, as in argv.
        SystemEnvironment environment(
            QStringList { QCoreApplication::applicationFilePath() } + arguments);

        // For example, a portable run of a program in /opt/bin expects /opt/bin/settings, and
        // otherwise dataHome/Tamarune.
        const QString expectedRoot = portable
            ? QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/settings"))
            : dataHome.filePath(QStringLiteral("Tamarune"));
        QCOMPARE(environment.getConfigsRoot(), expectedRoot);
        QCOMPARE(environment.getIsInMemoryOnly(), inMemory);
    }

    void flagsMatchTheProgramPathToo()
    {
        // The whole argument list counts, the program path included.
        SystemEnvironment environment({ QStringLiteral("--portable") });
        // The only entry stands in the program path's place, and it still selects the portable
        // root.
        QCOMPARE(environment.getConfigsRoot(),
            QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/settings")));
    }

    void pathsAreCleaned()
    {
        TestEnvironment test;
        Common::ISystemEnvironment &environment = test.environment();
        const QString root = environment.getConfigsRoot();

        QCOMPARE(environment.path({ "logs", "a.log" }), root + QStringLiteral("/logs/a.log"));
        // Extra leading and trailing slashes on the parts collapse to one separator, and an empty
        // list yields the root itself.
        QCOMPARE(environment.path({ "states/", "/taskmodel.json" }),
            root + QStringLiteral("/states/taskmodel.json"));
        QCOMPARE(environment.path({}), root);
    }

    // Under the usual umask 022 the folders would be open to every local user.
    void defaultDirectoriesAreTheUsersAlone()
    {
        // Under umask 022, a folder made with the default mode would get 0755. Expecting 0700
        // shows the code sets the mode itself.
        const mode_t savedMask = ::umask(022);
        TestEnvironment test;
        // The empty name stands for the root folder.
        for (const char *folder : { "", "states", "logs", "crashes" }) {
            const QString path = test.filePath(QLatin1String(folder));
            QVERIFY2(QFileInfo(path).isDir(), folder);
            QCOMPARE(modeOf(path), mode_t(0700));
        }
        // Making the default folders recorded no save failure.
        QVERIFY(!test.environment().getSaveStatus()->isFailing());

        // The data folder of an earlier version is closed; what it holds is left alone.
        QVERIFY(::chmod(QFile::encodeName(test.root()).constData(), 0755) == 0);
        // The root and logs are reopened as an earlier version would have left them. A second
        // ensureDefaultDirectories call on this existing tree must then succeed.
        QVERIFY(::chmod(QFile::encodeName(test.filePath("logs")).constData(), 0750) == 0);
        QVERIFY(test.environment().ensureDefaultDirectories());
        QCOMPARE(modeOf(test.root()), mode_t(0700));
        QCOMPARE(modeOf(test.filePath("logs")), mode_t(0750));
        ::umask(savedMask);
    }

    void ensureDirExists()
    {
        TestEnvironment test;
        Common::ISystemEnvironment &environment = test.environment();

        // ignoreMessage both expects and silences the info line. The single call creates the
        // intermediate folders a and b as well.
        QTest::ignoreMessage(
            QtInfoMsg, QRegularExpression(QStringLiteral("^Creating .*/updates/a/b")));
        QVERIFY(environment.ensureDirExists({ "updates", "a", "b" }));
        QVERIFY(QFileInfo(test.filePath(QStringLiteral("updates/a/b"))).isDir());

        {
            // An existing folder is not announced again.
            MessageRecorder recorder;
            // A second call on folders that already exist still returns true.
            QVERIFY(environment.ensureDirExists({ "updates", "a", "b" }));
            QCOMPARE(recorder.count(QtInfoMsg), 0);
        }

        // A regular file named blocker makes creating blocker/sub fail with "Not a directory".
        QVERIFY(test.writeFile(QStringLiteral("blocker"), "x"));
        QTest::ignoreMessage(
            QtInfoMsg, QRegularExpression(QStringLiteral("^Creating .*/blocker/sub")));
        QTest::ignoreMessage(QtWarningMsg,
            QRegularExpression(
                QStringLiteral("^Creating folder .*/blocker/sub.* failed: .Not a directory")));
        QVERIFY(!environment.ensureDirExists({ "blocker", "sub" }));
        // The window tells the user, with the system's reason.
        const QMap<QString, QString> failures = test.environment().getSaveStatus()->getFailures();
        // The failure is keyed by the full path of the folder that could not be made, not by the
        // blocking file.
        QCOMPARE(failures.value(test.filePath(QStringLiteral("blocker/sub"))),
            QStringLiteral("Not a directory"));
    }

private:
    // A member, so the folder outlives every test and is removed when the test object is
    // destroyed.
    QTemporaryDir dataHome;
};

QTEST_GUILESS_MAIN(TestSystemEnvironment)
#include "tst_SystemEnvironment.moc"
