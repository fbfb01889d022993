/*
 * Unreadable, partial or non-object JSON all give an empty object.
 */
#include "JsonFile.h"

#include "FileContent.h"

#include <QJsonDocument>

QJsonObject readJsonObject(const QString &path)
{
    return QJsonDocument::fromJson(FileContent::read(path)).object();
}
