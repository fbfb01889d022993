/*
 * Whole-file reads and writes for tests, each call opening its own QFile.
 */
#include "FileContent.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace FileContent {

QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool write(const QString &path, const QByteArray &content)
{
    // The result of mkpath is ignored; a missing folder shows up as open() failing.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.flush();
}

} // namespace FileContent
