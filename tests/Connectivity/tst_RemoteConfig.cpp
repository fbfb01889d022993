/*
 * Tests the remote configuration on its own and through RequestsService. It checks how an API
 * address override is normalized or refused, and that only a JSON object replaces the stored
 * document and announces it with configArrived. It also checks that a fetch done by the service's
 * worker delivers that signal on the test object's thread. The fetch case runs a local
 * TestHttpServer whose route fails once, so one retry is seen, then always fails, to show that a
 * failed fetch keeps the last document. The retry pause is zero, so the manual clock never has to
 * move.
 */
#include "Connectivity/ApiUrl.h"
#include "Connectivity/RemoteConfig.h"
#include "Connectivity/RequestsService.h"
#include "ManualClock.h"
#include "MessageRecorder.h"
#include "TestHttpServer.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

using Connectivity::RemoteConfig;
using Mode = TestHttpServer::Mode;

class TestRemoteConfig : public QObject
{
    Q_OBJECT

private slots:
    void apiUrlOverride_data()
    {
        QTest::addColumn<QString>("override");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("refusal");
        const QString notHttp = QStringLiteral("not an absolute http or https URL");
        QTest::addRow("https") << "https://api.example.org/v1/"
                               << "https://api.example.org/v1/" << QString();
        QTest::addRow("local server, no final slash") << " http://127.0.0.1:8080/v1"
                                                      << "http://127.0.0.1:8080/v1/" << QString();
        QTest::addRow("other scheme") << "ftp://x" << QString() << notHttp;
        QTest::addRow("not a URL at all") << "not a url" << QString() << notHttp;
        QTest::addRow("no host") << "/v1/" << QString() << notHttp;
        QTest::addRow("space in the host") << "https://exa mple.org/v1/" << QString() << notHttp;
        QTest::addRow("query") << "https://api.example.org/v1/?key=1" << QString()
                               << "it has a query";
        QTest::addRow("fragment") << "https://api.example.org/v1#top" << QString()
                                  << "it has a fragment";
        QTest::addRow("empty fragment")
            << "https://api.example.org/v1/#" << QString() << "it has a fragment";
    }

    void apiUrlOverride()
    {
        QFETCH(QString, override);
        QFETCH(QString, expected);
        QFETCH(QString, refusal);
        // Starts empty, so an accepted override must leave it empty for the comparison with the
        // null refusal to hold.
        QString reason;
        QCOMPARE(Connectivity::normalizedApiUrl(override, &reason), expected);
        QCOMPARE(reason, refusal);
    }

    void onlyAnObjectReplacesTheDocument_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("reason");

        QTest::addRow("object") << QByteArray(R"({"b":2})") << true << QString();
        QTest::addRow("same object again") << QByteArray(R"({"a":1})") << true << QString();
        QTest::addRow("not JSON") << QByteArray("<html>") << false
                                  << QStringLiteral("illegal value");
        QTest::addRow("cut short") << QByteArray(R"({"a":)") << false << QString();
        QTest::addRow("empty") << QByteArray() << false << QString();
        QTest::addRow("array") << QByteArray("[1,2]") << false
                               << QStringLiteral("the document is not an object");
    }

    void onlyAnObjectReplacesTheDocument()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, accepted);
        QFETCH(QString, reason);

        RemoteConfig config(QStringLiteral("https://example.invalid/v1/tasks_config.json"));
        // A known object goes in first. Each row can then check that a refused body leaves this
        // document in place, and that an accepted one, even the same object again, emits
        // configArrived once.
        QVERIFY(config.setRemoteResponse(R"({"a":1})"));
        QSignalSpy arrived(&config, &RemoteConfig::configArrived);
        MessageRecorder recorder;

        QCOMPARE(config.setRemoteResponse(body), accepted);
        QCOMPARE(arrived.count(), accepted ? 1 : 0);
        const QJsonDocument expected = QJsonDocument::fromJson(accepted ? body : R"({"a":1})");
        QCOMPARE(config.getDocument(), expected);
        // Every refusal logs the generic warning once. Rows with a reason must also log that text
        // once, while the cut-short and empty rows check only the generic warning.
        QCOMPARE(recorder.count(QtWarningMsg, QStringLiteral("Failed to parse remote json")),
            accepted ? 0 : 1);
        if (!reason.isEmpty()) {
            QCOMPARE(recorder.count(QtWarningMsg, reason), 1);
        }
    }

    void fetchedDocumentArrivesOnTheGuiThread()
    {
        TestHttpServer server;
        server.setRoute("/v1/tasks_config.json", Mode::FailOnceThenOk, R"({"tips":["rest"]})");
        ManualClock clock;
        Connectivity::RequestsService service(clock);
        service.setRetryPause(0);
        RemoteConfig config(server.url(QStringLiteral("/v1/tasks_config.json")));
        QThread *arrivedOn = nullptr;
        // A direct connection runs the lambda in whichever thread emits the signal, so arrivedOn
        // records the emitter's thread rather than the receiver's.
        connect(
            &config, &RemoteConfig::configArrived, this,
            [&arrivedOn] { arrivedOn = QThread::currentThread(); }, Qt::DirectConnection);
        QSignalSpy arrived(&config, &RemoteConfig::configArrived);

        service.startService();
        service.receiveConfig(config);
        // wait spins the event loop, which lets a signal queued from the worker be delivered here.
        QVERIFY(arrived.wait(20000));
        QCOMPARE(arrivedOn, thread());
        QCOMPARE(config.getDocument().object().value("tips").toArray().size(), 1);
        for (const TestHttpServer::Request &request : server.requests()) {
            QCOMPARE(request.headers.value("cache-control"), QByteArray("no-cache"));
        }
        // Two requests: the failed first one and its retry, each of which the loop above checked
        // for the no-cache header.
        QCOMPARE(server.requests().size(), 2);

        // A failure after the retry leaves the document as it was.
        server.setRoute("/v1/tasks_config.json", Mode::AlwaysFail);
        service.receiveConfig(config);
        QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 4, 20000);
        service.stopService();
        QVERIFY(service.waitForWorkerThread());
        // Lets any signal still queued from the worker arrive before counting, so a late emission
        // would fail the next check.
        QCoreApplication::processEvents();
        QCOMPARE(arrived.count(), 1);
        QCOMPARE(config.getDocument().object().value("tips").toArray().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestRemoteConfig)
#include "tst_RemoteConfig.moc"
