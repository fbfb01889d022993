#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// Packages as an attacker would write them: a .tar.gz exactly as listed, with names and links
// that the publisher's tool would never put in one.
namespace RawTar {

struct Entry
{
    enum Type
    {
        File,
        Folder,
        Symlink,
        Hardlink,
    };
    QString path;
    Type type = File;
    QByteArray content; // the link target for links
    int permissions = 0644;
};

// Order, names and links untouched.
bool write(const QString &path, const QVector<Entry> &entries);

} // namespace RawTar
