/*
 * Performs one GET synchronously, spinning a local event loop until the reply finishes or a limit
 * ends it. Single-shot timers watch inactivity and the overall deadline, and the reply's signals
 * reset the inactivity timer, collect or pass on chunks and check the announced length. Every
 * early end goes through cutOff, which keeps the first outcome, aborts the reply and quits the
 * loop; get then settles outcome, status and error.
 */
#include "RequestRunner.h"

#include "Common/IClock.h"
#include "Common/ITimer.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QtDebug>

namespace Connectivity {

namespace {
// Qt's network thread reads ahead of us only this far, so a fast server cannot fill our memory
// between two reads.
constexpr qint64 readBufferBytes = qint64 { 64 } * 1024;
} // namespace

RequestRunner::RequestRunner(QNetworkAccessManager &manager, const RequestLimits &limits,
    Common::IClock &clock, QObject *parent)
    : QObject(parent)
    , manager(manager)
    , limits(limits)
    , inactivityTimer(clock.createTimer(this))
    , deadlineTimer(clock.createTimer(this))
{
    inactivityTimer->setSingleShot(true);
    deadlineTimer->setSingleShot(true);
    connect(inactivityTimer, &Common::ITimer::timeout, this, [this] {
        cutOff(Outcome::InactivityTimeout,
            QStringLiteral("no data for %1 ms").arg(this->limits.inactivityTimeoutMs));
    });
    connect(deadlineTimer, &Common::ITimer::timeout, this, [this] {
        cutOff(Outcome::DeadlineExceeded,
            QStringLiteral("not done after %1 ms").arg(this->limits.deadlineMs));
    });
}

RequestRunner::~RequestRunner() = default;

bool RequestRunner::get(QNetworkRequest request)
{
    received.clear();
    receivedCount = 0;
    status = 0;
    replyError = QNetworkReply::NoError;
    error.clear();
    // abortRequested is never cleared, so after abort() this and every later call on the runner
    // fail without contacting the network.
    if (abortRequested) {
        result = Outcome::Aborted;
        error = QStringLiteral("aborted");
        return false;
    }
    result = Outcome::NotRun;

    // Redirects are followed automatically, at most maxRedirects times and never from HTTPS to
    // HTTP; more fail the reply.
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(limits.maxRedirects);

    QEventLoop eventLoop;
    loop = &eventLoop;
    reply.reset(manager.get(request));
    // Qt buffers at most 64 KiB ahead, so data arrives through onReadyRead in bounded pieces.
    reply->setReadBufferSize(readBufferBytes);
    connect(reply.get(), &QNetworkReply::readyRead, this, &RequestRunner::onReadyRead);
    connect(reply.get(), &QNetworkReply::metaDataChanged, this, &RequestRunner::onMetaDataChanged);
    connect(reply.get(), &QNetworkReply::redirected, this, &RequestRunner::onActivity);
    connect(reply.get(), &QNetworkReply::encrypted, this, &RequestRunner::onActivity);
    connect(reply.get(), &QNetworkReply::finished, &eventLoop, &QEventLoop::quit);

    inactivityTimer->start(limits.inactivityTimeoutMs);
    deadlineTimer->start(limits.deadlineMs);
    if (!reply->isFinished()) {
        eventLoop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    inactivityTimer->stop();
    deadlineTimer->stop();
    loop = nullptr;

    if (result == Outcome::NotRun) {
        // What is left after the last readyRead, and the body of an error reply.
        onReadyRead();
    }
    // Read after a cut-off too; it is 0 when no HTTP response arrived.
    status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (result == Outcome::NotRun) {
        replyError = reply->error();
        if (replyError == QNetworkReply::NoError) {
            result = Outcome::Success;
        } else {
            result = Outcome::NetworkError;
            error = reply->errorString();
            qWarning().noquote() << "Request failed:" << error;
        }
    } else if (replyError == QNetworkReply::NoError) {
        replyError = QNetworkReply::OperationCanceledError;
    }
    reply.reset();
    return result == Outcome::Success;
}

void RequestRunner::abort()
{
    // With no request running, cutOff does nothing, since reply is null, and only the flag carries
    // the abort to the next get.
    abortRequested = true;
    cutOff(Outcome::Aborted, QStringLiteral("aborted"));
}

void RequestRunner::onReadyRead()
{
    // Also called once after the loop to drain what remains; a cut-off or a released reply makes
    // it return at once.
    if (!reply || result != Outcome::NotRun) {
        return;
    }
    onActivity();
    const QByteArray chunk = reply->readAll();
    if (chunk.isEmpty()) {
        return;
    }
    receivedCount += chunk.size();
    // Every chunk counts, also those handed to a sink: with a 1048576-byte cap, a 1048577-byte
    // body fails on the chunk that crosses it.
    if (receivedCount > limits.maxBodyBytes) {
        cutOff(Outcome::TooLarge,
            QStringLiteral("body larger than %1 bytes").arg(limits.maxBodyBytes));
        return;
    }
    if (dataSink) {
        if (!dataSink(chunk)) {
            cutOff(Outcome::SinkRefused, QStringLiteral("the body could not be stored"));
        }
        return;
    }
    received += chunk;
}

void RequestRunner::onActivity()
{
    // isActive is false before start, after stop and after a single-shot fire, so only a get still
    // waiting in its loop restarts the timer.
    if (result == Outcome::NotRun && inactivityTimer->isActive()) {
        inactivityTimer->start(limits.inactivityTimeoutMs);
    }
}

void RequestRunner::onMetaDataChanged()
{
    onActivity();
    if (!reply || result != Outcome::NotRun) {
        return;
    }
    // A body that announces itself too large is refused before its first byte.
    bool known = false;
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    // A redirect's length describes that response, not the final body, so it is not checked.
    const bool redirect = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid();
    if (known && !redirect && length > limits.maxBodyBytes) {
        cutOff(Outcome::TooLarge,
            QStringLiteral("body of %1 bytes announced, more than %2")
                .arg(length)
                .arg(limits.maxBodyBytes));
    }
}

void RequestRunner::cutOff(Outcome outcome, const QString &reason)
{
    // Only the first cut-off counts; later timeouts or aborts leave its outcome and reason in
    // place.
    if (!reply || result != Outcome::NotRun) {
        return;
    }
    result = outcome;
    error = reason;
    // Part of a body is no use to anyone.
    received.clear();
    if (outcome != Outcome::Aborted) {
        qWarning().noquote() << "Request cut off:" << reason;
    }
    reply->abort();
    if (loop != nullptr) {
        loop->quit();
    }
}

} // namespace Connectivity
