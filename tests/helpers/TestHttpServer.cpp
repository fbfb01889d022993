/*
 * Runs a QTcpServer on a thread of its own; each incoming connection becomes a ServerConnection.
 * That connection parses one request, records it and chooses the answer under the server's mutex,
 * then writes the reply on the server thread. Routes, recorded requests, per-path counts,
 * deliveries and the open-connection count are shared with the test thread and read or changed
 * only under that mutex. The constructor blocks until the listener is up or has failed, and the
 * destructor ends the thread.
 */
#include "TestHttpServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMetaObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <condition_variable>

namespace {
// A body is written once less than this much is queued in the socket, and feeding waits for the
// next bytesWritten after that.
constexpr qint64 chunkBytes = 64 * 1024;
// Drip announces this many bytes but sends one per tick: at the default 200 ms, the whole body
// would take 20000 s, so the client always gives up or times out first.
constexpr qint64 dripBodyBytes = 100000;

QString tlsFile(const char *name)
{
    return QStringLiteral(TEST_TLS_DIR "/") + QLatin1String(name);
}

QByteArray statusLine(int status)
{
    switch (status) {
    case 200:
        return QByteArrayLiteral("HTTP/1.1 200 OK\r\n");
    case 302:
        return QByteArrayLiteral("HTTP/1.1 302 Found\r\n");
    case 404:
        return QByteArrayLiteral("HTTP/1.1 404 Not Found\r\n");
    // Any status other than these three gets the 500 line.
    default:
        return QByteArrayLiteral("HTTP/1.1 500 Internal Server Error\r\n");
    }
}
} // namespace

// One client connection, on the server's thread.
class ServerConnection : public QObject
{
public:
    ServerConnection(TestHttpServer &server, QSslSocket *socket, QObject *parent)
        : QObject(parent)
        , server(server)
        , socket(socket)
    {
        // The connection owns its socket, so deleting the connection also deletes the socket.
        socket->setParent(this);
        connect(socket, &QSslSocket::readyRead, this, [this] { onReadyRead(); });
        // Either signal resumes feeding, so the body keeps flowing on plain and encrypted
        // connections alike.
        connect(socket, &QSslSocket::bytesWritten, this, [this] { feed(); });
        connect(socket, &QSslSocket::encryptedBytesWritten, this, [this] { feed(); });
        connect(socket, &QSslSocket::disconnected, this, [this] { onDisconnected(); });
        connect(&dripTimer, &QTimer::timeout, this, [this] { drip(); });
    }

private:
    void onReadyRead()
    {
        // Bytes that arrive after the first request are still read but never answered: one request
        // per connection.
        buffer += socket->readAll();
        if (handled) {
            return;
        }
        // Only the headers are parsed; any request body is ignored.
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            return;
        }
        handled = true;
        TestHttpServer::Request request;
        // Splitting on '\n' leaves a '\r' on each line, which the trims below remove.
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            // colon > 0 skips lines without a name; a repeated header keeps its last value.
            if (colon > 0) {
                request.headers.insert(
                    lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
        }
        respond(request);
    }

