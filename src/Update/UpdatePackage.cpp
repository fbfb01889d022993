/*
 * Packs a folder into a gzip-compressed restricted-pax tar with libarchive, checks a package's
 * entry list against the rules an installer relies on, and hashes files. create walks the folder,
 * writes an optional added file first and then every entry in sorted order, commits through
 * QSaveFile, and reads the result back through list, so a package it makes passes the same checks
 * as any other. list reads entries with UpdatePackageReader and refuses duplicate names, ".bak"
 * names, hard links to no earlier file, too many entries or unpacked bytes, and paths that run
 * through a file or link. fileSha1 hashes a file in chunkSize pieces with an optional cancel
 * between them.
 */
#include "UpdatePackage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QSaveFile>

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace Update {

namespace {

using Entry = UpdatePackageEntry;

// "a/b/c" gives "a/b"; a path without a slash gives an empty string, which ends the parent walk in
// list.
QString parentOf(const QString &path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

// Frees the libarchive writer on every return path out of create.
struct ArchiveWriter
{
    ~ArchiveWriter() { archive_write_free(writer); }
    archive *writer = archive_write_new();
};

// Frees the entry header whichever way writeEntry or writeAddedFile returns.
struct ArchiveEntry
{
    ~ArchiveEntry() { archive_entry_free(entry); }
    archive_entry *entry = archive_entry_new();
};

bool writeEntry(archive *writer, const QString &folder, const QString &relativePath, QString &error)
{
    const QString path = folder + QLatin1Char('/') + relativePath;
    const QByteArray nativePath = QFile::encodeName(path);
    struct stat status
    {
    };
    // lstat rather than stat, so a link is packed as a link and never followed.
    if (::lstat(nativePath.constData(), &status) != 0) {
        error = QStringLiteral("cannot read ") + path;
        return false;
    }
    ArchiveEntry header;
    archive_entry_copy_pathname(header.entry, relativePath.toUtf8().constData());
    // Only the nine permission bits are kept; the time is whole seconds.
    archive_entry_set_perm(header.entry, status.st_mode & 0777);
    archive_entry_set_mtime(header.entry, status.st_mtime, 0);
    // Opened only for a regular file; for folders and links it stays closed, so the data loop
    // below writes nothing.
    QFile file(path);
    if (S_ISDIR(status.st_mode)) {
        archive_entry_set_filetype(header.entry, AE_IFDIR);
    } else if (S_ISLNK(status.st_mode)) {
        QByteArray target(PATH_MAX, '\0');
        // readlink writes no terminating zero, so the buffer is cut to the length it returns.
        const ssize_t length = ::readlink(nativePath.constData(), target.data(), target.size());
        if (length < 0) {
            error = QStringLiteral("cannot read the link ") + path;
            return false;
        }
        target.resize(static_cast<int>(length));
        archive_entry_set_filetype(header.entry, AE_IFLNK);
        archive_entry_copy_symlink(header.entry, target.constData());
    } else if (S_ISREG(status.st_mode)) {
        archive_entry_set_filetype(header.entry, AE_IFREG);
        archive_entry_set_size(header.entry, status.st_size);
        if (!file.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("cannot read ") + path;
            return false;
        }
    } else {
        error = QStringLiteral("neither file, folder nor link: ") + path;
        return false;
    }
    if (archive_write_header(writer, header.entry) != ARCHIVE_OK) {
        error = QString::fromLocal8Bit(archive_error_string(writer));
        return false;
    }
    while (file.isOpen() && !file.atEnd()) {
        // Read in 64 KiB pieces; an empty piece before the end means the read failed.
        const QByteArray chunk = file.read(1 << 16);
        if (chunk.isEmpty()
            || archive_write_data(writer, chunk.constData(), static_cast<size_t>(chunk.size()))
                != chunk.size()) {
            error = QStringLiteral("cannot pack ") + path;
            return false;
        }
    }
    return true;
}

// The added file comes from memory, not the disk, always with 0644 permissions.
bool writeAddedFile(
    archive *writer, const QString &relativePath, const QByteArray &content, QString &error)
{
    ArchiveEntry header;
    archive_entry_copy_pathname(header.entry, relativePath.toUtf8().constData());
    archive_entry_set_filetype(header.entry, AE_IFREG);
    archive_entry_set_perm(header.entry, 0644);
    archive_entry_set_size(header.entry, content.size());
    if (archive_write_header(writer, header.entry) != ARCHIVE_OK
        || archive_write_data(writer, content.constData(), static_cast<size_t>(content.size()))
            != content.size()) {
        error = QStringLiteral("cannot pack ") + relativePath;
        return false;
    }
    return true;
}

// Unpacks the current file's content only to let a cancel in between: skipping it to the next
// entry unpacks as much, in one go.
bool readThrough(
    UpdatePackageReader &reader, const std::function<bool()> &isCancelled, QString &error)
{
    QByteArray buffer(static_cast<int>(UpdatePackage::chunkSize), '\0');
    for (;;) {
        // Checked before each chunk, so a cancel takes effect within one chunkSize of content.
        if (isCancelled()) {
            error = QStringLiteral("cancelled");
            return false;
        }
        const qint64 read = reader.readData(buffer.data(), buffer.size());
        if (read <= 0) {
            // An error shows at the next entry.
            return true;
        }
    }
}

} // namespace

bool UpdatePackage::list(const QByteArray &package, QVector<UpdatePackageEntry> &entries,
    QString &error, const std::function<bool()> &isCancelled)
{
    entries.clear();
    UpdatePackageReader reader(package);
    QHash<QString, Entry::Type> types;
    qint64 unpackedSize = 0;
    Entry entry;
    while (reader.next(entry)) {
        // Kept by name in types, which the hard-link and parent checks below also read.
        if (types.contains(entry.path)) {
            error = QStringLiteral("named twice: ") + entry.path;
            return false;
        }
        // No packaged file may take a name the installer gives its backups.
        if (entry.path.endsWith(QLatin1String(".bak"))) {
            error = QStringLiteral("backup names are the installer's: ") + entry.path;
            return false;
        }
        // Names not yet seen default to Directory, so a link must point to a file entry listed
        // before it: "b" linking to "a" passes only after "a" has come as a file.
        if (entry.type == Entry::Type::Hardlink
            && types.value(entry.linkTarget, Entry::Type::Directory) != Entry::Type::File) {
            error = QStringLiteral("hard link to no earlier file: ") + entry.path;
            return false;
        }
        // Only regular files count towards the unpacked size, a negative size counting as zero.
        unpackedSize += entry.type == Entry::Type::File ? qMax<qint64>(entry.size, 0) : 0;
        // Checked before appending, so at most maximumEntries entries pass.
        if (entries.size() >= maximumEntries || unpackedSize > maximumUnpackedSize) {
            error = QStringLiteral("package unpacks too large");
            return false;
        }
        types.insert(entry.path, entry.type);
        entries.append(entry);
        // readThrough runs only when a cancel callback is given; otherwise the reader skips the
        // content at the next entry.
        if (isCancelled && entry.type == Entry::Type::File
            && !readThrough(reader, isCancelled, error)) {
            return false;
        }
    }
    // The reader also stops on a broken package; its error tells that apart from a clean end.
    if (!reader.errorString().isEmpty()) {
        error = reader.errorString();
        return false;
    }
    // Whatever order the entries come in, nothing may be unpacked through a file or a link.
    for (const Entry &each : qAsConst(entries)) {
        // For "a/b/c" this checks "a/b" and then "a"; a parent never listed counts as a folder.
        for (QString parent = parentOf(each.path); !parent.isEmpty(); parent = parentOf(parent)) {
            if (types.value(parent, Entry::Type::Directory) != Entry::Type::Directory) {
                error = QStringLiteral("path runs through a file or link: ") + each.path;
                return false;
            }
        }
    }
    if (entries.isEmpty()) {
        error = QStringLiteral("empty package");
        return false;
    }
    return true;
}

bool UpdatePackage::create(const QString &folder, const QString &packagePath, QString &error,
    const QString &addedName, const QByteArray &addedContent)
{
    const QDir root(folder);
    if (!root.exists()) {
        error = QStringLiteral("no folder ") + folder;
        return false;
    }
    QStringList paths;
    // Hidden and System let dotfiles and special files be found, so writeEntry can refuse the
    // special ones; without FollowSymlinks a link to a folder is packed but not entered.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        paths << root.relativeFilePath(it.next());
    }
    // Dropped from the walk so that a file of that name on disk does not pack it a second time.
    paths.removeOne(addedName);
    // Folders before what they hold, and the same bytes for the same tree.
    paths.sort();

    // QSaveFile writes aside and replaces packagePath only on commit, so an early return leaves
    // any earlier package as it was.
    QSaveFile output(packagePath);
    if (!output.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("cannot write ") + packagePath;
        return false;
    }
    {
        ArchiveWriter writer;
        if (archive_write_add_filter_gzip(writer.writer) != ARCHIVE_OK
            || archive_write_set_format_pax_restricted(writer.writer) != ARCHIVE_OK
            || archive_write_open_fd(writer.writer, output.handle()) != ARCHIVE_OK) {
            error = QString::fromLocal8Bit(archive_error_string(writer.writer));
            return false;
        }
        // First, so that reading it back does not unpack the whole package.
        if (!addedName.isEmpty()
            && !writeAddedFile(writer.writer, addedName, addedContent, error)) {
            return false;
        }
        for (const QString &path : qAsConst(paths)) {
            if (!writeEntry(writer.writer, root.absolutePath(), path, error)) {
                return false;
            }
        }
        // Closing writes the gzip trailer; the scope then frees the writer before the commit
        // below.
        if (archive_write_close(writer.writer) != ARCHIVE_OK) {
            error = QString::fromLocal8Bit(archive_error_string(writer.writer));
            return false;
        }
    }
    if (!output.commit()) {
        error = QStringLiteral("cannot write ") + packagePath;
        return false;
    }
    QFile written(packagePath);
    QVector<UpdatePackageEntry> entries;
    // The written package must fit maximumSize and pass list, the same checks any update package
    // meets.
    if (!written.open(QIODevice::ReadOnly) || written.size() > maximumSize) {
        error = QStringLiteral("package larger than an update may be");
        return false;
    }
    return list(written.readAll(), entries, error);
}

// Gives lowercase hex, or an empty string when the file cannot be opened, a read fails or
// isCancelled answers true; callers cannot tell these apart.
QString UpdatePackage::fileSha1(const QString &path, const std::function<bool()> &isCancelled)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha1);
    QByteArray buffer(static_cast<int>(chunkSize), '\0');
    for (;;) {
        if (isCancelled && isCancelled()) {
            return {};
        }
        const qint64 read = file.read(buffer.data(), buffer.size());
        if (read < 0) {
            return {};
        }
        if (read == 0) {
            return QString::fromLatin1(hash.result().toHex());
        }
        hash.addData(buffer.constData(), static_cast<int>(read));
    }
}

} // namespace Update
