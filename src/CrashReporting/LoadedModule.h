#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace CrashReporting {

// A binary loaded into the process, as a crash dump lists it for a debugger to load.
struct LoadedModule
{
    std::uint64_t base = 0;
    std::uint64_t size = 0;
    QString path;
    // The GNU build id of the ELF file, empty when it has none.
    QByteArray buildId;

    // The program, first, and the shared libraries loaded now. Allocates: not for a signal
    // handler.
    static std::vector<LoadedModule> listLoaded();
};

} // namespace CrashReporting
