#pragma once

#include <QByteArray>
#include <QString>

// Whole files as tests write and read them.
namespace FileContent {

// The file's bytes; empty when it cannot be read.
QByteArray read(const QString &path);

// Replaces the file with the content, making its folders first; false unless all of it was written.
bool write(const QString &path, const QByteArray &content);

} // namespace FileContent
