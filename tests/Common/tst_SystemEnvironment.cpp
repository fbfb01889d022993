#include "Common/SystemEnvironment.h"
#include "MessageRecorder.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using Common::SystemEnvironment;

class TestSystemEnvironment : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        setTamaruneIdentity();
        QVERIFY(dataHome.isValid());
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

        SystemEnvironment environment(
            QStringList { QCoreApplication::applicationFilePath() } + arguments);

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
        QCOMPARE(environment.getConfigsRoot(),
            QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/settings")));
    }

    void pathsAreCleaned()
    {
        TestEnvironment test;
        Common::ISystemEnvironment &environment = test.environment();
        const QString root = environment.getConfigsRoot();

        QCOMPARE(environment.path({ "logs", "a.log" }), root + QStringLiteral("/logs/a.log"));
        QCOMPARE(environment.path({ "states/", "/taskmodel.json" }),
            root + QStringLiteral("/states/taskmodel.json"));
        QCOMPARE(environment.path({}), root);
    }

    void defaultDirectoriesAreCreated()
    {
        TestEnvironment test;
        for (const char *folder : { "states", "logs", "crashes" }) {
            QVERIFY2(QFileInfo(test.filePath(QLatin1String(folder))).isDir(), folder);
        }
    }

    void ensureDirExists()
    {
        TestEnvironment test;
        Common::ISystemEnvironment &environment = test.environment();

        QTest::ignoreMessage(
            QtInfoMsg, QRegularExpression(QStringLiteral("^Creating .*/updates/a/b")));
        QVERIFY(environment.ensureDirExists({ "updates", "a", "b" }));
        QVERIFY(QFileInfo(test.filePath(QStringLiteral("updates/a/b"))).isDir());

        {
            // An existing folder is not announced again.
            MessageRecorder recorder;
            QVERIFY(environment.ensureDirExists({ "updates", "a", "b" }));
            QCOMPARE(recorder.count(QtInfoMsg), 0);
        }

        QVERIFY(test.writeFile(QStringLiteral("blocker"), "x"));
        QTest::ignoreMessage(
            QtInfoMsg, QRegularExpression(QStringLiteral("^Creating .*/blocker/sub")));
        QVERIFY(!environment.ensureDirExists({ "blocker", "sub" }));
    }

private:
    QTemporaryDir dataHome;
};

QTEST_GUILESS_MAIN(TestSystemEnvironment)
#include "tst_SystemEnvironment.moc"
