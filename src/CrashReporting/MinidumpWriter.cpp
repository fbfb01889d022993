#include "MinidumpWriter.h"

#include "CrashContext.h"
#include "CrashedStack.h"
#include "LayoutBuilder.h"
#include "LoadedModule.h"
#include "MapsReader.h"
#include "MinidumpFormat.h"
#include "ThreadState.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cpuid.h>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#if !defined(__x86_64__)
#error "The minidump writer records x86-64 registers only"
#endif

namespace CrashReporting {

namespace {

namespace md = Minidump;

static_assert(sizeof(_libc_fpstate) == 512, "Linux keeps the FXSAVE area");

constexpr std::uint32_t streamCount = 6;

#pragma pack(push, 1)
// The start of the file: the header and the directory. The prepared layout follows, then the
// records that only the crash tells, whose number depends on the threads, then the stacks' bytes.
struct FileHead
{
    md::Header header;
    md::Directory directory[streamCount];
};
#pragma pack(pop)

// Aligned so that the prepared layout, which aligns its records relative to its own start,
// starts aligned in the file.
constexpr std::size_t layoutOffset = (sizeof(FileHead) + 15) / 16 * 16;

bool writeAll(int fd, const void *data, std::size_t size)
{
    const auto *bytes = static_cast<const char *>(data);
    while (size > 0) {
        // The raw system call: a sanitizer's write() interceptor would check the stack bytes
        // written here against its own poisoning.
        const long written = ::syscall(SYS_write, fd, bytes, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

void fillProcessor(md::SystemInfo &system)
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) != 0) {
        std::memcpy(system.cpu.vendorId, &ebx, 4);
        std::memcpy(system.cpu.vendorId + 4, &edx, 4);
        std::memcpy(system.cpu.vendorId + 8, &ecx, 4);
    }
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0) {
        system.cpu.versionInformation = eax;
        system.cpu.featureInformation = edx;
        const unsigned family = (eax >> 8) & 0xf;
        const unsigned model = (eax >> 4) & 0xf;
        system.processorLevel
            = static_cast<std::uint16_t>(family == 0xf ? family + ((eax >> 20) & 0xff) : family);
        system.processorRevision = static_cast<std::uint16_t>(
            ((family >= 6 ? model | (((eax >> 16) & 0xf) << 4) : model) << 8) | (eax & 0xf));
    }
    if (__get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx) != 0) {
        system.cpu.amdExtendedCpuFeatures = ebx;
    }
}

void fillSystemInfo(md::SystemInfo &system, QString &description)
{
    std::memset(&system, 0, sizeof(system));
    system.processorArchitecture = md::processorArchitectureAmd64;
    system.platformId = md::platformLinux;
    system.numberOfProcessors
        = static_cast<std::uint8_t>(std::clamp(sysconf(_SC_NPROCESSORS_CONF), 1L, 255L));
    fillProcessor(system);

    utsname names = {};
    if (::uname(&names) == 0) {
        unsigned major = 0, minor = 0, build = 0;
        std::sscanf(names.release, "%u.%u.%u", &major, &minor, &build);
        system.majorVersion = major;
        system.minorVersion = minor;
        system.buildNumber = build;
        description = QString::fromLocal8Bit(names.sysname) + QLatin1Char(' ')
            + QString::fromLocal8Bit(names.release) + QLatin1Char(' ')
            + QString::fromLocal8Bit(names.version) + QLatin1Char(' ')
            + QString::fromLocal8Bit(names.machine);
    }
}

// The module list with its names and build ids. Returns its size; the names and CodeView
// records follow the list, outside it.
std::uint32_t appendModuleList(LayoutBuilder &builder, const std::vector<LoadedModule> &modules)
{
    const std::uint32_t listRva = builder.rva();
    builder.append(static_cast<std::uint32_t>(modules.size()));
    std::vector<std::size_t> records;
    for (std::size_t i = 0; i < modules.size(); ++i) {
        md::Module record;
        std::memset(&record, 0, sizeof(record));
        records.push_back(builder.append(record));
    }
    const std::uint32_t listSize = builder.rva() - listRva;
    for (std::size_t i = 0; i < modules.size(); ++i) {
        const LoadedModule &module = modules[i];
        const std::uint32_t nameRva = builder.appendString(module.path);
        std::uint32_t codeViewRva = 0;
        std::uint32_t codeViewSize = 0;
        if (!module.buildId.isEmpty()) {
            builder.align(4);
            codeViewRva = builder.rva();
            builder.append(md::elfBuildIdSignature);
            builder.appendBytes(module.buildId);
            codeViewSize = builder.rva() - codeViewRva;
        }
        auto *record = builder.at<md::Module>(records[i]);
        record->baseOfImage = module.base;
        record->sizeOfImage = static_cast<std::uint32_t>(module.size);
        record->moduleNameRva = nameRva;
        record->cvRecord.rva = codeViewRva;
        record->cvRecord.dataSize = codeViewSize;
    }
    return listSize;
}

