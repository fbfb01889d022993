#include "MinidumpWriter.h"

#include "CrashContext.h"
#include "CrashedStack.h"
#include "LayoutBuilder.h"
#include "LoadedModule.h"
#include "MapsReader.h"
#include "MinidumpFormat.h"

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
// The start of the file, whose content only the crash tells: the header and the directory, then
// the streams of the crashed thread at fixed offsets. The prepared layout follows, then the
// stack's bytes.
struct CrashRecords
{
    md::Header header;
    md::Directory directory[streamCount];
    // The thread list, of one thread.
    std::uint32_t threadCount;
    md::Thread thread;
    md::ContextAmd64 context;
    md::ExceptionStream exception;
    // The memory list, of one range: the stack.
    std::uint32_t memoryRangeCount;
    md::MemoryDescriptor stack;
    md::MiscInfo process;
};
#pragma pack(pop)
static_assert(sizeof(CrashRecords)
    == sizeof(md::Header) + streamCount * sizeof(md::Directory) + 4 + sizeof(md::Thread)
        + sizeof(md::ContextAmd64) + sizeof(md::ExceptionStream) + 4 + sizeof(md::MemoryDescriptor)
        + sizeof(md::MiscInfo));

constexpr std::size_t layoutOffset = sizeof(CrashRecords);
// The prepared layout aligns its records relative to its own start.
static_assert(layoutOffset % 16 == 0, "the prepared layout starts aligned in the file");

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

void fillContext(md::ContextAmd64 &target, const CrashContext &crash)
{
    const greg_t *registers = crash.registers;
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
    if (crash.hasFloatingPoint) {
        flags |= md::ContextAmd64::floatingPoint;
        target.mxCsr = crash.floatingPoint.mxcsr;
        std::memcpy(target.floatingPointSave, &crash.floatingPoint, sizeof(crash.floatingPoint));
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

void describeStreams(CrashRecords &records, const PreparedStreams &prepared)
{
    md::Header &header = records.header;
    header.signature = md::Header::magicSignature;
    header.version = md::Header::magicVersion;
    header.numberOfStreams = streamCount;
    header.streamDirectoryRva = offsetof(CrashRecords, directory);
    header.timeDateStamp = static_cast<std::uint32_t>(std::time(nullptr));

    const auto place
        = [&records](std::uint32_t index, md::StreamType type, std::size_t rva, std::size_t size) {
              records.directory[index].streamType = type;
              records.directory[index].location.rva = static_cast<std::uint32_t>(rva);
              records.directory[index].location.dataSize = static_cast<std::uint32_t>(size);
          };
    place(0, md::StreamType::ThreadList, offsetof(CrashRecords, threadCount),
        sizeof(records.threadCount) + sizeof(records.thread));
    place(
        1, md::StreamType::Exception, offsetof(CrashRecords, exception), sizeof(records.exception));
    place(2, md::StreamType::MemoryList, offsetof(CrashRecords, memoryRangeCount),
        sizeof(records.memoryRangeCount) + sizeof(records.stack));
    place(3, md::StreamType::SystemInfo, layoutOffset, prepared.systemInfoSize);
    place(4, md::StreamType::ModuleList, prepared.moduleListRva, prepared.moduleListSize);
    place(5, md::StreamType::MiscInfo, offsetof(CrashRecords, process), sizeof(records.process));
}

void fillThread(md::Thread &thread, const CrashContext &context, const CrashedStack &stack,
    std::uint32_t stackRva)
{
    thread.threadId = static_cast<std::uint32_t>(context.threadId);
    thread.stack.startOfMemoryRange = stack.low;
    thread.stack.memory.rva = stackRva;
    thread.stack.memory.dataSize = static_cast<std::uint32_t>(stack.high - stack.low);
    thread.threadContext.rva = offsetof(CrashRecords, context);
    thread.threadContext.dataSize = sizeof(md::ContextAmd64);
}

} // namespace

struct MinidumpWriter::Layout
{
    // SystemInfo with its description, then the ModuleList with names and build ids, laid out
    // for layoutOffset in the file.
    std::vector<char> bytes;
    PreparedStreams streams;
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

    std::lock_guard<std::mutex> lock(prepareMutex);
    currentLayout.store(layout.get(), std::memory_order_release);
    layouts.push_back(std::move(layout));
    return modules.size();
}

bool MinidumpWriter::write(int fd, const CrashContext &context) const
{
    const Layout *layout = currentLayout.load(std::memory_order_acquire);
    if (layout == nullptr) {
        return false;
    }

    CrashedStack stack;
    {
        MapsReader maps;
        stack = CrashedStack::around(static_cast<std::uintptr_t>(context.registers[REG_RSP]), maps);
    }

    CrashRecords records;
    std::memset(&records, 0, sizeof(records));
    describeStreams(records, layout->streams);
    records.threadCount = 1;
    fillThread(records.thread, context, stack,
        static_cast<std::uint32_t>(layoutOffset + layout->bytes.size()));
    fillContext(records.context, context);
    fillException(records.exception, context);
    records.exception.threadContext = records.thread.threadContext;
    records.memoryRangeCount = 1;
    records.stack = records.thread.stack;
    records.process.sizeOfInfo = sizeof(records.process);
    records.process.flags1 = md::MiscInfo::hasProcessId;
    records.process.processId = static_cast<std::uint32_t>(::getpid());

    return writeAll(fd, &records, sizeof(records))
        && writeAll(fd, layout->bytes.data(), layout->bytes.size())
        && writeAll(fd, reinterpret_cast<const void *>(stack.low), stack.high - stack.low);
}

} // namespace CrashReporting
