#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A PulseAudio sound server of the test's own, in user mode with a runtime folder of its own,
// whose one output is a null sink: what plays there is recorded from the sink's monitor and
// measured, and nothing reaches the machine's speakers. Programs find it through PULSE_SERVER
// set to address(). Everything it started is stopped on destruction.
class PulseAudioServer
{
public:
    PulseAudioServer() = default;
    ~PulseAudioServer();

    PulseAudioServer(const PulseAudioServer &) = delete;
    PulseAudioServer &operator=(const PulseAudioServer &) = delete;

    // Starts the server and waits until it answers, and counts the streams played from then on.
    bool start();
    QString errorString() const { return error; }
    QString address() const;

    // What a recording holds, as sox measures it; -1 when there was nothing to measure.
    struct Measure
    {
        // The loudest sample, from 0 (silence) to 1.
        double peak = -1;
        // The sum of the squared samples: the same sound twice, at once or one after the other,
        // has about twice the energy, whatever the silence around it.
        double energy = -1;
    };

    bool startRecording();
    Measure stopRecording();
    // Plays a sound file through the server and waits until it has played.
    bool play(const QString &file);
    // How many streams have started to play since start(), and how many of them have ended. A
    // sound is one stream or more: ALSA's PulseAudio plugin opens a new one when it is set up.
    int streamsPlayed();
    int streamsFinished();

private:
    bool fail(const QString &reason);
    QString path(const QString &name) const { return directory.filePath(name); }

    QTemporaryDir directory;
    QProcess daemon;
    QProcess recorder;
    QProcess events;
    QByteArray eventLines;
    QString error;
};
