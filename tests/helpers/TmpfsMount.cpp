/*
 * Mounts a tmpfs on the folder, creating the folder first. On destruction it detaches the mount
 * lazily, and only if mounting succeeded.
 */
#include "TmpfsMount.h"

#include <QDir>
#include <QFile>

#include <sys/mount.h>

TmpfsMount::TmpfsMount(const QString &path, unsigned long flags, const char *options)
    : path(QFile::encodeName(path))
{
    QDir().mkpath(path);
    mounted = ::mount("tmpfs", this->path.constData(), "tmpfs", flags, options) == 0;
}

TmpfsMount::~TmpfsMount()
{
    if (mounted) {
        ::umount2(path.constData(), MNT_DETACH);
    }
}
