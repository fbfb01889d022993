/*
 * Decides the server base address once per process. It uses the built-in default, or an
 * environment override that normalizedApiUrl accepts, or an empty string when the override is
 * refused.
 */
#include "ApiUrl.h"

#include <QUrl>
#include <QtDebug>

namespace Connectivity {

QString normalizedApiUrl(const QString &override, QString *refusal)
{
    // StrictMode makes invalid characters and malformed encoding fail validation instead of being
    // tolerated.
    const QUrl url(override.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme();
    QString reason;
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        reason = QStringLiteral("not an absolute http or https URL");
    } else if (url.hasQuery()) {
        // The program appends file names to the address: they would end up in the query.
        reason = QStringLiteral("it has a query");
    } else if (url.hasFragment()) {
        reason = QStringLiteral("it has a fragment");
    }
    if (!reason.isEmpty()) {
        if (refusal != nullptr) {
            *refusal = reason;
        }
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
    // The static is initialised once, safely across threads, so the warning is logged once and
    // later changes to the environment are not seen.
    static const QString base = [] {
        const QString override = qEnvironmentVariable("TAMARUNE_API_URL");
        if (override.isEmpty()) {
            return QStringLiteral(TAMARUNE_DEFAULT_API_URL);
        }
        // Whoever set it meant another server than ours: none rather than the wrong one.
        QString refusal;
        QString url = normalizedApiUrl(override, &refusal);
        if (url.isEmpty()) {
            qWarning().noquote() << "No server is contacted: TAMARUNE_API_URL is refused,"
                                 << refusal + QLatin1Char(':') << override;
        } else {
            qInfo() << "API server:" << url;
        }
        return url;
    }();
    return base;
}

} // namespace Connectivity
