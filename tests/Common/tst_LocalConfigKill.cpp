#include "Common/LocalConfig.h"
#include "Common/SystemClock.h"
#include "FileContent.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <csignal>

namespace {

const QString fileName = QStringLiteral("settings.json");

int countLeftovers(const QString &folder)
{
    static const QRegularExpression leftover(QStringLiteral("^settings\\.json\\.[A-Za-z0-9]{6}$"));
    return QDir(folder).entryList(QDir::Files | QDir::Hidden).filter(leftover).size();
}

// Starts a writer that replaces the file with the given documents again and again, and waits
// until it says that it loops.
bool startLoopingWriter(QProcess &writer, const QString &path, const QByteArray &documents)
{
    writer.start(QStringLiteral(CONFIG_WRITER), { "loop", path });
    if (!writer.waitForStarted(10000))
        return false;
    writer.write(documents);
    writer.closeWriteChannel();
    QByteArray output;
    while (!output.contains("looping\n")) {
        if (!writer.waitForReadyRead(10000))
            return false;
        output += writer.readAllStandardOutput();
    }
    return true;
}

} // namespace

class TestLocalConfigKill : public QObject
{
    Q_OBJECT

private slots:
    void killedSaveLeavesOldOrNewDocument()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(fileName);
        // Distinct documents of about 20 KB, all of the same length so that a file cut short or
        // stitched from two of them cannot pass for one of them by its size.
        QJsonArray documents;
        QList<QByteArray> expected;
        for (int d = 0; d < 3; ++d) {
            QJsonArray lines;
            for (int i = 0; i < 400; ++i) {
                lines.append(QStringLiteral("document %1 line %2 – ünïcödé")
                                 .arg(d)
                                 .arg(i, 4, 10, QLatin1Char('0')));
            }
            const QJsonObject document { { "document", d }, { "lines", lines } };
            documents.append(document);
            expected.append(QJsonDocument(document).toJson(QJsonDocument::Indented));
        }
        QFile initial(path);
        QVERIFY(initial.open(QIODevice::WriteOnly));
        QCOMPARE(initial.write(expected.first()), qint64(expected.first().size()));
        initial.close();
        const QByteArray input = QJsonDocument(documents).toJson(QJsonDocument::Compact);

        const quint32 seed = qEnvironmentVariableIsSet("TAMARUNE_KILL_SEED")
            ? quint32(qEnvironmentVariableIntValue("TAMARUNE_KILL_SEED"))
            : QRandomGenerator::global()->generate();
        qInfo("seed %u (set TAMARUNE_KILL_SEED to repeat)", seed);
        QRandomGenerator random(seed);

        // How long one replacement takes here (a sanitizer build or a loaded machine is many
        // times slower): the kills are spread over a few of them, so that some land before the
        // first replacement, some during one and some after.
        qint64 replacementUs = 0;
        {
            QProcess writer;
            QVERIFY2(
                startLoopingWriter(writer, path, input), writer.readAllStandardError().constData());
            QElapsedTimer replacing;
            replacing.start();
            QVERIFY(QTest::qWaitFor(
                [&] { return FileContent::read(path) != expected.first(); }, 30000));
            replacementUs = replacing.nsecsElapsed() / 1000;
            ::kill(pid_t(writer.processId()), SIGKILL);
            QVERIFY(writer.waitForFinished(10000));
        }
        const quint32 killWindowUs = quint32(qMax<qint64>(20000, 3 * replacementUs));

        QSet<int> seen;
        int killsLeavingTemporaryFile = 0;
        const int rounds = 300;
        QElapsedTimer timer;
        timer.start();
        for (int round = 0; round < rounds; ++round) {
            QProcess writer;
            QVERIFY2(
                startLoopingWriter(writer, path, input), writer.readAllStandardError().constData());
            const int leftoversBefore = countLeftovers(dir.path());

            QThread::usleep(random.bounded(killWindowUs));
            QVERIFY2(
                writer.state() == QProcess::Running, writer.readAllStandardError().constData());
            ::kill(pid_t(writer.processId()), SIGKILL);
            QVERIFY(writer.waitForFinished(10000));
            QCOMPARE(writer.exitStatus(), QProcess::CrashExit);

            const QByteArray content = FileContent::read(path);
            const int index = expected.indexOf(content);
            QVERIFY2(index >= 0,
                qPrintable(QStringLiteral(
                    "round %1: the file holds %2 bytes that are none of the documents")
                               .arg(round)
                               .arg(content.size())));
            seen.insert(index);
            killsLeavingTemporaryFile += countLeftovers(dir.path()) - leftoversBefore;
        }
        // Where the file system offers O_TMPFILE, Qt writes into an unnamed file and gives it the
        // "<name>.XXXXXX" name only just before the rename, so few kills, if any, leave one.
        qInfo("%d kills within %u us in %lld ms, %d of them left a temporary file", rounds,
            killWindowUs, timer.elapsed(), killsLeavingTemporaryFile);
        // Otherwise the writer never got to replace the file and the kills proved nothing.
        QVERIFY(seen.size() > 1);

        const Common::SystemClock clock;
        const QJsonDocument read = Common::LocalConfig(path, false, clock).readConfig();
        QVERIFY(expected.contains(read.toJson(QJsonDocument::Indented)));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList { fileName });
    }
};

QTEST_GUILESS_MAIN(TestLocalConfigKill)
#include "tst_LocalConfigKill.moc"
