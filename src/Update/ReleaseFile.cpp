/*
 * Writes the small JSON file naming a release's version, and reads it back out of a package's
 * bytes. read walks the entries with UpdatePackageReader until the one named fileName(), refuses
 * it unless it is a regular file of at most maximumSize bytes, reads it whole and parses its
 * "version" key. isNewerRelease builds on read and compares the result with the running version.
 */
#include "ReleaseFile.h"

#include "UpdatePackageReader.h"

#include "Common/Version.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace Update {

namespace {
const QString versionKey = QStringLiteral("version");
} // namespace

QString ReleaseFile::fileName()
{
    return QStringLiteral("tamarune-release.json");
}

QByteArray ReleaseFile::content(const Common::Version &version)
{
    return QJsonDocument(QJsonObject { { versionKey, version.toString() } }).toJson();
}

bool ReleaseFile::read(const QByteArray &package, Common::Version &version, QString &error)
{
    UpdatePackageReader reader(package);
    UpdatePackageEntry entry;
    while (reader.next(entry)) {
        if (entry.path != fileName()) {
            continue;
        }
        if (entry.type != UpdatePackageEntry::Type::File || entry.size > maximumSize) {
            error = QStringLiteral("the release file is not a small file");
            return false;
        }
        // One byte beyond maximumSize, so the loop has room to stop when the reader runs dry.
        QByteArray text(static_cast<int>(maximumSize) + 1, '\0');
        qint64 size = 0;
        // read starts at 1 so the first pass runs; size grows after each pass. A 30-byte file: the
        // first read gives 30, the second gives 0 and ends the loop with size 30.
        for (qint64 read = 1; read > 0 && size < text.size(); size += read) {
            read = reader.readData(text.data() + size, text.size() - size);
            if (read < 0) {
                error = reader.errorString();
                return false;
            }
        }
        text.truncate(static_cast<int>(size));
        // Text that is no JSON object gives an undefined value, refused below as naming no
        // version.
        const QJsonValue value = QJsonDocument::fromJson(text).object().value(versionKey);
        if (!value.isString() || !Common::Version::parse(value.toString(), version)) {
            error = QStringLiteral("the release file names no version");
            return false;
        }
        return true;
    }
    // The loop ended without the release file: a reader error explains it when there is one, else
    // the package simply lacks the file.
    error = reader.errorString().isEmpty()
        ? QStringLiteral("the package holds no %1").arg(fileName())
        : reader.errorString();
    return false;
}

bool ReleaseFile::isNewerRelease(
    const QByteArray &package, const Common::Version &running, QString &error)
{
    Common::Version version;
    if (!read(package, version, error)) {
        return false;
    }
    // A version isNewerThan does not rank above running, an equal one included, is refused with
    // both versions in the error.
    if (!version.isNewerThan(running)) {
        error = QStringLiteral("the package holds version %1, not newer than %2")
                    .arg(version.toString(), running.toString());
        return false;
    }
    return true;
}

} // namespace Update
