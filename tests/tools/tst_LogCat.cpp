/*
 * Runs the built tamarune-logcat program as a child process on log files and checks its exit code,
 * standard output and standard error. Some files are written by the program's own logger through
 * flushTo, which points the logger at a scratch path and flushes there. Others are written byte by
 * byte with writeFile, and rotated gives them the stored form of a log line. initTestCase runs
 * first: it checks the scratch folder and touches the logger singleton before any test logs.
 */
#include "Common/Logger.h"
#include "Common/Rot47.h"
#include "LogFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Every wait for the child, for its end or for followed output, gives up after 30 seconds.
constexpr int processTimeoutMs = 30000;

// exitCode stays -1 unless the process ended normally, so a hang or a crash never matches an
// expected code.
struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Starts the tool at the path the build supplies as TAMARUNE_LOGCAT and reads both streams only
// after the wait, so they hold what the process wrote before it ended.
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
        // The accessor is called once here so the logger exists before the first qInfo or qWarning
        // of any test.
        Common::Logger::getInstance();
    }

    void printsLogsInClearText()
    {
        // A log as the program writes it: lines of every kind, a crash report's plain lines, and
        // the worker's closing line.
        const QString first = logPath(QStringLiteral("first"));
        // Non-ASCII text checks that the clear text comes out as intact UTF-8.
        qInfo() << "Configs root is" << QStringLiteral("/home/ann/Задачи");
        // The doubled percent is printf escaping, so the log holds "100% done". The braces,
        // brackets and tilde are characters ROT47 rotates, so a wrong decode would show in them.
        qWarning("100%% done: {ok} [x] ~!");
        flushTo(first);
        // This line is not rotated, so the tool must tell it apart from the rotated lines around
        // it.
        Common::Logger::getInstance().emergencyLogLine(
            "#2 /usr/bin/tamarune(main+0x2a) [0x55d0]\n");
        // The closing line is recognised by its whole text, "Logging stopped.", since it has no
        // time stamp.
        Common::Logger::getInstance().stopLogging();
        flushTo(first);

        // A second file checks that files print one after the other, in the order they are given.
        const QString second = logPath(QStringLiteral("second"));
        qDebug() << "second run";
        flushTo(second);

        const Run run = runLogCat({ first, second });
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QByteArray());
        const QStringList printed = QString::fromUtf8(run.out).split(QLatin1Char('\n'));
        // Five lines, plus the empty string that split leaves after the final newline.
        QCOMPARE(printed.size(), 6);
        // The time stamp and level vary, so only the text after " - " is compared.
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
        // Polls the follower's output into seen until the text appears or the timeout passes. The
        // tool checks the file every 200 ms, so lines arrive late.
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
        // Following never ends by itself.
        QCOMPARE(follower.state(), QProcess::Running);

        follower.terminate();
        QVERIFY(follower.waitForFinished(processTimeoutMs));
        // Exactly two newlines: the first line is not printed again when the second arrives.
        QCOMPARE(seen.count('\n'), 2);
    }

    // --help prints the usage to standard output with code 0. No file, or an unknown option,
    // prints it to standard error with code 2.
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

    void controlBytesAreShownEscaped_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("printed");
        // A rotated log line's clear text; the control bytes are not rotated.
        const QByteArray logLine = "12:00:00.000 warning T#1 f - Request failed: ";
        // Decoded, this line starts with a time stamp, so the tool treats it as rotated and
        // escapes the control bytes after the clear text.
        QTest::addRow("terminal title and clear screen in a log line") << rotated(
            logLine + "\x1b]0;owned\x07\x1b[2J\n") << logLine + "\\x1b]0;owned\\x07\\x1b[2J\n";
        // A line that is not rotated, holding ESC, backspace and DEL. Each is escaped as \xNN.
        QTest::addRow("escape sequence in a line stored as it is") << QByteArray(
            "#1 crash\x1b[31m red\x08\x7f\n") << QByteArray("#1 crash\\x1b[31m red\\x08\\x7f\n");
        QTest::addRow("C1 control sequence introducer") << QByteArray("plain \xc2\x9b"
                                                                      "2J text\n")
                                                        << QByteArray("plain \\u009b2J text\n");
        // A carriage return just before a newline is dropped. One inside a line is escaped as
        // \x0d, and the tab is kept.
        QTest::addRow("tab stays, carriage returns before the newline go")
            << QByteArray("a\tb\r\nc\rd\r\n") << QByteArray("a\tb\nc\\x0dd\n");
    }

    void controlBytesAreShownEscaped()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, printed);
        const QString path = logPath(QStringLiteral("hostile"));
        QVERIFY(writeFile(path, stored));

        const Run run = runLogCat({ path });
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, printed);
    }

    void longLineWithoutNewline()
    {
        // 50 MB in one rotated log line, with control bytes deep inside it, one of them across
        // the boundary of two read blocks.
        QByteArray clear = "12:00:00.000 info T#1 f - ";
        clear += QByteArray(50 * 1024 * 1024, 'x');
        // Index 65535 is the last byte of the first 64 KiB read block. So C2 ends one read and 9B
        // starts the next, and the tool must hold the C2 back across reads.
        clear.replace(65535, 2, "\xc2\x9b");
        // An ESC 30 MiB in, far beyond the first 4 KiB the tool uses to decide the line's form.
        clear.replace(30 * 1024 * 1024, 1, "\x1b");
        const QString path = logPath(QStringLiteral("long"));
        QVERIFY(writeFile(path, rotated(clear)));

        const Run run = runLogCat({ path });
        QCOMPARE(run.exitCode, 0);
        QByteArray expected = clear;
        // Each control byte is expected escaped, and the unterminated line is expected to end with
        // a newline.
        expected.replace("\x1b", "\\x1b").replace("\xc2\x9b", "\\u009b").append('\n');
        QCOMPARE(run.out.size(), expected.size());
        QVERIFY(run.out == expected);
    }

    // A file that cannot be opened is reported on standard error and gives exit code 1, but the
    // files after it are still printed.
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

    // Applies ROT47 to a copy, giving the stored form of a clear line.
    static QByteArray rotated(QByteArray text)
    {
        Common::rot47InPlace(text.data(), static_cast<std::size_t>(text.size()));
        return text;
    }

    // True only if every byte was written. Truncate replaces what an earlier data row left in the
    // same file.
    static bool writeFile(const QString &path, const QByteArray &content)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            && file.write(content) == content.size();
    }

    // Points the shared logger at path and flushes, so the lines logged since the previous flush
    // land in that file.
    static void flushTo(const QString &path)
    {
        Common::Logger::getInstance().setLogFilePath(path);
        Common::Logger::getInstance().flushAll();
    }

    QTemporaryDir scratch;
};

QTEST_GUILESS_MAIN(TestLogCat)
#include "tst_LogCat.moc"
