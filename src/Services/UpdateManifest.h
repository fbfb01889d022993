#pragma once

#include "Common/Version.h"

#include <QByteArray>
#include <QString>

namespace Services {

// What the server's update manifest says about the latest version.
struct UpdateManifest
{
    static constexpr int maximumVersionPart = Common::Version::maximumPart;

    // False when a version part is missing, negative or beyond maximumVersionPart; error then
    // tells what the JSON reader found.
    static bool parse(const QByteArray &json, const QString &apiBaseUrl, UpdateManifest &manifest,
        QString &error);

    Common::Version parts() const { return { major, minor, fix, hotfix }; }

    int major = 0;
    int minor = 0;
    int fix = 0;
    int hotfix = 0;
    // Encoded as major * 100 + minor * 10 + fix, and that * 10 + hotfix: the form the update
    // state stores. They do not order versions (0.10.2 encodes like 1.0.2); the parts do.
    int version = 0;
    int fullVersion = 0;
    QString updateLink;
    QString checksum;
    // Base64 Ed25519 signature of the package.
    QByteArray signature;
};

} // namespace Services
