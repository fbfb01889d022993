/*
 * Wraps libarchive to walk a gzip-compressed tar held in memory, turning each header into an
 * UpdatePackageEntry once its path and link target are checked to stay inside the folder. The
 * constructor opens the archive over the reader's own member bytes. next() moves from header to
 * header through nextPath(), and readData() then streams the content of the entry next() last
 * returned, so the two calls alternate in that order. Only the first error is kept, and once it is
 * set every later next() returns false.
 */
#include "UpdatePackageReader.h"

#include <QStringList>

#include <archive.h>
#include <archive_entry.h>

namespace Update {

UpdatePackageReader::UpdatePackageReader(const QByteArray &package)
    : package(package)
    , reader(archive_read_new())
{
    // Only gzip and tar are enabled, so any other compression or archive format fails to open or
    // to read.
    archive_read_support_filter_gzip(reader);
    archive_read_support_format_tar(reader);
    if (archive_read_open_memory(
            reader, this->package.constData(), static_cast<size_t>(this->package.size()))
        != ARCHIVE_OK) {
        // A failed open leaves error set, so the first next() returns false and errorString()
        // gives the reason.
        fail(QStringLiteral("not a .tar.gz package: ")
            + QString::fromLocal8Bit(archive_error_string(reader)));
    }
}

UpdatePackageReader::~UpdatePackageReader()
{
    archive_read_free(reader);
}

bool UpdatePackageReader::fail(const QString &message)
{
    // Only the first message is kept, so a later failure that follows from it cannot replace the
    // cause.
    if (error.isEmpty()) {
        error = message;
    }
    return false;
}

QString UpdatePackageReader::normalisedPath(const QString &path)
{
    // Empty input, a leading '/' or an embedded NUL gives an empty result, which callers read as a
    // refusal.
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QChar(0))) {
        return {};
    }
    QStringList parts;
    // Empty parts from doubled or trailing slashes are dropped, so 'a//b/' becomes 'a/b'. Any '..'
    // refuses the whole path, even one that would stay inside, such as 'a/../b'.
    for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("..")) {
            return {};
        }
        // '.' parts vanish: './bin/x' gives 'bin/x', and '.' alone gives an empty result.
        if (part != QLatin1String(".")) {
            parts << part;
        }
    }
    return parts.join(QLatin1Char('/'));
}

bool UpdatePackageReader::nextPath(archive_entry *&header, UpdatePackageEntry &entry)
{
    for (;;) {
        const int status = archive_read_next_header(reader, &header);
        if (status == ARCHIVE_EOF) {
            return false;
        }
        // ARCHIVE_WARN still yields a usable header, so only worse statuses fail.
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
            return fail(QStringLiteral("unreadable package: ")
                + QString::fromLocal8Bit(archive_error_string(reader)));
        }
        const char *rawPath = archive_entry_pathname(header);
        // A missing name becomes empty and is then refused below.
        const QString path = QString::fromUtf8(rawPath ? rawPath : "");
        entry = UpdatePackageEntry();
        entry.path = normalisedPath(path);
        // An empty normalised path is either the folder's own entry, such as '.' or './', or a
        // refused one. Appending '/x' below tells them apart: '.' gives 'x', while '../' or an
        // absolute path give empty.
        if (!entry.path.isEmpty()) {
            return true;
        }
        // The folder itself, as "tar -C bin ." stores it, names nothing to unpack.
        if (path.isEmpty() || normalisedPath(path + QStringLiteral("/x")) != QLatin1String("x")
            || archive_entry_filetype(header) != AE_IFDIR) {
            return fail(QStringLiteral("path leaves the folder: ") + path);
        }
    }
}

bool UpdatePackageReader::next(UpdatePackageEntry &entry)
{
    archive_entry *header = nullptr;
    // After any failure, including a failed open, every later call returns false without touching
    // libarchive.
    if (!error.isEmpty() || !nextPath(header, entry)) {
        return false;
    }

    // Masking with 0777 drops the set-id and sticky bits.
    entry.permissions = static_cast<int>(archive_entry_perm(header) & 0777);
    entry.size = archive_entry_size(header);
    // This is checked before the type switch, so a hard link is never reported as a plain file,
    // whatever type its header carries.
    if (const char *hardlink = archive_entry_hardlink(header)) {
        entry.type = UpdatePackageEntry::Type::Hardlink;
        entry.linkTarget = normalisedPath(QString::fromUtf8(hardlink));
        if (entry.linkTarget.isEmpty()) {
            return fail(QStringLiteral("hard link leaves the folder: ") + entry.path);
        }
        return true;
    }
    switch (archive_entry_filetype(header)) {
    case AE_IFREG:
        entry.type = UpdatePackageEntry::Type::File;
        return true;
    case AE_IFDIR:
        entry.type = UpdatePackageEntry::Type::Directory;
        return true;
    case AE_IFLNK: {
        entry.type = UpdatePackageEntry::Type::Symlink;
        const char *target = archive_entry_symlink(header);
        entry.linkTarget = QString::fromUtf8(target ? target : "");
        // Only downward targets: with ".." a chain of links can climb out even when each one
        // looks inside on paper.
        if (normalisedPath(entry.linkTarget).isEmpty()) {
            return fail(QStringLiteral("symlink leaves the folder: ") + entry.path);
        }
        return true;
    }
    default:
        // Device nodes, FIFOs and sockets all end up here.
        return fail(QStringLiteral("neither file, folder nor link: ") + entry.path);
    }
}

qint64 UpdatePackageReader::readData(char *buffer, qint64 maximumSize)
{
    // Reads from the entry next() last returned. 0 marks its end, and a negative libarchive status
    // becomes -1 with the message kept.
    const la_ssize_t read = archive_read_data(reader, buffer, static_cast<size_t>(maximumSize));
    if (read < 0) {
        fail(QStringLiteral("unreadable package: ")
            + QString::fromLocal8Bit(archive_error_string(reader)));
        return -1;
    }
    return read;
}

} // namespace Update