// From here on the code runs inside the crash signal handler: it fills records that write()
// zeroed, and allocates nothing.

void fillContext(md::ContextAmd64 &target, const ThreadState &thread)
{
    const greg_t *registers = thread.registers;
    std::uint32_t flags
        = md::ContextAmd64::control | md::ContextAmd64::integer | md::ContextAmd64::segments;
    const auto segments = static_cast<std::uint64_t>(registers[REG_CSGSFS]);
    target.segCs = static_cast<std::uint16_t>(segments);
    target.segGs = static_cast<std::uint16_t>(segments >> 16);
    target.segFs = static_cast<std::uint16_t>(segments >> 32);
    target.segSs = static_cast<std::uint16_t>(segments >> 48);
    target.eFlags = static_cast<std::uint32_t>(registers[REG_EFL]);
    const auto value = [registers](int index) {
        return static_cast<std::uint64_t>(registers[index]);
    };
    target.rax = value(REG_RAX);
    target.rcx = value(REG_RCX);
    target.rdx = value(REG_RDX);
    target.rbx = value(REG_RBX);
    target.rsp = value(REG_RSP);
    target.rbp = value(REG_RBP);
    target.rsi = value(REG_RSI);
    target.rdi = value(REG_RDI);
    target.r8 = value(REG_R8);
    target.r9 = value(REG_R9);
    target.r10 = value(REG_R10);
    target.r11 = value(REG_R11);
    target.r12 = value(REG_R12);
    target.r13 = value(REG_R13);
    target.r14 = value(REG_R14);
    target.r15 = value(REG_R15);
    target.rip = value(REG_RIP);
    if (thread.hasFloatingPoint) {
        flags |= md::ContextAmd64::floatingPoint;
        target.mxCsr = thread.floatingPoint.mxcsr;
        std::memcpy(target.floatingPointSave, &thread.floatingPoint, sizeof(thread.floatingPoint));
    }
    target.contextFlags = flags;
}

void fillException(md::ExceptionStream &exception, const CrashContext &context)
{
    exception.threadId = static_cast<std::uint32_t>(context.threadId);
    // On Linux the code is the signal number and the flags its si_code, as lldb and Breakpad's
    // tools read them.
    exception.exceptionRecord.exceptionCode = static_cast<std::uint32_t>(context.signalNumber);
    exception.exceptionRecord.exceptionFlags = static_cast<std::uint32_t>(context.signalCode);
    exception.exceptionRecord.exceptionAddress = context.address;
    if (context.reason >= 0) {
        exception.exceptionRecord.numberParameters = 1;
        exception.exceptionRecord.exceptionInformation[0]
            = static_cast<std::uint64_t>(context.reason);
    }
}

// Where the streams that prepare() lays out lie in the file.
struct PreparedStreams
{
    std::uint32_t systemInfoSize = 0;
    std::uint32_t moduleListRva = 0;
    std::uint32_t moduleListSize = 0;
};

// Where the records that the crash fills lie in the file, behind the prepared layout.
struct CrashStreams
{
    std::size_t threadCount = 0;
    std::uint32_t threadListRva = 0;
    std::uint32_t contextsRva = 0;
    std::uint32_t exceptionRva = 0;
    std::uint32_t memoryListRva = 0;
    std::uint32_t miscInfoRva = 0;
    std::uint32_t stacksRva = 0;

    CrashStreams(std::size_t threads, std::size_t layoutEnd)
        : threadCount(threads)
        , threadListRva(static_cast<std::uint32_t>(layoutEnd))
        , contextsRva(threadListRva + threadListSize())
        , exceptionRva(static_cast<std::uint32_t>(contextsRva + threads * sizeof(md::ContextAmd64)))
        , memoryListRva(static_cast<std::uint32_t>(exceptionRva + sizeof(md::ExceptionStream)))
        , miscInfoRva(memoryListRva + memoryListSize())
        , stacksRva(static_cast<std::uint32_t>(miscInfoRva + sizeof(md::MiscInfo)))
    { }

