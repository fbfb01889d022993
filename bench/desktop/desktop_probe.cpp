// Measures one start of a desktop program as a user meets it: the time from exec to its first
// mapped window, its memory once started, and what it costs while nobody
// touches it and while it shows a running countdown. Frames are counted by the X server's DAMAGE
// extension on the program's window, so any toolkit and renderer is measured the same way.
//
//   desktop_probe IDLE_S RUN_S 'COMMAND THAT STARTS THE RUN' -- PROGRAM [ARGS...]
//
// A negative IDLE_S measures the start-up alone: the probe prints mapped_ms and the CPU time all
// threads used until then (cpu_ms), and kills the program.
//
// The command runs through the shell with WINDOW set to the program's window id. Output: one
// line of key=value pairs.

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Usage
{
    long long cpuTicks = 0;
    long long switches = 0;
};

// User and system time of every thread, and every context switch: a thread that wakes up from
// a wait switches once, so switches per second stand for wake-ups per second.
Usage usageOf(pid_t pid)
{
    Usage usage;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close != std::string::npos) {
        std::istringstream fields(line.substr(close + 2));
        std::string field;
        for (int index = 3; fields >> field; ++index) {
            if (index == 14 || index == 15) {
                usage.cpuTicks += std::stoll(field);
            }
        }
    }
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    if (DIR *dir = opendir(tasks.c_str())) {
        while (dirent *entry = readdir(dir)) {
            if (entry->d_name[0] == '.') {
                continue;
            }
            std::ifstream status(tasks + "/" + entry->d_name + "/status");
            while (std::getline(status, line)) {
                if (line.rfind("voluntary_ctxt_switches:", 0) == 0
                    || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
                    usage.switches += std::stoll(line.substr(line.find(':') + 1));
                }
            }
        }
        closedir(dir);
    }
    return usage;
}

// CPU time that every thread has had so far, in nanoseconds: a figure that a busy machine
// changes far less than the wall-clock time to the window.
long long runTimeNs(pid_t pid)
{
    long long total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    if (DIR *dir = opendir(tasks.c_str())) {
        while (dirent *entry = readdir(dir)) {
            if (entry->d_name[0] == '.') {
                continue;
            }
            std::ifstream schedstat(tasks + "/" + entry->d_name + "/schedstat");
            long long ns = 0;
            if (schedstat >> ns) {
                total += ns;
            }
        }
        closedir(dir);
    }
    return total;
}

long long smapsField(pid_t pid, const char *name)
{
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(smaps, line)) {
        if (line.rfind(name, 0) == 0) {
            return std::stoll(line.substr(std::strlen(name)));
        }
    }
    return -1;
}

struct Probe
{
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = 0;
    xcb_window_t window = 0;
    uint8_t damageEvent = 0;
    long frames = 0;

    bool open()
    {
        connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection)) {
            return false;
        }
        root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
        const xcb_query_extension_reply_t *damage
            = xcb_get_extension_data(connection, &xcb_damage_id);
        if (!damage || !damage->present) {
            return false;
        }
        damageEvent = damage->first_event;
        xcb_discard_reply(connection,
            xcb_damage_query_version(connection, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION)
                .sequence);
        xcb_flush(connection);
        return true;
    }

    pid_t windowPid(xcb_window_t candidate)
    {
        const char name[] = "_NET_WM_PID";
        xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 1, sizeof name - 1, name), nullptr);
        if (!atom || atom->atom == XCB_NONE) {
            free(atom);
            return 0;
        }
        xcb_get_property_reply_t *property = xcb_get_property_reply(connection,
            xcb_get_property(connection, 0, candidate, atom->atom, XCB_ATOM_CARDINAL, 0, 1),
            nullptr);
        free(atom);
        pid_t pid = 0;
        if (property && xcb_get_property_value_length(property) >= 4) {
            pid = pid_t(*static_cast<uint32_t *>(xcb_get_property_value(property)));
        }
        free(property);
        return pid;
    }

    // Handles what has arrived, waiting at most timeoutMs for the first event.
    void pump(int timeoutMs, pid_t child, Clock::time_point start, double *mappedMs)
    {
        pollfd descriptor { xcb_get_file_descriptor(connection), POLLIN, 0 };
        poll(&descriptor, 1, timeoutMs);
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_MAP_NOTIFY && window == 0) {
                auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
                if (!map->override_redirect && windowPid(map->window) == child) {
                    window = map->window;
                    *mappedMs = msSince(start);
                    const xcb_damage_damage_t damage = xcb_generate_id(connection);
                    xcb_damage_create(
                        connection, damage, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                    xcb_flush(connection);
                }
            } else if (type == damageEvent + XCB_DAMAGE_NOTIFY) {
                auto *notify = reinterpret_cast<xcb_damage_notify_event_t *>(event);
                ++frames;
                xcb_damage_subtract(connection, notify->damage, XCB_NONE, XCB_NONE);
                xcb_flush(connection);
            }
            free(event);
        }
    }

    // Handles events for that long.
    void pumpFor(double ms, pid_t child, Clock::time_point start, double *mappedMs)
    {
        const Clock::time_point until = Clock::now() + std::chrono::microseconds(long(ms * 1000));
        while (Clock::now() < until) {
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            pump(int(std::max<long>(1, left.count())), child, start, mappedMs);
        }
    }
};

} // namespace

