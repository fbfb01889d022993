/*
 * Runs a private PulseAudio server for sound tests. start() launches it with only a null sink and
 * a socket in a temporary folder, and waits until pactl can query it. It then keeps "pactl
 * subscribe" running and appends its output to eventLines. streamsPlayed() and streamsFinished()
 * count sink-input events in that cumulative text. startRecording() records the null sink's
 * monitor into a WAV file with parec, and stopRecording() measures that file with sox. start()
 * must succeed before any other call.
 */
#include "PulseAudioServer.h"

#include "ChildProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

namespace {
constexpr int startTimeoutMs = 10000;
const QString sinkName = QStringLiteral("tamarune_test");
// As the recorder records: 16-bit stereo at 44.1 kHz.
constexpr qint64 bytesPerSecond = 44100 * 2 * 2;

// A test that crashes or hits the ctest timeout never runs the destructor; the kernel then stops
// the helper instead of leaving it behind.
void startTiedToTheTest(QProcess &process, const QString &program, const QStringList &arguments)
{
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty()) {
        process.start(program, arguments);
        return;
    }
    process.start(setpriv,
        QStringList {
            QStringLiteral("--pdeathsig"), QStringLiteral("TERM"), QStringLiteral("--"), program }
            + arguments);
}
} // namespace

PulseAudioServer::~PulseAudioServer()
{
    stopProcess(recorder);
    stopProcess(events);
    stopProcess(daemon);
}

// Returning false lets callers write "return fail(...)". At most the log's last 2000 bytes are
// appended, to keep the message readable.
bool PulseAudioServer::fail(const QString &reason)
{
    error = reason;
    QFile log(path(QStringLiteral("pulseaudio.log")));
    if (log.open(QIODevice::ReadOnly)) {
        error += QStringLiteral("; its log: ") + QString::fromLocal8Bit(log.readAll().right(2000));
    }
    return false;
}

QString PulseAudioServer::address() const
{
    return QStringLiteral("unix:") + path(QStringLiteral("native"));
}

bool PulseAudioServer::start()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty()) {
        return fail(QStringLiteral("pulseaudio is not installed (apt-get install pulseaudio "
                                   "pulseaudio-utils)"));
    }
    const QString runtime = path(QStringLiteral("runtime"));
    // The runtime folder gets owner-only permissions, as an XDG runtime folder must have.
    if (!directory.isValid() || !QDir().mkpath(runtime) || !QDir().mkpath(path("home"))
        || !QFile::setPermissions(
            runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        return fail(QStringLiteral("no folders for the sound server"));
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), runtime + QStringLiteral("/pulse"));
    // An inherited PULSE_SERVER is removed so it cannot point the daemon at another server.
    environment.remove(QStringLiteral("PULSE_SERVER"));
    daemon.setProcessEnvironment(environment);
    daemon.setStandardOutputFile(QProcess::nullDevice());
    daemon.setStandardErrorFile(path(QStringLiteral("pulseaudio.log")));
    // No configuration file (-n): the null sink and the socket are all it has.
    startTiedToTheTest(daemon, QStringLiteral("pulseaudio"),
        { QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
            QStringLiteral("-n"), QStringLiteral("--use-pid-file=no"),
            QStringLiteral("--disable-shm=yes"), QStringLiteral("--log-target=stderr"),
            QStringLiteral("--load=module-null-sink sink_name=") + sinkName,
            QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=")
                + path(QStringLiteral("native")) });
    if (!daemon.waitForStarted(startTimeoutMs)) {
        return fail(QStringLiteral("pulseaudio did not start: ") + daemon.errorString());
    }
    const QDeadlineTimer deadline(startTimeoutMs);
    // Every attempt is a separate pactl run, repeated every 50 ms. The loop gives up if the daemon
    // exits or the ten-second deadline passes.
    for (;;) {
        QProcess info;
        info.start(QStringLiteral("pactl"),
            { QStringLiteral("--server=") + address(), QStringLiteral("info") });
        if (info.waitForFinished(startTimeoutMs) && info.exitCode() == 0) {
            break;
        }
        if (daemon.state() != QProcess::Running || deadline.hasExpired()) {
            return fail(QStringLiteral("pulseaudio did not answer"));
        }
        QTest::qWait(50);
    }

    // The handler is connected before the process starts, so no early output is lost.
    QObject::connect(&events, &QProcess::readyReadStandardOutput,
        [this] { eventLines += events.readAllStandardOutput(); });
    startTiedToTheTest(events, QStringLiteral("pactl"),
        { QStringLiteral("--server=") + address(), QStringLiteral("subscribe") });
    if (!events.waitForStarted(startTimeoutMs)) {
        return fail(QStringLiteral("pactl subscribe did not start"));
    }
    // Subscribed once the server reports a client of our own coming and going; until then the
    // probe is repeated.
    const QDeadlineTimer subscribed(startTimeoutMs);
    // Each probe is a client connecting and leaving, which the server reports as events once the
    // subscription is active. The text from these probes is then cleared, so later counts start at
    // zero.
    while (!eventLines.contains("Event")) {
        if (subscribed.hasExpired()) {
            return fail(QStringLiteral("pactl subscribe reported nothing"));
        }
        QProcess probe;
        probe.start(QStringLiteral("pactl"),
            { QStringLiteral("--server=") + address(), QStringLiteral("info") });
        probe.waitForFinished(startTimeoutMs);
        events.waitForReadyRead(100);
    }
    eventLines.clear();
    return true;
}

