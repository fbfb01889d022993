#pragma once

#include <QString>
#include <QStringList>

namespace Common {

class SaveStatus;

// Where the program keeps its files, and the start-up flags that change how it writes them.
class ISystemEnvironment
{
public:
    virtual ~ISystemEnvironment() = default;
    virtual QString getConfigsRoot() const = 0;
    virtual QString path(const QStringList &segments) = 0;
    virtual bool ensureDirExists(const QStringList &segments) = 0;
    virtual bool getIsInMemoryOnly() const = 0;
    // Started with --portable: the data lies beside the program.
    virtual bool getIsPortable() const { return false; }
    // Where the program's files report whether their last save reached the disk; null when
    // nobody listens.
    virtual SaveStatus *getSaveStatus() { return nullptr; }
};

} // namespace Common
