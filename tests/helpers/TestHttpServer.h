#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <mutex>

class QThread;
class ServerConnection;

// A small HTTP/1.1 server on 127.0.0.1 for network tests, running in a thread of its own so that
// a test thread that blocks on a client call never blocks the server. Each path answers in the
// way its route says; unknown paths get 404. Every request is recorded with its headers.
// Optionally it speaks HTTPS with the self-signed certificate in helpers/tls (trustCertificate()
// makes this process's clients accept it).
class TestHttpServer
{
public:
    enum class Mode
    {
        Ok, // 200 with the route's body
        FailOnceThenOk, // 500 to the first request of the path, then as Ok
        AlwaysFail, // 500 every time
        Hang, // reads the request and never answers, keeping the connection open
        Drip, // 200 announcing a long body, then one byte every dripIntervalMs
        Garbage, // bytes that are no HTTP response, then closes
        TooLarge, // 200 with `size` bytes of body, streamed as the client reads
        Redirect, // 302 to `target` (a path of this server, or an absolute URL)
        RedirectLoop, // 302 to the path itself, for ever
    };

    struct Route
    {
        Mode mode = Mode::Ok;
        QByteArray body;
        QByteArray contentType = QByteArrayLiteral("application/json");
        int dripIntervalMs = 200;
        qint64 size = 0;
        // TooLarge: announce the size in Content-Length, or send until the connection closes.
        bool announceLength = true;
        QString target;
    };

    struct Request
    {
        QByteArray method;
        QByteArray path;
        // Header names in lower case.
        QHash<QByteArray, QByteArray> headers;
        // Milliseconds since the server started, when the request had arrived whole.
        qint64 receivedAtMs = 0;
    };

    // How one answered connection ended, for the routes that send a body.
    struct Delivery
    {
        QByteArray path;
        qint64 bodyBytesSent = 0;
        // The client closed the connection before the server was done with it.
        bool closedByClient = false;
    };

    enum class Scheme
    {
        Http,
        Https
    };

    explicit TestHttpServer(Scheme scheme = Scheme::Http);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer &) = delete;
    TestHttpServer &operator=(const TestHttpServer &) = delete;

    bool isListening() const { return port != 0; }
    quint16 serverPort() const { return port; }
    // "http://127.0.0.1:<port>" followed by path, which starts with "/".
    QString url(const QString &path) const;

    // Any thread; applies to requests that arrive afterwards.
    void setRoute(const QByteArray &path, const Route &route);
    void setRoute(const QByteArray &path, Mode mode, const QByteArray &body = QByteArray());

    QList<Request> requests() const;
    QList<Request> requests(const QByteArray &path) const;
    int requestCount(const QByteArray &path) const;
    QList<Delivery> deliveries() const;
    // Connections that are open at this moment.
    int openConnections() const;

    // Makes every later TLS client of this process accept the test certificate.
    static void trustCertificate();

private:
    class Worker;
    friend class Worker;
    friend class ::ServerConnection;

    const Route *findRoute(const QByteArray &path) const;

    // A standard mutex, so that ThreadSanitizer sees it.
    mutable std::mutex mutex;
    QHash<QByteArray, Route> routes;
    QHash<QByteArray, int> servedCount;
    QList<Request> recorded;
    QList<Delivery> delivered;
    int connections = 0;
    QElapsedTimer clock;
    Scheme scheme;
    quint16 port = 0;
    std::unique_ptr<QThread> thread;
    Worker *worker = nullptr;
};
