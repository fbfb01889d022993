#pragma once

#include "ISystemEnvironment.h"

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

    void ensureDefaultDirectories();

private:
    QString configsRoot;
    bool inMemoryOnly = false;
};

} // namespace Common
