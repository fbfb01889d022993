#pragma once

#include <QByteArray>
#include <QString>

// A small tmpfs mounted on a folder for as long as the object lives: a full disk or a read-only
// folder for real, which only root may make, so tests check isMounted() and skip otherwise.
class TmpfsMount
{
public:
    TmpfsMount(const QString &path, unsigned long flags, const char *options);
    ~TmpfsMount();

    TmpfsMount(const TmpfsMount &) = delete;
    TmpfsMount &operator=(const TmpfsMount &) = delete;

    bool isMounted() const { return mounted; }

private:
    QByteArray path;
    bool mounted = false;
};
