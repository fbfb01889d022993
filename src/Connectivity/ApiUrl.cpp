#include "ApiUrl.h"

#include <QUrl>
#include <QtDebug>

namespace Connectivity {

QString normalizedApiUrl(const QString &override)
{
    const QUrl url(override.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        return QString();
    }
    QString text = url.toString(QUrl::FullyEncoded);
    if (!text.endsWith(QLatin1Char('/'))) {
        text += QLatin1Char('/');
    }
    return text;
}

QString apiBaseUrl()
{
    static const QString base = [] {
        const QString override = qEnvironmentVariable("TAMARUNE_API_URL");
        if (!override.isEmpty()) {
            QString url = normalizedApiUrl(override);
            if (!url.isEmpty()) {
                qInfo() << "API server:" << url;
                return url;
            }
            qWarning() << "Ignoring TAMARUNE_API_URL, not an http or https URL:" << override;
        }
        return QStringLiteral(TAMARUNE_DEFAULT_API_URL);
    }();
    return base;
}

} // namespace Connectivity
