// Starting Tamarune while it runs, as a user does from the menu, and asking it for help or its
// version from a terminal, with real processes on a desktop of their own.

#include "Common/Version.h"
#include "DesktopSession.h"
#include "LogFile.h"
#include "Program.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

class TestInstanceEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(session.start(), qPrintable(session.errorString()));
        QVERIFY2(session.newUser(), qPrintable(session.errorString()));
        running = std::make_unique<Program>(session.environment());
        QVERIFY2(running->waitForWindow(), running->output().constData());
    }

    void cleanupTestCase()
    {
        if (running) {
            QCOMPARE(running->close(), 0);
        }
    }

    // A normal start says nothing on the terminal; a first start, which finds none of its files
    // yet, logs no warning about them. The update check fails by design here (its server is a
    // closed port) and may have begun by now.
    void firstStartIsQuiet()
    {
        QCOMPARE(running->output(), QByteArray());
        const QStringList logs = LogFile::filesIn(session.dataFile(QStringLiteral("logs")));
        QCOMPARE(logs.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!LogFile::decodedLines(logs.first())
                                      .filter(QStringLiteral("Loaded main view"))
                                      .isEmpty(),
            stepTimeoutMs);
        const QRegularExpression warning(QStringLiteral("^\\S+ (warning|critical) "));
        const QRegularExpression updateCheck(QStringLiteral("RequestRunner|UpdatesChecker"));
        QStringList warnings;
        for (const QString &line : LogFile::decodedLines(logs.first())) {
            if (line.contains(warning) && !line.contains(updateCheck)) {
                warnings << line;
            }
        }
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    }

    void secondStartBringsTheRunningWindowForward()
    {
        const QString window = running->windowId();
        QVERIFY(xdotool({ QStringLiteral("windowminimize"), window }));
        QTRY_VERIFY_WITH_TIMEOUT(!running->isViewable(), stepTimeoutMs);

        QProcess second;
        second.setProcessEnvironment(session.environment());
        second.start(QStringLiteral(TAMARUNE_BINARY), QStringList());
        QVERIFY(second.waitForFinished(stepTimeoutMs));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 255);
        const QByteArray refusal = second.readAllStandardError();
        QVERIFY(refusal.startsWith("Tamarune is already running\n"));
        // The reason follows on a line of its own, and the shell's prompt after it.
        QVERIFY2(refusal.count('\n') == 2 && refusal.endsWith('\n'), refusal.constData());
        QVERIFY(second.readAllStandardOutput().isEmpty());

        QTRY_VERIFY_WITH_TIMEOUT(running->isViewable(), stepTimeoutMs);
        QVERIFY(running->isRunning());
    }

    void helpAndVersionAnswerWithoutDisplayOrLock_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QByteArray>("output");
        const QByteArray version
            = "Tamarune " + Common::Version::current().toString().toUtf8() + '\n';
        QTest::addRow("--version") << "--version" << version;
        QTest::addRow("-v") << "-v" << version;
        QTest::addRow("--help") << "--help" << QByteArray("Usage: tamarune [options]\n");
        QTest::addRow("-h with another flag") << "-h" << QByteArray("Usage: tamarune [options]\n");
    }

    void helpAndVersionAnswerWithoutDisplayOrLock()
    {
        QFETCH(QString, argument);
        QFETCH(QByteArray, output);
        // The running instance holds the user's lock: an answer must not need it.
        QVERIFY(running->isRunning());
        QProcessEnvironment environment = session.environment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        QProcess asked;
        asked.setProcessEnvironment(environment);
        QStringList arguments { argument };
        if (argument == QLatin1String("-h")) {
            arguments.append(QStringLiteral("--portable"));
        }
        asked.start(QStringLiteral(TAMARUNE_BINARY), arguments);
        QVERIFY(asked.waitForFinished(stepTimeoutMs));
        QCOMPARE(asked.exitStatus(), QProcess::NormalExit);
        QCOMPARE(asked.exitCode(), 0);
        QVERIFY(asked.readAllStandardOutput().startsWith(output));
        QCOMPARE(asked.readAllStandardError(), QByteArray());
    }

private:
    DesktopSession session;
    std::unique_ptr<Program> running;
};

QTEST_MAIN(TestInstanceEndToEnd)
#include "tst_InstanceEndToEnd.moc"
