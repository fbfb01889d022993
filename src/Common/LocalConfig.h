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

private:
    QString targetPath() const;
    void removeLeftovers() const;
    void keepAside() const;

    QString filePath;
    bool memoryOnly = false;
};

} // namespace Common
