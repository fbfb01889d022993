#pragma once

#include <QJsonDocument>
#include <QObject>
#include <QString>

class QByteArray;

namespace Connectivity {

// The latest valid copy of the remote configuration document. Lives on the GUI thread; the body
// that the requests worker fetches reaches it by a queued call.
class RemoteConfig : public QObject
{
    Q_OBJECT

public:
    explicit RemoteConfig(const QString &url, QObject *parent = nullptr);

    const QString &getUrl() const { return url; }
    const QJsonDocument &getDocument() const { return document; }

    // A document that does not parse, or is not an object, leaves the last valid copy in place.
    bool setRemoteResponse(const QByteArray &data);

signals:
    void configArrived();

private:
    QString url;
    QJsonDocument document;
};

} // namespace Connectivity
