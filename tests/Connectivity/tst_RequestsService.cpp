/*
 * Drives RequestsService against local TestHttpServer instances, with a ManualClock for time
 * inside the worker, so limits and retry pauses end only when a case advances it. RecordingRequest
 * is both the submitted request and its response. It collects each outcome under a mutex, because
 * results come from the worker thread while the test polls. ServiceFixture builds the service on
 * the clock and applies limits and the retry pause; its destructor stops the service and joins its
 * thread. The cases cover headers, a single retry with its logs, time, size and redirect limits,
 * when a retry pauses, a prompt stop, skipping while stopped, and refusing an https-to-http
 * redirect.
 */
#include "Common/Version.h"
#include "Connectivity/IConnectivityRequest.h"
#include "Connectivity/IConnectivityResponse.h"
#include "Connectivity/RemoteConfig.h"
#include "Connectivity/RequestsService.h"
#include "Connectivity/RequestsWorker.h"
#include "ManualClock.h"
#include "MessageRecorder.h"
#include "TestHttpServer.h"

#include <QSysInfo>
#include <QtTest>

#include <mutex>

using Connectivity::IConnectivityRequest;
using Connectivity::RequestLimits;
using Connectivity::RequestsService;
using Mode = TestHttpServer::Mode;

// Registers Route as a metatype so it can be a data column and be read back with QFETCH.
Q_DECLARE_METATYPE(TestHttpServer::Route)

namespace {

// A request that keeps every outcome it is given, from whichever thread.
class RecordingRequest : public IConnectivityRequest, public Connectivity::IConnectivityResponse
{
public:
    explicit RecordingRequest(const QString &url, int flags = PlainRequest)
        : url(url)
        , flags(flags)
    { }

    QString getResourceURL() const override { return url; }
    // Atomic because flags may be read and ORed into from different threads; fetch_or adds bits
    // without losing a concurrent update.
    int getFlags() const override { return flags.load(); }
    void addFlags(int value) override { flags.fetch_or(value); }
    // The request is its own response, so setResult lands in the same object the test holds.
    IConnectivityResponse *getResponse() override { return this; }
    void setResult(bool success, const QByteArray &body) override
    {
        std::lock_guard<std::mutex> locker(mutex);
        outcomes.append({ success, body });
    }

    // Returns a copy taken under the lock, so the test can compare it while the worker appends.
    QList<QPair<bool, QByteArray>> results() const
    {
        std::lock_guard<std::mutex> locker(mutex);
        return outcomes;
    }
    int resultCount() const { return results().size(); }

private:
    QString url;
    std::atomic_int flags;
    mutable std::mutex mutex;
    QList<QPair<bool, QByteArray>> outcomes;
};

// Real milliseconds for the QTRY waits on the worker and the server; the manual clock is separate.
constexpr int waitMs = 20000;

// The program's limits, but fewer redirects. The cases about a time limit shorten it below the
// other one, so that stepping the clock reaches it first.
RequestLimits testLimits(int inactivityTimeoutMs = 15000, int deadlineMs = 30000)
{
    // The body limit is 1 MiB, 1048576 bytes, the number the oversized-body rows expect in the
    // log. Three redirects bound the loop row's request count.
    RequestLimits limits;
    limits.inactivityTimeoutMs = inactivityTimeoutMs;
    limits.deadlineMs = deadlineMs;
    limits.maxBodyBytes = 1024 * 1024;
    limits.maxRedirects = 3;
    return limits;
}

// The worker's timers run on the manual clock, which only the test moves: no limit or pause ends
// unless a case steps the clock to it.
struct ServiceFixture
{
    // Limits and pause are applied here, before any case calls startService.
    explicit ServiceFixture(const RequestLimits &limits = testLimits(), int retryPauseMs = 0)
        : service(clock)
    {
        service.setRequestLimits(limits);
        service.setRetryPause(retryPauseMs);
    }

    // Stopping and joining here ends the worker even when a failed check returns early from a
    // case.
    ~ServiceFixture()
    {
        service.stopService();
        service.waitForWorkerThread();
    }

    // Returns the shared pointer so the test keeps the request alive and can read its outcomes
    // whatever the service does with its own reference.
    std::shared_ptr<RecordingRequest> submit(const QString &url, int flags = 1)
    {
        auto request = std::make_shared<RecordingRequest>(url, flags);
        service.submitRequest(request);
        return request;
    }

