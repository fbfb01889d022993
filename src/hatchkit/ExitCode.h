#pragma once

namespace Hatchkit {

// hatchkit's exit codes, as its --help lists them.
enum ExitCode
{
    Installed = 0,
    BadCommandLine = 1,
    ProgramStillRunning = 2,
    PackageNotVerified = 3,
    PackageRefused = 4,
    RolledBack = 5,
    RollbackIncomplete = 6,
    LaunchFailed = 7,
};

} // namespace Hatchkit
