#include "Common/Logger.h"
#include "LogFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int processTimeoutMs = 30000;

struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run runLogCat(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(TAMARUNE_LOGCAT), arguments);
    Run run;
    if (process.waitForFinished(processTimeoutMs) && process.exitStatus() == QProcess::NormalExit) {
        run.exitCode = process.exitCode();
    }
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

} // namespace

class TestLogCat : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(scratch.isValid());
        Common::Logger::getInstance();
    }

    void printsLogsInClearText()
    {
        // A log as the program writes it: lines of every kind, a crash report's plain lines, and
        // the worker's closing line.
        const QString first = logPath(QStringLiteral("first"));
        qInfo() << "Configs root is" << QStringLiteral("/home/ann/Задачи");
        qWarning("100%% done: {ok} [x] ~!");
        flushTo(first);
        Common::Logger::getInstance().emergencyLogLine(
            "#2 /usr/bin/tamarune(main+0x2a) [0x55d0]\n");
        Common::Logger::getInstance().stopLogging();
        flushTo(first);

        const QString second = logPath(QStringLiteral("second"));
        qDebug() << "second run";
        flushTo(second);

        const Run run = runLogCat({ first, second });
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QByteArray());
        const QStringList printed = QString::fromUtf8(run.out).split(QLatin1Char('\n'));
        QCOMPARE(printed.size(), 6);
        QVERIFY2(printed.at(0).endsWith(QStringLiteral(" - Configs root is \"/home/ann/Задачи\"")),
            qPrintable(printed.at(0)));
        QVERIFY(printed.at(1).endsWith(QStringLiteral(" - 100% done: {ok} [x] ~!")));
        QCOMPARE(printed.at(2), QStringLiteral("#2 /usr/bin/tamarune(main+0x2a) [0x55d0]"));
        QCOMPARE(printed.at(3), QStringLiteral("Logging stopped."));
        QVERIFY(printed.at(4).endsWith(QStringLiteral(" - second run")));
        QCOMPARE(printed.at(5), QString());
        // The program's own lines read as the test helper decodes them.
        QCOMPARE(printed.mid(0, 2), LogFile::decodedLines(first).mid(0, 2));
    }

    void followsTheCurrentLog()
    {
        const QString path = logPath(QStringLiteral("follow"));
        qInfo() << "before following";
        flushTo(path);

        QProcess follower;
        follower.start(QStringLiteral(TAMARUNE_LOGCAT), { QStringLiteral("-f"), path });
        QByteArray seen;
        const auto waitFor = [&](const QByteArray &text) {
            return QTest::qWaitFor(
                [&] {
                    seen += follower.readAllStandardOutput();
                    return seen.contains(text);
                },
                processTimeoutMs);
        };
        QVERIFY2(waitFor(" - before following\n"), seen.constData());

        qInfo() << "appended while following";
        flushTo(path);
        QVERIFY2(waitFor(" - appended while following\n"), seen.constData());
        QCOMPARE(follower.state(), QProcess::Running);

        follower.terminate();
        QVERIFY(follower.waitForFinished(processTimeoutMs));
        QCOMPARE(seen.count('\n'), 2);
    }

    void usage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("toStandardOutput");
        QTest::addRow("--help") << QStringList { QStringLiteral("--help") } << 0 << true;
        QTest::addRow("no file") << QStringList {} << 2 << false;
        QTest::addRow("unknown option")
            << QStringList { QStringLiteral("-x"), QStringLiteral("f") } << 2 << false;
    }

    void usage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(bool, toStandardOutput);
        const Run run = runLogCat(arguments);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY(
            (toStandardOutput ? run.out : run.err).contains("Usage: tamarune-logcat [-f] FILE..."));
    }

    void missingFileIsReportedAndTheOthersPrinted()
    {
        const QString path = logPath(QStringLiteral("present"));
        qInfo() << "still printed";
        flushTo(path);
        const QString missing = scratch.filePath(QStringLiteral("missing.log"));

        const Run run = runLogCat({ missing, path });
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(
            run.err.contains("cannot open " + QFile::encodeName(missing)), run.err.constData());
        QVERIFY(run.out.endsWith(" - still printed\n"));
    }

private:
    QString logPath(const QString &name) const
    {
        return scratch.filePath(QStringLiteral("tamarune-%1.log").arg(name));
    }

    static void flushTo(const QString &path)
    {
        Common::Logger::getInstance().setLogFilePath(path);
        Common::Logger::getInstance().flushAll();
    }

    QTemporaryDir scratch;
};

QTEST_GUILESS_MAIN(TestLogCat)
#include "tst_LogCat.moc"
