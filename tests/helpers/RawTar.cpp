/*
 * Writes a gzip-compressed tar through libarchive, one entry per list item in the given order,
 * with each path, permission and link target passed through as is. Success is tracked in one flag,
 * so a failure part way still lets every entry be freed and the writer closed and freed.
 */
#include "RawTar.h"

#include <QFile>

#include <archive.h>
#include <archive_entry.h>

namespace RawTar {

bool write(const QString &path, const QVector<Entry> &entries)
{
    archive *writer = archive_write_new();
    archive_write_add_filter_gzip(writer);
    archive_write_set_format_pax_restricted(writer);
    // If opening fails, ok stays false: the loop still builds and frees each entry, but the
    // short-circuit skips every header and data write.
    bool ok
        = archive_write_open_filename(writer, QFile::encodeName(path).constData()) == ARCHIVE_OK;
    for (const Entry &raw : entries) {
        archive_entry *entry = archive_entry_new();
        archive_entry_copy_pathname(entry, raw.path.toUtf8().constData());
        archive_entry_set_perm(entry, static_cast<mode_t>(raw.permissions));
        switch (raw.type) {
        case Entry::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, raw.content.size());
            break;
        case Entry::Folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            break;
        case Entry::Symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_copy_symlink(entry, raw.content.constData());
            break;
        // A hard link is a regular-file entry that carries its target path; it gets no size here
        // and no data below.
        case Entry::Hardlink:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_copy_hardlink(entry, raw.content.constData());
            break;
        }
        ok = ok && archive_write_header(writer, entry) == ARCHIVE_OK;
        // Only File entries carry a body; for links, content is the target and is never written as
        // data.
        if (raw.type == Entry::File && !raw.content.isEmpty()) {
            ok = ok
                && archive_write_data(
                       writer, raw.content.constData(), static_cast<size_t>(raw.content.size()))
                    == raw.content.size();
        }
        archive_entry_free(entry);
    }
    // Close is called before ok is checked, so it runs even after an earlier failure. Its result
    // counts too, because closing flushes the gzip stream and the tar's end blocks.
    ok = archive_write_close(writer) == ARCHIVE_OK && ok;
    archive_write_free(writer);
    return ok;
}

} // namespace RawTar
