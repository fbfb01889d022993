#pragma once

#include <QJsonObject>
#include <QString>

// The object in a JSON file, or an empty one while the file is missing or not yet whole, so that
// tests can poll for what a program is about to write.
QJsonObject readJsonObject(const QString &path);
