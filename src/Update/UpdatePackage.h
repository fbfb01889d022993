#pragma once

#include "UpdatePackageReader.h"

#include <QVector>

#include <functional>

namespace Update {

// Update packages: a .tar.gz of the files of the program's folder, as `cmake --install` lays
// them out in PREFIX/bin. tar keeps the permission bits, so executables stay executable.
class UpdatePackage
{
public:
    // Larger packages are neither downloaded nor installed.
    static constexpr qint64 maximumSize = qint64 { 200 } * 1024 * 1024;
    // Bounds on what a package may unpack to, against archives that inflate without end.
    static constexpr qint64 maximumUnpackedSize = 1024LL * 1024 * 1024;
    static constexpr int maximumEntries = 10000;

    // Every entry, checked one by one (UpdatePackageReader) and together: no path twice, nothing
    // below a file or link, hard links only to earlier files, no ".bak" names (the installer's
    // backups), and the size bounds above. When isCancelled is given, the files' content is read
    // in chunks with a look at it between them, and a cancel ends the listing as a failure.
    static bool list(const QByteArray &package, QVector<UpdatePackageEntry> &entries,
        QString &error, const std::function<bool()> &isCancelled = {});

    // Packs the files, folders and links below folder into a package at packagePath, and reads
    // it back with list() so that a package the installer would refuse is never published. A
    // file named addedName at the top is packed with addedContent instead of what the folder has.
    static bool create(const QString &folder, const QString &packagePath, QString &error,
        const QString &addedName = {}, const QByteArray &addedContent = {});

    // Lower-case hexadecimal SHA-1 of a file; empty when it cannot be read or the hashing was
    // cancelled, which it looks at between chunks.
    static QString fileSha1(const QString &path, const std::function<bool()> &isCancelled = {});

    // Bytes read between two looks at a cancel: a few milliseconds of hashing or unpacking.
    static constexpr qint64 chunkSize = qint64 { 1024 } * 1024;
};

} // namespace Update