    // Declared before service, so it is built first and destroyed after it; the service's worker
    // timers run on it.
    ManualClock clock;
    RequestsService service;
};

} // namespace

class TestRequestsService : public QObject
{
    Q_OBJECT

private slots:
    void requestCarriesTheProgramsHeaders_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<QByteArray>("cacheControl");
        // Plain requests expect an empty cache-control value, no-cache requests the header set to
        // no-cache.
        QTest::addRow("plain") << int(IConnectivityRequest::PlainRequest) << QByteArray();
        QTest::addRow("no-cache") << int(IConnectivityRequest::NoCache) << QByteArray("no-cache");
    }

    void requestCarriesTheProgramsHeaders()
    {
        QFETCH(int, flags);
        QFETCH(QByteArray, cacheControl);

        TestHttpServer server;
        server.setRoute("/v1/ok", Mode::Ok, R"({"a":1})");
        ServiceFixture fixture;
        fixture.service.startService();
        const auto request = fixture.submit(server.url(QStringLiteral("/v1/ok")), flags);
        QTRY_COMPARE_WITH_TIMEOUT(request->resultCount(), 1, waitMs);
        QCOMPARE(request->results().constFirst(), qMakePair(true, QByteArray(R"({"a":1})")));

        const TestHttpServer::Request received = server.requests().constFirst();
        QCOMPARE(received.method, QByteArray("GET"));
        // The expected agent string holds the program's version, then the system's product type,
        // its version and the CPU architecture in parentheses, separated by semicolons.
        const QString userAgent
            = QStringLiteral("Tamarune/%1 (%2; %3; %4)")
                  .arg(Common::Version::current().toString(), QSysInfo::productType(),
                      QSysInfo::productVersion(), QSysInfo::currentCpuArchitecture());
        QCOMPARE(received.headers.value("user-agent"), userAgent.toUtf8());
        QCOMPARE(received.headers.value("cache-control"), cacheControl);
    }

    void outcomeIsDeliveredOnceAfterAtMostOneRetry_data()
    {
        QTest::addColumn<TestHttpServer::Route>("route");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QByteArray>("body");
        // -1: at least two, but not counted exactly.
        QTest::addColumn<int>("tries");
        QTest::addColumn<QString>("logged");
        // Each try waits until the clock has moved this far; 0: the server ends it.
        QTest::addColumn<int>("cutOffAfterMs");

        const auto route = [](Mode mode, const QByteArray &body = QByteArray()) {
            TestHttpServer::Route result;
            result.mode = mode;
            result.body = body;
            return result;
        };
        TestHttpServer::Route drip = route(Mode::Drip);
        drip.dripIntervalMs = 20;
        TestHttpServer::Route announcedTooLarge = route(Mode::TooLarge);
        // The announced body is 2 MiB, 2097152 bytes, twice the limit, so the announced size alone
        // is refused. The streamed one sends 64 MiB with no length, so the limit is met while
        // reading.
        announcedTooLarge.size = 2 * 1024 * 1024;
        TestHttpServer::Route streamedTooLarge = announcedTooLarge;
        streamedTooLarge.size = 64 * 1024 * 1024;
        streamedTooLarge.announceLength = false;
        // The redirect to /v1/ok succeeds with one request to /v1/resource, since tries counts
        // only that path.
        TestHttpServer::Route redirect = route(Mode::Redirect);
        redirect.target = QStringLiteral("/v1/ok");

        QTest::addRow("ok") << route(Mode::Ok, "{}") << true << QByteArray("{}") << 1 << QString()
                            << 0;
        QTest::addRow("500, then ok")
            << route(Mode::FailOnceThenOk, "{}") << true << QByteArray("{}") << 2 << QString() << 0;
        QTest::addRow("always 500") << route(Mode::AlwaysFail) << false << QByteArray("failed") << 2
                                    << QStringLiteral("Internal Server Error") << 0;
        // Qt itself sends a request again on a connection that closed without an answer.
        QTest::addRow("garbage") << route(Mode::Garbage) << false << QByteArray() << -1
                                 << QStringLiteral("Request failed:") << 0;
        QTest::addRow("accepts and hangs")
            << route(Mode::Hang) << false << QByteArray() << 2
            << QStringLiteral("Request cut off: no data for 300 ms") << 300;
        QTest::addRow("drips") << drip << false << QByteArray() << 2
                               << QStringLiteral("Request cut off: not done after 1500 ms") << 1500;
        QTest::addRow("announces too much")
            << announcedTooLarge << false << QByteArray() << 2
            << QStringLiteral("body of 2097152 bytes announced") << 0;
        QTest::addRow("sends too much") << streamedTooLarge << false << QByteArray() << 2
                                        << QStringLiteral("body larger than 1048576 bytes") << 0;
        QTest::addRow("redirect") << redirect << true << QByteArray("{}") << 1 << QString() << 0;
        // A few redirects each time.
        QTest::addRow("redirect loop") << route(Mode::RedirectLoop) << false << QByteArray() << -1
                                       << QStringLiteral("Too many redirects") << 0;
    }

    void outcomeIsDeliveredOnceAfterAtMostOneRetry()
    {
        QFETCH(TestHttpServer::Route, route);
        QFETCH(bool, success);
        QFETCH(QByteArray, body);
        QFETCH(int, tries);
        QFETCH(QString, logged);
        QFETCH(int, cutOffAfterMs);

        TestHttpServer server;
        server.setRoute("/v1/resource", route);
        server.setRoute("/v1/ok", Mode::Ok, "{}");
        MessageRecorder recorder;
        // Hang gets a 300 ms inactivity limit and drip a 1500 ms deadline, each shorter than the
        // other limit, so the logged text names the limit that fired.
        const RequestLimits limits = route.mode == Mode::Hang ? testLimits(300)
            : route.mode == Mode::Drip                        ? testLimits(15000, 1500)
                                                              : testLimits();
        ServiceFixture fixture(limits);
        fixture.service.startService();
        const auto request = fixture.submit(server.url(QStringLiteral("/v1/resource")));
        // Only rows with a cut-off step the clock. Each try waits for the request and its two
        // timers, moves to 1 ms short of the limit and checks that nothing was delivered; the last
        // 1 ms then ends the try, 299 then 1 for hang. The retry starts at once because the pause
        // is 0.
        for (int attempt = 1; cutOffAfterMs > 0 && attempt <= tries; ++attempt) {
            // The request is out and both of its timers run: only the clock can end it now.
            QTRY_COMPARE_WITH_TIMEOUT(server.requestCount("/v1/resource"), attempt, waitMs);
            QTRY_COMPARE_WITH_TIMEOUT(fixture.clock.activeTimerCount(), 2, waitMs);
            fixture.clock.advance(cutOffAfterMs - 1);
            QCOMPARE(request->resultCount(), 0);
            fixture.clock.advance(1);
        }
        QTRY_COMPARE_WITH_TIMEOUT(request->resultCount(), 1, waitMs);
        fixture.service.stopService();
        QVERIFY(fixture.service.waitForWorkerThread());

        QCOMPARE(request->results(), (QList<QPair<bool, QByteArray>> { { success, body } }));
        if (tries > 0) {
            QCOMPARE(server.requestCount("/v1/resource"), tries);
        } else {
            const int count = server.requestCount("/v1/resource");
            // For the uncounted rows there are at least the try and its retry, and at most 2 * (3
            // + 2) = 10 requests when both tries follow redirects up to the limit.
            QVERIFY2(count >= 2 && count <= 2 * (testLimits().maxRedirects + 2),
                qPrintable(QString::number(count)));
        }
        // Failed tries are 1 for "500, then ok", 0 for the other successes, and 2 for every
        // failing row, whose try and retry both fail. The retry message appears once whenever
        // anything failed, and the row's own text once per failure, so twice for always 500.
        const int failures = success ? qMax(tries - 1, 0) : 2;
        QCOMPARE(recorder.count(QtWarningMsg, QStringLiteral("failed, retrying 1 time")),
            qMin(failures, 1));
        if (!logged.isEmpty()) {
            QVERIFY2(recorder.count(QtWarningMsg, logged) == failures,
                qPrintable(recorder.messages(QtWarningMsg).join(QLatin1Char('\n'))));
        }
        // There are two deliveries, one per try, and each must be closed by the client with under
        // 32 MiB sent.
        if (route.mode == Mode::TooLarge && !route.announceLength) {
            // Cut off as it arrived: the client hung up long before the server was done.
            QTRY_COMPARE_WITH_TIMEOUT(server.deliveries().size(), 2, waitMs);
            for (const TestHttpServer::Delivery &delivery : server.deliveries()) {
                QVERIFY(delivery.closedByClient);
                QVERIFY2(delivery.bodyBytesSent < route.size / 2,
                    qPrintable(QString::number(delivery.bodyBytesSent)));
            }
        }
    }

    // Only one request is queued, so after its failure the worker sleeps for the retry pause
    // instead of retrying at once.
    void loneFailedRequestPausesBeforeItsRetry()
    {
        constexpr int pauseMs = 300;
        TestHttpServer server;
        server.setRoute("/v1/fail", Mode::AlwaysFail);
        MessageRecorder recorder;
        ServiceFixture fixture(testLimits(), pauseMs);
        fixture.service.startService();
        const auto request = fixture.submit(server.url(QStringLiteral("/v1/fail")));
        QTRY_COMPARE_WITH_TIMEOUT(
            recorder.count(
                QtDebugMsg, QStringLiteral("No items in the queue, sleeping before retry")),
            1, waitMs);
        // The pause's timer alone: the request's have stopped.
        QTRY_COMPARE_WITH_TIMEOUT(fixture.clock.activeTimerCount(), 1, waitMs);

        // One millisecond short of 300 the pause still runs and no second request has gone out.
        // The final millisecond starts the retry, whose failure is delivered as the only result.
        fixture.clock.advance(pauseMs - 1);
        QCOMPARE(fixture.clock.activeTimerCount(), 1);
        QCOMPARE(server.requestCount("/v1/fail"), 1);
        fixture.clock.advance(1);
        QTRY_COMPARE_WITH_TIMEOUT(request->resultCount(), 1, waitMs);
        QCOMPARE(server.requestCount("/v1/fail"), 2);
    }

    void failedRequestWithOthersQueuedRetriesAfterThem()
    {
        TestHttpServer server;
        server.setRoute("/v1/a", Mode::FailOnceThenOk, "a");
        server.setRoute("/v1/b", Mode::Ok, "b");
        MessageRecorder recorder;
        // A pause this long would outlast the test's wait: there must be none.
        ServiceFixture fixture(testLimits(), 600000);
        fixture.service.startService();
        const auto first = fixture.submit(server.url(QStringLiteral("/v1/a")));
        const auto second = fixture.submit(server.url(QStringLiteral("/v1/b")));
        QTRY_COMPARE_WITH_TIMEOUT(first->resultCount(), 1, waitMs);
        QTRY_COMPARE_WITH_TIMEOUT(second->resultCount(), 1, waitMs);

        QList<QByteArray> order;
        for (const TestHttpServer::Request &request : server.requests()) {
            order.append(request.path);
        }
        // The order a, b, a shows that the failed request was put behind the queued one rather
        // than retried first.
        QCOMPARE(order, (QList<QByteArray> { "/v1/a", "/v1/b", "/v1/a" }));
        QCOMPARE(first->results().constFirst(), qMakePair(true, QByteArray("a")));
        QCOMPARE(recorder.count(QtDebugMsg, QStringLiteral("sleeping before retry")), 0);
    }

    void stopEndsTheWorkerPromptly_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("inPause");
        // Waiting on its queue, after a request that went through.
        QTest::addRow("idle") << int(Mode::Ok) << false;
        // The server holds the answer.
        QTest::addRow("request hanging") << int(Mode::Hang) << false;
        QTest::addRow("request dripping") << int(Mode::Drip) << false;
        QTest::addRow("pause before a retry") << int(Mode::AlwaysFail) << true;
    }

    void stopEndsTheWorkerPromptly()
    {
        QFETCH(int, mode);
        QFETCH(bool, inPause);

        TestHttpServer server;
        TestHttpServer::Route route;
        route.mode = Mode(mode);
        route.dripIntervalMs = 100;
        server.setRoute("/v1/slow", route);
        MessageRecorder recorder;
        // The program's own limits and pause, on a clock that stays put: only the stop ends them.
        ServiceFixture fixture(RequestLimits(), Connectivity::RequestsWorker::defaultRetryPauseMs);
        fixture.service.startService();
        const auto request = fixture.submit(server.url(QStringLiteral("/v1/slow")));
        // Waits until the worker is in the row's state. That is delivered and idle, sleeping with
        // only the pause timer, or with a request out and both its timers running.
        if (route.mode == Mode::Ok) {
            QTRY_COMPARE_WITH_TIMEOUT(request->resultCount(), 1, waitMs);
        } else if (inPause) {
            QTRY_COMPARE_WITH_TIMEOUT(
                recorder.count(QtDebugMsg, QStringLiteral("sleeping before retry")), 1, waitMs);
            QTRY_COMPARE_WITH_TIMEOUT(fixture.clock.activeTimerCount(), 1, waitMs);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(server.requestCount("/v1/slow"), 1, waitMs);
            QTRY_COMPARE_WITH_TIMEOUT(fixture.clock.activeTimerCount(), 2, waitMs);
        }

        fixture.service.stopService();
        // Bounded by the service's own stop wait, so a stop that hangs fails here instead of
        // blocking the test.
        QVERIFY(fixture.service.waitForWorkerThread(RequestsService::stopWaitMs));
        // The worker went with its thread, and its timers with it.
        QCOMPARE(fixture.clock.timerCount(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, waitMs);
        // Exactly one request reached the server in every row: the stop cut off the retry in the
        // pause row and left no second try in the others.
        QCOMPARE(server.requestCount("/v1/slow"), 1);
        // Aborted by the stop, a first try is not retried; nothing more is delivered.
        QCOMPARE(request->resultCount(), route.mode == Mode::Ok ? 1 : 0);
    }

    void requestsBeforeStartAndAfterStopAreSkipped()
    {
        TestHttpServer server;
        server.setRoute("/v1/tasks_config.json", Mode::Ok, "{}");
        MessageRecorder recorder;
        ServiceFixture fixture;
        Connectivity::RemoteConfig config(server.url(QStringLiteral("/v1/tasks_config.json")));
        // Skipped requests are logged with the config's URL in quotes and never reach the server.
        const QString skipped
            = QStringLiteral("Skipping \"%1\" . Service is stopped").arg(config.getUrl());

        // Before startService the request is skipped at once and logged.
        fixture.service.receiveConfig(config);
        QCOMPARE(recorder.count(QtDebugMsg, skipped), 1);

        fixture.service.startService();
        fixture.service.stopService();
        QVERIFY(fixture.service.waitForWorkerThread());
        // Twice: the worker is gone by now and must not be touched again.
        fixture.service.stopService();
        // After the stop the request is skipped again, which gives the second log line.
        fixture.service.receiveConfig(config);
        QCOMPARE(recorder.count(QtDebugMsg, skipped), 2);
        QCOMPARE(server.requests().size(), 0);
        QVERIFY(!fixture.service.isRunning());
    }

    void httpsIsNeverRedirectedToPlainHttp()
    {
        // Makes the https test server's certificate acceptable to the client, so the direct
        // request can succeed.
        TestHttpServer::trustCertificate();
        TestHttpServer plain;
        plain.setRoute("/v1/ok", Mode::Ok, "{}");
        TestHttpServer secure(TestHttpServer::Scheme::Https);
        secure.setRoute("/v1/ok", Mode::Ok, "{}");
        TestHttpServer::Route downgrade;
        downgrade.mode = Mode::Redirect;
        // Points the secure route at the plain server, an https to http redirect.
        downgrade.target = plain.url(QStringLiteral("/v1/ok"));
        secure.setRoute("/v1/downgrade", downgrade);

        ServiceFixture fixture;
        fixture.service.startService();
        const auto direct = fixture.submit(secure.url(QStringLiteral("/v1/ok")));
        const auto redirected = fixture.submit(secure.url(QStringLiteral("/v1/downgrade")));
        QTRY_COMPARE_WITH_TIMEOUT(direct->resultCount(), 1, waitMs);
        QTRY_COMPARE_WITH_TIMEOUT(redirected->resultCount(), 1, waitMs);

        QCOMPARE(direct->results().constFirst(), qMakePair(true, QByteArray("{}")));
        QCOMPARE(redirected->results().constFirst().first, false);
        // Two requests: the refused redirect counts as a failure and is retried once, and neither
        // try reaches the plain server.
        QCOMPARE(secure.requestCount("/v1/downgrade"), 2);
        QCOMPARE(plain.requests().size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestRequestsService)
#include "tst_RequestsService.moc"
