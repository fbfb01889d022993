/*
 * Parses a fetched body into the stored configuration document, keeping the previous document when
 * the body is not a valid JSON object.
 */
#include "RemoteConfig.h"

#include <QJsonParseError>
#include <QtDebug>

namespace Connectivity {

RemoteConfig::RemoteConfig(const QString &url, QObject *parent)
    : QObject(parent)
    , url(url)
{ }

bool RemoteConfig::setRemoteResponse(const QByteArray &data)
{
    QJsonParseError parseError {};
    QJsonDocument parsed = QJsonDocument::fromJson(data, &parseError);
    QString reason;
    if (parseError.error != QJsonParseError::NoError) {
        reason = parseError.errorString();
    } else if (!parsed.isObject()) {
        reason = QStringLiteral("the document is not an object");
    }
    if (!reason.isEmpty()) {
        qDebug() << url;
        qWarning() << "Failed to parse remote json" << reason;
        return false;
    }
    // Replaced only once both checks pass, so a configArrived listener reads an object document.
    document = std::move(parsed);
    emit configArrived();
    return true;
}

} // namespace Connectivity
