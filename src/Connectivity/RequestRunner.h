#pragma once

#include "RequestLimits.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QEventLoop;
class QNetworkAccessManager;
class QNetworkRequest;

namespace Common {
class IClock;
class ITimer;
} // namespace Common

namespace Connectivity {

// Runs one GET to its end on the calling thread, in a local event loop, within the request
// limits: an inactivity timeout, an overall deadline, a size cap, a bounded number of redirects
// that never go from HTTPS to HTTP. Usable from any worker thread that owns the network manager.
class RequestRunner : public QObject
{
    Q_OBJECT

public:
    enum class Outcome
    {
        NotRun,
        Success,
        NetworkError,
        InactivityTimeout,
        DeadlineExceeded,
        TooLarge,
        SinkRefused,
        Aborted,
    };
    Q_ENUM(Outcome)

    // Receives the body chunk by chunk instead of collecting it; returning false ends the
    // request as failed (a full disk, say).
    using DataSink = std::function<bool(const QByteArray &chunk)>;

    // Made on the thread it runs on: the clock's timers belong to it.
    RequestRunner(QNetworkAccessManager &manager, const RequestLimits &limits,
        Common::IClock &clock, QObject *parent = nullptr);
    ~RequestRunner() override;

    void setDataSink(DataSink sink) { dataSink = std::move(sink); }

    // Returns true when the whole body arrived without a network or HTTP error.
    bool get(QNetworkRequest request);

    // On the runner's thread, e.g. from a slot that the running event loop delivers: ends the
    // request in progress, or the next one before it starts.
    void abort();

    Outcome outcome() const { return result; }
    bool succeeded() const { return result == Outcome::Success; }
    // The collected body, also of an HTTP error; empty after a cut-off and with a data sink.
    const QByteArray &body() const { return received; }
    qint64 bytesReceived() const { return receivedCount; }
    int httpStatus() const { return status; }
    QNetworkReply::NetworkError networkError() const { return replyError; }
    QString errorString() const { return error; }

private:
    void onReadyRead();
    void onActivity();
    void onMetaDataChanged();
    void cutOff(Outcome outcome, const QString &reason);

    QNetworkAccessManager &manager;
    RequestLimits limits;
    DataSink dataSink;
    std::unique_ptr<QNetworkReply> reply;
    Common::ITimer *inactivityTimer = nullptr;
    Common::ITimer *deadlineTimer = nullptr;
    QEventLoop *loop = nullptr;
    Outcome result = Outcome::NotRun;
    QByteArray received;
    qint64 receivedCount = 0;
    int status = 0;
    QNetworkReply::NetworkError replyError = QNetworkReply::NoError;
    QString error;
    bool abortRequested = false;
};

} // namespace Connectivity