    std::uint32_t threadListSize() const
    {
        return static_cast<std::uint32_t>(4 + threadCount * sizeof(md::Thread));
    }
    std::uint32_t memoryListSize() const
    {
        return static_cast<std::uint32_t>(4 + threadCount * sizeof(md::MemoryDescriptor));
    }
    md::LocationDescriptor context(std::size_t thread) const
    {
        return { sizeof(md::ContextAmd64),
            static_cast<std::uint32_t>(contextsRva + thread * sizeof(md::ContextAmd64)) };
    }
};

void describeStreams(FileHead &head, const PreparedStreams &prepared, const CrashStreams &crash)
{
    md::Header &header = head.header;
    header.signature = md::Header::magicSignature;
    header.version = md::Header::magicVersion;
    header.numberOfStreams = streamCount;
    header.streamDirectoryRva = offsetof(FileHead, directory);
    header.timeDateStamp = static_cast<std::uint32_t>(std::time(nullptr));

    const auto place
        = [&head](std::uint32_t index, md::StreamType type, std::size_t rva, std::size_t size) {
              head.directory[index].streamType = type;
              head.directory[index].location.rva = static_cast<std::uint32_t>(rva);
              head.directory[index].location.dataSize = static_cast<std::uint32_t>(size);
          };
    place(0, md::StreamType::ThreadList, crash.threadListRva, crash.threadListSize());
    place(1, md::StreamType::Exception, crash.exceptionRva, sizeof(md::ExceptionStream));
    place(2, md::StreamType::MemoryList, crash.memoryListRva, crash.memoryListSize());
    place(3, md::StreamType::SystemInfo, layoutOffset, prepared.systemInfoSize);
    place(4, md::StreamType::ModuleList, prepared.moduleListRva, prepared.moduleListSize);
    place(5, md::StreamType::MiscInfo, crash.miscInfoRva, sizeof(md::MiscInfo));
}

// The stack pointer's stack, up to the process's start-up data at the top of the main thread's
// stack: the command line and the environment, which hold whatever secrets a user's shell
// exports, stay out of a dump.
CrashedStack stackOf(const ThreadState &thread, std::uintptr_t startupData)
{
    MapsReader maps;
    CrashedStack stack
        = CrashedStack::around(static_cast<std::uintptr_t>(thread.registers[REG_RSP]), maps);
    if (stack.low < startupData && startupData < stack.high) {
        stack.high = startupData;
    }
    return stack;
}

// The address of argc at the process's start, below the argument and environment pointers and
// strings; 0 when unknown. Linux's /proc/<pid>/stat tells it as the field "startstack".
std::uintptr_t readStartupDataAddress()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray text = stat.readAll();
    // The program's name, in parentheses, may hold spaces; the fields after it start at the 3rd.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    constexpr int startStackField = 28 - 3;
    return fields.size() > startStackField ? fields.at(startStackField).toULongLong() : 0;
}

// The threads of the dump being written, in the file's order. Static rather than on the
// alternate signal stack, which the sanitizers keep small: one dump is written per process.
struct DumpedThreads
{
    const ThreadState *state[MinidumpWriter::maxThreads] = {};
    CrashedStack stack[MinidumpWriter::maxThreads];
    // Where each stack's bytes lie in the file.
    md::MemoryDescriptor range[MinidumpWriter::maxThreads] = {};
    std::size_t count = 0;
};
DumpedThreads dumpedThreads;

// The thread list, then each thread's context. Notes where each stack will lie.
bool writeThreadList(int fd, DumpedThreads &threads, const CrashStreams &streams)
{
    const auto count = static_cast<std::uint32_t>(threads.count);
    bool ok = writeAll(fd, &count, sizeof(count));
    std::uint64_t stackRva = streams.stacksRva;
    for (std::size_t i = 0; i < threads.count && ok; ++i) {
        const CrashedStack &stack = threads.stack[i];
        md::Thread thread;
        std::memset(&thread, 0, sizeof(thread));
        thread.threadId = static_cast<std::uint32_t>(threads.state[i]->threadId);
        thread.stack.startOfMemoryRange = stack.low;
        thread.stack.memory.rva = static_cast<std::uint32_t>(stackRva);
        thread.stack.memory.dataSize = static_cast<std::uint32_t>(stack.high - stack.low);
        thread.threadContext = streams.context(i);
        threads.range[i] = thread.stack;
        stackRva += thread.stack.memory.dataSize;
        ok = writeAll(fd, &thread, sizeof(thread));
    }
    for (std::size_t i = 0; i < threads.count && ok; ++i) {
        md::ContextAmd64 registers;
        std::memset(&registers, 0, sizeof(registers));
        fillContext(registers, *threads.state[i]);
        ok = writeAll(fd, &registers, sizeof(registers));
    }
    return ok;
}

