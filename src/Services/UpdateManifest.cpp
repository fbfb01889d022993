/*
 * Turns the update manifest's JSON into an UpdateManifest. All four version parts must be present
 * and within range; only then are the encoded versions, the link, the checksum and the signature
 * filled in.
 */
#include "UpdateManifest.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace Services {

bool UpdateManifest::parse(
    const QByteArray &json, const QString &apiBaseUrl, UpdateManifest &manifest, QString &error)
{
    QJsonParseError parseError {};
    const QJsonObject object = QJsonDocument::fromJson(json, &parseError).object();
    error = parseError.errorString();
    const char *keys[] = { "major_version", "minor_version", "fix_version", "hotfix_version" };
    int *parts[] = { &manifest.major, &manifest.minor, &manifest.fix, &manifest.hotfix };
    bool parsed = true;
    for (int i = 0; i < 4; ++i) {
        const QJsonValue value = object.value(QLatin1String(keys[i]));
        *parts[i] = value.toInt(0);
        // An absent key fails the parse, even though toInt gave 0. The parts are written before
        // the check, so a false return can leave the manifest partly filled.
        parsed
            = parsed && !value.isUndefined() && *parts[i] >= 0 && *parts[i] <= maximumVersionPart;
    }
    if (!parsed) {
        return false;
    }
    manifest.version = manifest.parts().encoded();
    manifest.fullVersion = manifest.parts().encodedFull();
    // Without update_link, the package is looked for at update.json under the API base.
    manifest.updateLink = object.contains(QStringLiteral("update_link"))
        ? object.value(QStringLiteral("update_link")).toString()
        : apiBaseUrl + QStringLiteral("update.json");
    manifest.checksum = object.value(QStringLiteral("checksum")).toString();
    manifest.signature = object.value(QStringLiteral("signature")).toString().toLatin1();
    return true;
}

} // namespace Services