bool PulseAudioServer::play(const QString &file)
{
    QProcess player;
    player.start(QStringLiteral("paplay"), { QStringLiteral("--server=") + address(), file });
    return player.waitForFinished(startTimeoutMs) && player.exitCode() == 0;
}

bool PulseAudioServer::startRecording()
{
    // The old file is removed first, so its size in stopRecording() reflects only the new
    // recording.
    QFile::remove(path(QStringLiteral("recording.wav")));
    startTiedToTheTest(recorder, QStringLiteral("parec"),
        { QStringLiteral("--server=") + address(),
            QStringLiteral("--device=") + sinkName + QStringLiteral(".monitor"),
            QStringLiteral("--latency-msec=20"), QStringLiteral("--format=s16le"),
            QStringLiteral("--rate=44100"), QStringLiteral("--channels=2"),
            QStringLiteral("--file-format=wav"), path(QStringLiteral("recording.wav")) });
    // Recording once the server has the recorder's stream.
    return recorder.waitForStarted(startTimeoutMs)
        && QTest::qWaitFor(
            [this] {
                // streamsPlayed() pulls fresh subscribe output into eventLines before the check.
                streamsPlayed();
                return eventLines.contains("Event 'new' on source-output");
            },
            startTimeoutMs);
}

PulseAudioServer::Measure PulseAudioServer::stopRecording()
{
    // What has played until now is in the file once the recorder has written on past it.
    const QString file = path(QStringLiteral("recording.wav"));
    const qint64 now = QFileInfo(file).size();
    // The wait is for the file to grow by 88200 bytes, half a second of audio, past its size at
    // the call. On timeout the recorder keeps running and a default Measure is returned.
    if (!QTest::qWaitFor(
            [&file, now] { return QFileInfo(file).size() >= now + bytesPerSecond / 2; },
            startTimeoutMs)) {
        return {};
    }
    stopProcess(recorder);
    // The marker is erased so the next startRecording() waits for its own stream's event and not
    // this one.
    eventLines.replace("Event 'new' on source-output", "");
    Measure measure;
    QProcess sox;
    sox.start(QStringLiteral("sox"),
        { path(QStringLiteral("recording.wav")), QStringLiteral("-n"), QStringLiteral("stat") });
    if (!sox.waitForFinished(startTimeoutMs) || sox.exitCode() != 0) {
        return measure;
    }
    // sox prints its statistics on the error channel.
    const QString statistics = QString::fromLocal8Bit(sox.readAllStandardError());
    // This takes the number after "name:" and any spaces, for example 0.25 from "RMS
    // amplitude:     0.25". It returns -1 when the line is missing.
    const auto value = [&statistics](const QString &name) {
        const QRegularExpressionMatch match
            = QRegularExpression(name + QStringLiteral(":\\s+(-?[0-9.]+)")).match(statistics);
        return match.hasMatch() ? match.captured(1).toDouble() : -1.0;
    };
    const double rms = value(QStringLiteral("RMS\\s+amplitude"));
    const double samples = value(QStringLiteral("Samples read"));
    measure.peak = value(QStringLiteral("Maximum amplitude"));
    if (rms >= 0 && samples >= 0) {
        // RMS squared times the sample count gives the sum of squared samples. For example, an RMS
        // of 0.1 over 88200 samples yields 882.
        measure.energy = rms * rms * samples;
    }
    return measure;
}

int PulseAudioServer::streamsPlayed()
{
    // The wait is up to 100 ms for pending events. The count covers every stream opened since
    // start(), since eventLines is only ever added to, apart from the recorder marker.
    events.waitForReadyRead(100);
    eventLines += events.readAllStandardOutput();
    return eventLines.count("Event 'new' on sink-input");
}

int PulseAudioServer::streamsFinished()
{
    streamsPlayed();
    // This is read after streamsPlayed() has refreshed the buffer. It counts streams that have
    // ended since start().
    return eventLines.count("Event 'remove' on sink-input");
}
