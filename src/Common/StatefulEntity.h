#pragma once

#include "JsonObjectMap.h"
#include "LocalConfig.h"

#include <QString>

#include <atomic>
#include <memory>

namespace Common {

class ISystemEnvironment;

// A named JSON object that its owner keeps as a member and persists in states/<name>.json.
class StatefulEntity
{
public:
    StatefulEntity(const QString &stateName, ISystemEnvironment &environment, const IClock &clock);
    virtual ~StatefulEntity() = default;

    void init();
    // Writes the state; false when it did not reach the disk.
    bool sync();

    JsonObjectMap &getState() { return *state; }
    const JsonObjectMap &getState() const { return *state; }

private:
    QString stateName;
    LocalConfig config;
    std::unique_ptr<JsonObjectMap> state = std::make_unique<JsonObjectMap>();
    std::atomic<int> initCounter { 0 };
};

} // namespace Common
