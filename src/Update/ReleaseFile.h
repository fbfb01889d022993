#pragma once

#include <QByteArray>
#include <QString>

namespace Common {
struct Version;
}

namespace Update {

// The version a package holds, written by tamarune-release into a small file inside it. The
// package's signature covers it, so a genuine old package cannot pass for a newer release by
// what an unsigned manifest says.
class ReleaseFile
{
public:
    // Its name in the package, and so in the program's folder once installed.
    static QString fileName();
    // Larger files are not release files.
    static constexpr qint64 maximumSize = 4096;

    static QByteArray content(const Common::Version &version);

    // The version the package's release file names; false with error when the package has none,
    // or it is not a plain version.
    static bool read(const QByteArray &package, Common::Version &version, QString &error);
    // Whether the package holds a release newer than running; error tells why not.
    static bool isNewerRelease(
        const QByteArray &package, const Common::Version &running, QString &error);
};

} // namespace Update