int main(int argc, char *argv[])
{
    int separator = 1;
    while (separator < argc && std::strcmp(argv[separator], "--") != 0) {
        ++separator;
    }
    if (separator != 4 || separator + 1 >= argc) {
        std::fprintf(
            stderr, "usage: %s IDLE_S RUN_S 'START COMMAND' -- PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    const double idleSeconds = std::atof(argv[1]);
    const double runSeconds = std::atof(argv[2]);
    const std::string startCommand = argv[3];

    Probe probe;
    if (!probe.open()) {
        std::fprintf(stderr, "no X server with the DAMAGE extension\n");
        return 1;
    }

    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[separator + 1], argv + separator + 1);
        std::perror("exec");
        _exit(127);
    }

    double mappedMs = -1;
    while (mappedMs < 0 && msSince(start) < 30000) {
        probe.pump(100, child, start, &mappedMs);
    }
    if (mappedMs < 0) {
        std::fprintf(stderr, "no window within 30 s\n");
        kill(child, SIGKILL);
        return 1;
    }

    // Start-up alone (bench/desktop/startup.sh): the figure, and the program is done with.
    if (idleSeconds < 0) {
        std::printf("mapped_ms=%.0f cpu_ms=%.0f\n", mappedMs, runTimeNs(child) / 1e6);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return 0;
    }

    // Fonts, the scene graph and the first animations settle, and a focused input's cursor stops
    // blinking (desktop toolkits stop after 10 s), before anything is measured.
    probe.pumpFor(12000, child, start, &mappedMs);
    const long long rss = smapsField(child, "Rss:");
    const long long pss = smapsField(child, "Pss:");
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);

    probe.frames = 0;
    Usage before = usageOf(child);
    probe.pumpFor(idleSeconds * 1000, child, start, &mappedMs);
    Usage after = usageOf(child);
    const long idleFrames = probe.frames;
    const double idleCpuMs = (after.cpuTicks - before.cpuTicks) * 1000.0 / ticksPerSecond;
    const double idleWakeups = (after.switches - before.switches) / idleSeconds;

    double runCpuMs = 0;
    double runWakeups = 0;
    long runFrames = 0;
    if (runSeconds > 0) {
        const std::string command
            = "export WINDOW=" + std::to_string(probe.window) + "; " + startCommand;
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "the start command failed: %s\n", command.c_str());
        }
        probe.pumpFor(1000, child, start, &mappedMs);
        probe.frames = 0;
        before = usageOf(child);
        probe.pumpFor(runSeconds * 1000, child, start, &mappedMs);
        after = usageOf(child);
        runFrames = probe.frames;
        runCpuMs = (after.cpuTicks - before.cpuTicks) * 1000.0 / ticksPerSecond;
        runWakeups = (after.switches - before.switches) / runSeconds;
    }

    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    std::printf("mapped_ms=%.0f rss_kib=%lld pss_kib=%lld idle_cpu_ms=%.0f "
                "idle_wakeups_per_s=%.2f idle_frames=%ld run_cpu_ms=%.0f run_wakeups_per_s=%.2f "
                "run_frames=%ld\n",
        mappedMs, rss, pss, idleCpuMs, idleWakeups, idleFrames, runCpuMs, runWakeups, runFrames);
    return 0;
}
