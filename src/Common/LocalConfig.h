#pragma once

#include "JsonObjectMap.h"

#include <QString>

#include <memory>

class QJsonDocument;

namespace Common {

class IClock;
class SaveStatus;

// One JSON file of the program's own. Writes replace the file atomically and durably, so a
// crash or a full disk leaves either the old or the new document, never a torn one.
class LocalConfig
{
public:
    // Every write reports to the status, when there is one, whether it reached the disk. The
    // clock dates a file kept aside.
    LocalConfig(const QString &filePath, bool memoryOnly, const IClock &clock,
        SaveStatus *status = nullptr);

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
    bool writeDocument(const QJsonDocument &document, QString *reason);
    // The system's words for a failed step, never "Unknown error" where the cause can be told.
    QString failureReason(int error, const QString &qtText) const;
    QString targetPath() const;
    void removeLeftovers() const;

    QString filePath;
    bool memoryOnly = false;
    SaveStatus *status = nullptr;
    const IClock &clock;
};

} // namespace Common