    void respond(TestHttpServer::Request &request)
    {
        TestHttpServer::Route route;
        bool known = false;
        int served = 0;
        {
            // Recording, route lookup and counting happen under one lock, so the test thread never
            // sees a request without its count.
            std::unique_lock<std::mutex> locker(server.mutex);
            request.receivedAtMs = server.clock.elapsed();
            server.recorded.append(request);
            if (const TestHttpServer::Route *found = server.findRoute(request.path)) {
                // The route is copied because the pointer into the hash is only valid while the
                // lock is held, and the test may change routes at any time.
                route = *found;
                known = true;
            }
            // served is the count before this request: 0 for the first request of a path.
            served = server.servedCount[request.path]++;
        }
        // Kept for the Delivery recorded when the connection closes.
        path = request.path;
        using Mode = TestHttpServer::Mode;
        if (!known) {
            sendWhole(404, "not found");
            return;
        }
        switch (route.mode) {
        case Mode::Ok:
            sendWhole(200, route.body, route.contentType);
            break;
        case Mode::FailOnceThenOk:
            served == 0 ? sendWhole(500, "failed") : sendWhole(200, route.body, route.contentType);
            break;
        case Mode::AlwaysFail:
            sendWhole(500, "failed");
            break;
        // Nothing is written and sendsBody stays false, so the connection stays open until the
        // client closes it and no delivery is recorded.
        case Mode::Hang:
            break;
        case Mode::Drip:
            // While the timer runs, feed() returns at once, so bytesWritten never adds more than
            // the one-byte drips.
            sendsBody = true;
            socket->write(statusLine(200) + "Content-Type: application/json\r\nContent-Length: "
                + QByteArray::number(dripBodyBytes) + "\r\n\r\n");
            remaining = dripBodyBytes;
            dripTimer.start(route.dripIntervalMs);
            break;
        case Mode::Garbage:
            socket->write(QByteArrayLiteral("\x01\x02\x03 this is no HTTP at all\r\n\r\n"));
            // done is set but sendsBody is not, so no delivery is recorded for this route.
            done = true;
            socket->disconnectFromHost();
            break;
        case Mode::TooLarge:
            sendsBody = true;
            remaining = route.size;
            // Without Content-Length, Connection: close tells the client the body ends when the
            // connection closes.
            socket->write(statusLine(200)
                + "Content-Type: application/json\r\nConnection: close\r\n"
                + (route.announceLength
                        ? "Content-Length: " + QByteArray::number(route.size) + "\r\n"
                        : QByteArray())
                + "\r\n");
            // This first call fills the queue; later calls come from bytesWritten.
            feed();
            break;
        case Mode::Redirect:
        case Mode::RedirectLoop: {
            QString location
                = route.mode == Mode::Redirect ? route.target : QString::fromLatin1(request.path);
            if (location.startsWith(QLatin1Char('/'))) {
                location = server.url(location);
            }
            socket->write(statusLine(302) + "Location: " + location.toUtf8()
                + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            done = true;
            socket->disconnectFromHost();
            break;
        }
        }
    }

    void sendWhole(int status, const QByteArray &body,
        const QByteArray &contentType = QByteArrayLiteral("text/plain"))
    {
        sendsBody = true;
        socket->write(statusLine(status) + "Content-Type: " + contentType + "\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // Counts the body only, not the headers. done is set before disconnecting, so the delivery
        // is not marked closedByClient.
        sent = body.size();
        done = true;
        socket->disconnectFromHost();
    }

    // Sends the large body as the client takes it, so the server never buffers much of it.
    void feed()
    {
        if (done || remaining <= 0 || dripTimer.isActive()) {
            return;
        }
        // Example with size 150000: writes of 65536, 65536 and 18928 bytes, each once the queue
        // has drained below 64 KiB, then the connection closes.
        while (remaining > 0 && socket->bytesToWrite() < chunkBytes) {
            const qint64 size = qMin(remaining, chunkBytes);
            socket->write(QByteArray(static_cast<int>(size), 'x'));
            remaining -= size;
            sent += size;
        }
        if (remaining == 0) {
            done = true;
            socket->disconnectFromHost();
        }
    }

    void drip()
    {
        if (remaining <= 0) {
            dripTimer.stop();
            return;
        }
        socket->write("x", 1);
        --remaining;
        ++sent;
    }

    void onDisconnected()
    {
        dripTimer.stop();
        // Guards delivered and connections. The lock is released before deleteLater so the test
        // thread is not held up.
        std::unique_lock<std::mutex> locker(server.mutex);
        if (sendsBody) {
            // closedByClient is !done: for example, a TooLarge body cut short when the client
            // disconnects.
            server.delivered.append({ path, sent, !done });
        }
        --server.connections;
        locker.unlock();
        // Deferred, because this runs inside a signal from the socket, which the connection owns.
        deleteLater();
    }

    TestHttpServer &server;
    QSslSocket *socket;
    QTimer dripTimer;
    QByteArray buffer;
    QByteArray path;
    qint64 remaining = 0;
    qint64 sent = 0;
    bool handled = false;
    bool sendsBody = false;
    bool done = false;
};

class TestHttpServer::Worker : public QTcpServer
{
public:
    explicit Worker(TestHttpServer &server)
        : server(server)
    { }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        // The socket has no parent until ServerConnection takes it.
        auto *socket = new QSslSocket;
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        {
            std::unique_lock<std::mutex> locker(server.mutex);
            ++server.connections;
        }
        // The connection is owned by the worker, and its signals are connected before encryption
        // starts, so no readyRead is missed.
        new ServerConnection(server, socket, this);
        if (server.scheme == Scheme::Https) {
            // Certificate and key are read from the build's TLS folder for each connection. Data
            // reaches readyRead only after the handshake, already decrypted.
            socket->setLocalCertificate(tlsFile("localhost.crt"));
            socket->setPrivateKey(tlsFile("localhost.key"));
            socket->startServerEncryption();
        }
    }

private:
    TestHttpServer &server;
};

TestHttpServer::TestHttpServer(Scheme scheme)
    : scheme(scheme)
    , thread(std::make_unique<QThread>())
{
    // receivedAtMs is measured from here.
    clock.start();
    thread->setObjectName(QStringLiteral("TestHttpServer"));
    worker = new Worker(*this);
    // Moved before the thread starts, so listen() and every incomingConnection run on the server
    // thread.
    worker->moveToThread(thread.get());
    // Everything the server thread needs is set up before it starts, and the port comes back
    // over the standard mutex: no hand-over through Qt's uninstrumented event queue, which
    // ThreadSanitizer would take for a race.
    bool started = false;
    std::condition_variable startedChanged;
    QObject::connect(
        thread.get(), &QThread::started, worker,
        [this, &started, &startedChanged] {
            const bool listening = worker->listen(QHostAddress::LocalHost);
            std::lock_guard<std::mutex> workerLocker(mutex);
            // A failed listen leaves port 0, which isListening() reports as false.
            port = listening ? worker->serverPort() : 0;
            started = true;
            startedChanged.notify_all();
        },
        Qt::DirectConnection);
    std::unique_lock<std::mutex> locker(mutex);
    thread->start();
    // The predicate covers a notification that comes before the wait begins, as well as spurious
    // wakeups.
    startedChanged.wait(locker, [&started] { return started; });
}

TestHttpServer::~TestHttpServer()
{
    // Deleted on its own thread as that ends, with the connections still open.
    worker->deleteLater();
    thread->quit();
    // Blocks until the event loop has ended and the deferred delete has run.
    thread->wait();
}

QString TestHttpServer::url(const QString &path) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(scheme == Scheme::Https ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(port)
        .arg(path);
}

void TestHttpServer::setRoute(const QByteArray &path, const Route &route)
{
    std::lock_guard<std::mutex> locker(mutex);
    // A path has at most one route; setting it again replaces the old one.
    routes.insert(path, route);
}

void TestHttpServer::setRoute(const QByteArray &path, Mode mode, const QByteArray &body)
{
    Route route;
    route.mode = mode;
    route.body = body;
    setRoute(path, route);
}

const TestHttpServer::Route *TestHttpServer::findRoute(const QByteArray &path) const
{
    // Takes no lock: callers must hold the mutex, as respond() does.
    const auto found = routes.constFind(path);
    return found == routes.constEnd() ? nullptr : &found.value();
}

QList<TestHttpServer::Request> TestHttpServer::requests() const
{
    std::lock_guard<std::mutex> locker(mutex);
    return recorded;
}

QList<TestHttpServer::Request> TestHttpServer::requests(const QByteArray &path) const
{
    QList<Request> result;
    // requests() copies the list under the lock; filtering then runs without it.
    for (const Request &request : requests()) {
        if (request.path == path) {
            result.append(request);
        }
    }
    return result;
}

int TestHttpServer::requestCount(const QByteArray &path) const
{
    return requests(path).size();
}

QList<TestHttpServer::Delivery> TestHttpServer::deliveries() const
{
    std::lock_guard<std::mutex> locker(mutex);
    return delivered;
}

int TestHttpServer::openConnections() const
{
    std::lock_guard<std::mutex> locker(mutex);
    return connections;
}

void TestHttpServer::trustCertificate()
{
    // Changes the default for the whole process: only sockets configured afterwards get the added
    // certificate.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(tlsFile("localhost.crt"));
    QSslConfiguration::setDefaultConfiguration(configuration);
}
