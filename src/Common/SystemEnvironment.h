#pragma once

#include "ISystemEnvironment.h"
#include "SaveStatus.h"

namespace Common {

class SystemEnvironment : public ISystemEnvironment
{
public:
    // Needs the application object: it asks for the program's folder and the standard locations.
    explicit SystemEnvironment(const QStringList &arguments);

    QString getConfigsRoot() const override { return configsRoot; }
    QString path(const QStringList &segments) override;
    bool ensureDirExists(const QStringList &segments) override;
    bool getIsInMemoryOnly() const override { return inMemoryOnly; }
    bool getIsPortable() const override { return portable; }
    SaveStatus *getSaveStatus() override { return &saveStatus; }

    // Creates the folders that the logs, states and crash dumps go to; false when one could not
    // be made, which the save status then shows.
    bool ensureDefaultDirectories();

private:
    QString configsRoot;
    bool inMemoryOnly = false;
    bool portable = false;
    SaveStatus saveStatus;
};

} // namespace Common
