#pragma once

#include <QByteArray>
#include <QString>

class TestHttpServer;

namespace Common {
struct Version;
}

// The publisher's side of an update, as the README tells it, with the real tamarune-release: a
// key pair, then a package of a staged prefix's bin/ and its signed manifest, served by a test
// server at /pkg/<package name> and /v1/update-linux.json.
class ReleasePublisher
{
public:
    ReleasePublisher(const QString &releaseTool, const QString &workFolder);

    bool makeKey();
    QByteArray publicKey() const { return key; }

    bool publish(const QString &stage, const Common::Version &version, const QString &packageName,
        TestHttpServer &server);
    static QByteArray packagePath(const QString &packageName);

private:
    bool run(const QStringList &arguments, QByteArray *output = nullptr) const;

    QString tool;
    QString work;
    QByteArray key;
};
