#pragma once

#include "JsonObjectMap.h"

#include <QString>

#include <memory>

class QJsonDocument;

namespace Common {

// One JSON file of the program's own. Writes replace the file atomically and durably, so a
// crash or a full disk leaves either the old or the new document, never a torn one.
class LocalConfig
{
public:
    LocalConfig(const QString &filePath, bool memoryOnly);

    QJsonDocument readConfig();
    bool writeConfig(const QJsonDocument &document);
    std::unique_ptr<JsonObjectMap> readObject();
    bool writeObject(const JsonObjectMap &object);

    const QString &getFilePath() const { return filePath; }

    // Renames the file to "<name>.corrupt-<UTC time>" so that the next save cannot replace what
    // the user may still want: for a file that does not parse, or that parses into something
    // its owner cannot take in whole. Does nothing in the in-memory mode, which never writes.
    void keepAside(const char *why) const;

private:
    QString targetPath() const;
    void removeLeftovers() const;

    QString filePath;
    bool memoryOnly = false;
};

} // namespace Common