// The memory list of the stacks, the process's record, then the stacks' bytes.
bool writeMemory(int fd, const DumpedThreads &threads)
{
    const auto count = static_cast<std::uint32_t>(threads.count);
    md::MiscInfo process;
    std::memset(&process, 0, sizeof(process));
    process.sizeOfInfo = sizeof(process);
    process.flags1 = md::MiscInfo::hasProcessId;
    process.processId = static_cast<std::uint32_t>(::getpid());
    bool ok = writeAll(fd, &count, sizeof(count))
        && writeAll(fd, threads.range, threads.count * sizeof(md::MemoryDescriptor))
        && writeAll(fd, &process, sizeof(process));
    for (std::size_t i = 0; i < threads.count && ok; ++i) {
        const CrashedStack &stack = threads.stack[i];
        ok = writeAll(fd, reinterpret_cast<const void *>(stack.low), stack.high - stack.low);
    }
    return ok;
}

} // namespace

struct MinidumpWriter::Layout
{
    // SystemInfo with its description, then the ModuleList with names and build ids, laid out
    // for layoutOffset in the file.
    std::vector<char> bytes;
    PreparedStreams streams;
    std::uintptr_t startupData = 0;
};

MinidumpWriter::MinidumpWriter() = default;
MinidumpWriter::~MinidumpWriter() = default;

std::size_t MinidumpWriter::prepare()
{
    auto layout = std::make_unique<Layout>();
    LayoutBuilder builder(layout->bytes, layoutOffset);

    md::SystemInfo system;
    QString systemDescription;
    fillSystemInfo(system, systemDescription);
    const std::size_t systemAt = builder.append(system);
    layout->streams.systemInfoSize = sizeof(system);
    builder.at<md::SystemInfo>(systemAt)->csdVersionRva = builder.appendString(systemDescription);

    const std::vector<LoadedModule> modules = LoadedModule::listLoaded();
    builder.align(8);
    layout->streams.moduleListRva = builder.rva();
    layout->streams.moduleListSize = appendModuleList(builder, modules);
    builder.align(16);
    layout->startupData = readStartupDataAddress();

    std::lock_guard<std::mutex> lock(prepareMutex);
    currentLayout.store(layout.get(), std::memory_order_release);
    layouts.push_back(std::move(layout));
    return modules.size();
}

bool MinidumpWriter::write(
    int fd, const CrashContext &context, const ThreadState *others, std::size_t otherCount) const
{
    const Layout *layout = currentLayout.load(std::memory_order_acquire);
    if (layout == nullptr) {
        return false;
    }

    // The crashing thread first: debuggers select the first thread.
    ThreadState crashed;
    crashed.threadId = context.threadId;
    std::memcpy(crashed.registers, context.registers, sizeof(crashed.registers));
    crashed.floatingPoint = context.floatingPoint;
    crashed.hasFloatingPoint = context.hasFloatingPoint;
    DumpedThreads &threads = dumpedThreads;
    threads.count = 1 + std::min(otherCount, maxThreads - 1);
    for (std::size_t i = 0; i < threads.count; ++i) {
        threads.state[i] = i == 0 ? &crashed : &others[i - 1];
        threads.stack[i] = stackOf(*threads.state[i], layout->startupData);
    }

    const CrashStreams streams(threads.count, layoutOffset + layout->bytes.size());
    FileHead head;
    std::memset(&head, 0, sizeof(head));
    describeStreams(head, layout->streams, streams);
    const char padding[layoutOffset - sizeof(FileHead) + 1] = {};
    md::ExceptionStream exception;
    std::memset(&exception, 0, sizeof(exception));
    fillException(exception, context);
    exception.threadContext = streams.context(0);
    return writeAll(fd, &head, sizeof(head))
        && writeAll(fd, padding, layoutOffset - sizeof(FileHead))
        && writeAll(fd, layout->bytes.data(), layout->bytes.size())
        && writeThreadList(fd, threads, streams) && writeAll(fd, &exception, sizeof(exception))
        && writeMemory(fd, threads);
}

} // namespace CrashReporting
