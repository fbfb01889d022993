#pragma once

#include <QByteArray>
#include <QString>

struct archive;
struct archive_entry;

namespace Update {

struct UpdatePackageEntry
{
    enum class Type
    {
        File,
        Directory,
        Symlink,
        Hardlink,
    };

    // Relative, with "/" between parts, without "." or ".." parts or a trailing "/".
    QString path;
    Type type = Type::File;
    // Only the permission bits: set-id and sticky bits are dropped.
    int permissions = 0644;
    qint64 size = 0;
    // Symlinks: the target as stored; hard links: the path of the earlier entry, normalised.
    QString linkTarget;
};

// Reads a .tar.gz update package held in memory, one entry at a time. Each entry is checked on
// its own: a path that is absolute or climbs with "..", a symlink whose target is absolute or
// climbs, a hard link outside the package and every kind of entry other than files, folders and
// links end the reading with an error. Rules that need the whole package are UpdatePackage's.
class UpdatePackageReader
{
public:
    explicit UpdatePackageReader(const QByteArray &package);
    ~UpdatePackageReader();
    UpdatePackageReader(const UpdatePackageReader &) = delete;
    UpdatePackageReader &operator=(const UpdatePackageReader &) = delete;

    // False at the end of the package or on an error; errorString() tells them apart.
    bool next(UpdatePackageEntry &entry);
    // The current file's content in pieces: the bytes read, 0 at its end, -1 on an error.
    qint64 readData(char *buffer, qint64 maximumSize);
    QString errorString() const { return error; }

    // A relative path normalised, or empty when it is absolute, climbs out or is malformed.
    static QString normalisedPath(const QString &path);

private:
    // The next entry's header and path, past the entry of the folder itself.
    bool nextPath(archive_entry *&header, UpdatePackageEntry &entry);
    bool fail(const QString &message);

    QByteArray package;
    archive *reader = nullptr;
    QString error;
};

} // namespace Update
