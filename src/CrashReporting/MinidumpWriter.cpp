#include "MinidumpWriter.h"

#include "CrashContext.h"

#include <llvm/BinaryFormat/Minidump.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cpuid.h>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#if !defined(__x86_64__)
#error "The minidump writer records x86-64 registers only"
#endif

namespace CrashReporting {

namespace {

namespace md = llvm::minidump;
using llvm::support::ulittle16_t;
using llvm::support::ulittle32_t;
using llvm::support::ulittle64_t;

// The x86-64 thread context as minidumps hold it: the AMD64 CONTEXT record of Microsoft's
// documentation, which debuggers read whatever system wrote the dump. LLVM's header declares
// the other records of the format, but not this one.
struct ContextAmd64
{
    ulittle64_t parameterHomes[6];
    ulittle32_t contextFlags;
    ulittle32_t mxCsr;
    ulittle16_t segCs;
    ulittle16_t segDs;
    ulittle16_t segEs;
    ulittle16_t segFs;
    ulittle16_t segGs;
    ulittle16_t segSs;
    ulittle32_t eFlags;
    ulittle64_t debugRegisters[6];
    ulittle64_t rax;
    ulittle64_t rcx;
    ulittle64_t rdx;
    ulittle64_t rbx;
    ulittle64_t rsp;
    ulittle64_t rbp;
    ulittle64_t rsi;
    ulittle64_t rdi;
    ulittle64_t r8;
    ulittle64_t r9;
    ulittle64_t r10;
    ulittle64_t r11;
    ulittle64_t r12;
    ulittle64_t r13;
    ulittle64_t r14;
    ulittle64_t r15;
    ulittle64_t rip;
    // FXSAVE layout, the same as Linux keeps it in a signal frame.
    std::uint8_t floatingPointSave[512];
    std::uint8_t vectorRegisters[26 * 16];
    ulittle64_t vectorControl;
    ulittle64_t debugControl;
    ulittle64_t lastBranchToRip;
    ulittle64_t lastBranchFromRip;
    ulittle64_t lastExceptionToRip;
    ulittle64_t lastExceptionFromRip;
};
static_assert(sizeof(ContextAmd64) == 1232, "the AMD64 context record is 1232 bytes");
static_assert(sizeof(_libc_fpstate) == 512, "Linux keeps the FXSAVE area");

// The first version of the MiscInfo record, which tells debuggers the process id; LLVM's
// header does not declare it.
struct MiscInfo
{
    ulittle32_t sizeOfInfo;
    ulittle32_t flags1;
    ulittle32_t processId;
    ulittle32_t processCreateTime;
    ulittle32_t processUserTime;
    ulittle32_t processKernelTime;
};
static_assert(sizeof(MiscInfo) == 24, "the first MiscInfo record is 24 bytes");
constexpr std::uint32_t miscInfoHasProcessId = 0x1;

constexpr std::uint32_t contextAmd64 = 0x00100000;
constexpr std::uint32_t contextControl = 0x1;
constexpr std::uint32_t contextInteger = 0x2;
constexpr std::uint32_t contextSegments = 0x4;
constexpr std::uint32_t contextFloatingPoint = 0x8;

// The CodeView record that carries an ELF build id, as Breakpad defined it and lldb reads it:
// this signature ("BpEL"), then the id's bytes. It is what lets a debugger pick the matching
// binary and its symbols.
constexpr std::uint32_t elfBuildIdSignature = 0x4270454c;

// Streams in the order of the directory; the dynamic ones first, at fixed offsets, then the
// prepared layout, then the stack's bytes.
constexpr std::uint32_t streamCount = 6;
constexpr std::size_t directoryOffset = sizeof(md::Header);
constexpr std::size_t threadListOffset = directoryOffset + streamCount * sizeof(md::Directory);
constexpr std::size_t threadListSize = sizeof(ulittle32_t) + sizeof(md::Thread);
constexpr std::size_t contextOffset = threadListOffset + threadListSize;
constexpr std::size_t exceptionOffset = contextOffset + sizeof(ContextAmd64);
constexpr std::size_t memoryListOffset = exceptionOffset + sizeof(md::ExceptionStream);
constexpr std::size_t memoryListSize = sizeof(ulittle32_t) + sizeof(md::MemoryDescriptor);
constexpr std::size_t miscInfoOffset = memoryListOffset + memoryListSize;
constexpr std::size_t layoutOffset = miscInfoOffset + sizeof(MiscInfo);

// Enough of the stack for a debugger to walk from the crash to main() on the GUI thread, and
// a bounded dump when a thread overflowed its stack.
constexpr std::uintptr_t maxStackBytes = 1024 * 1024;
// Below the stack pointer: the x86-64 red zone, where a leaf function keeps its locals.
constexpr std::uintptr_t redZoneBytes = 128;
// How far above the stack pointer a readable stack may begin: a thread that overflowed has
// its stack pointer in the guard page below its stack.
constexpr std::uintptr_t guardReach = 64 * 1024;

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

// /proc/self/maps read a byte at a time from a buffer on the stack.
class MapsReader
{
public:
    MapsReader()
        : fd(::open("/proc/self/maps", O_RDONLY | O_CLOEXEC))
    { }
    ~MapsReader()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }

    // The next mapping's range and whether it is readable.
    bool next(std::uintptr_t &start, std::uintptr_t &end, bool &readable)
    {
        char c = 0;
        if (!readHex(start, c) || c != '-' || !readHex(end, c) || c != ' ' || !nextChar(c)) {
            return false;
        }
        readable = c == 'r';
        while (c != '\n') {
            if (!nextChar(c)) {
                return false;
            }
        }
        return true;
    }

private:
    bool nextChar(char &c)
    {
        if (position == filled) {
            filled = fd >= 0 ? ::read(fd, buffer, sizeof(buffer)) : -1;
            position = 0;
            if (filled <= 0) {
                filled = 0;
                return false;
            }
        }
        c = buffer[position++];
        return true;
    }

    bool readHex(std::uintptr_t &value, char &after)
    {
        value = 0;
        while (nextChar(after)) {
            if (after >= '0' && after <= '9') {
                value = value * 16 + static_cast<std::uintptr_t>(after - '0');
            } else if (after >= 'a' && after <= 'f') {
                value = value * 16 + static_cast<std::uintptr_t>(after - 'a' + 10);
            } else {
                return true;
            }
        }
        return false;
    }

    int fd = -1;
    char buffer[4096] = {};
    ssize_t filled = 0;
    ssize_t position = 0;
};

// The readable part of the stack that the stack pointer is in, from just below it upward.
bool findStack(std::uintptr_t stackPointer, std::uintptr_t &low, std::uintptr_t &high)
{
    MapsReader maps;
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    bool readable = false;
    while (maps.next(start, end, readable)) {
        if (start > stackPointer + guardReach) {
            return false;
        }
        if (readable && end > stackPointer) {
            low = std::max(start, stackPointer - redZoneBytes);
            high = std::min(end, low + maxStackBytes);
            return true;
        }
    }
    return false;
}

// Appends records and strings, and tells each one's offset in the file.
class LayoutBuilder
{
public:
    explicit LayoutBuilder(std::vector<char> &bytes)
        : bytes(bytes)
    { }

    std::uint32_t rva() const { return static_cast<std::uint32_t>(layoutOffset + bytes.size()); }

    template<typename T>
    std::size_t append(const T &record)
    {
        const std::size_t at = bytes.size();
        const auto *data = reinterpret_cast<const char *>(&record);
        bytes.insert(bytes.end(), data, data + sizeof(T));
        return at;
    }

    void appendBytes(const QByteArray &data)
    {
        bytes.insert(bytes.end(), data.begin(), data.end());
    }

    template<typename T>
    T *at(std::size_t offset)
    {
        return reinterpret_cast<T *>(bytes.data() + offset);
    }

    void align(std::size_t alignment)
    {
        while (bytes.size() % alignment != 0) {
            bytes.push_back('\0');
        }
    }

    // A length-prefixed UTF-16 string with a terminating zero that the length does not count.
    std::uint32_t appendString(const QString &text)
    {
        align(4);
        const std::uint32_t stringRva = rva();
        append(ulittle32_t(static_cast<std::uint32_t>(text.size() * 2)));
        for (const QChar c : text) {
            append(ulittle16_t(c.unicode()));
        }
        append(ulittle16_t(0));
        return stringRva;
    }

private:
    std::vector<char> &bytes;
};

struct LoadedModule
{
    std::uint64_t base = 0;
    std::uint64_t size = 0;
    QString path;
    QByteArray buildId;
};

QByteArray buildIdOf(const dl_phdr_info &info, const ElfW(Phdr) & note)
{
    const auto *cursor = reinterpret_cast<const char *>(info.dlpi_addr + note.p_vaddr);
    const char *const end = cursor + note.p_memsz;
    const auto aligned = [](std::size_t size) {
        return (size + 3) & ~std::size_t(3);
    };
    while (cursor + sizeof(ElfW(Nhdr)) <= end) {
        const auto *header = reinterpret_cast<const ElfW(Nhdr) *>(cursor);
        const char *name = cursor + sizeof(ElfW(Nhdr));
        const char *description = name + aligned(header->n_namesz);
        if (description + header->n_descsz > end) {
            break;
        }
        if (header->n_type == NT_GNU_BUILD_ID && header->n_namesz == 4
            && std::memcmp(name, "GNU", 4) == 0) {
            return QByteArray(description, static_cast<int>(header->n_descsz));
        }
        cursor = description + aligned(header->n_descsz);
    }
    return {};
}

int collectModule(dl_phdr_info *info, std::size_t, void *data)
{
    auto &modules = *static_cast<std::vector<LoadedModule> *>(data);
    LoadedModule module;
    if (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0') {
        // Only the program itself comes without a name, and it comes first.
        if (!modules.empty()) {
            return 0;
        }
        module.path = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    } else if (info->dlpi_name[0] != '/') {
        // The vDSO: no file that a debugger could load.
        return 0;
    } else {
        module.path = QFile::decodeName(info->dlpi_name);
    }

    std::uint64_t low = UINT64_MAX;
    std::uint64_t high = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &segment = info->dlpi_phdr[i];
        if (segment.p_type == PT_LOAD) {
            low = std::min<std::uint64_t>(low, segment.p_vaddr & ~(segment.p_align - 1));
            high = std::max<std::uint64_t>(high, segment.p_vaddr + segment.p_memsz);
        } else if (segment.p_type == PT_NOTE && module.buildId.isEmpty()) {
            module.buildId = buildIdOf(*info, segment);
        }
    }
    if (low >= high) {
        return 0;
    }
    module.base = info->dlpi_addr + low;
    module.size = high - low;
    modules.push_back(module);
    return 0;
}

void fillSystemInfo(md::SystemInfo &system, QString &description)
{
    std::memset(&system, 0, sizeof(system));
    system.ProcessorArch = md::ProcessorArchitecture::AMD64;
    system.PlatformId = md::OSPlatform::Linux;
    system.NumberOfProcessors
        = static_cast<std::uint8_t>(std::clamp(sysconf(_SC_NPROCESSORS_CONF), 1L, 255L));

    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) != 0) {
        std::memcpy(system.CPU.X86.VendorID, &ebx, 4);
        std::memcpy(system.CPU.X86.VendorID + 4, &edx, 4);
        std::memcpy(system.CPU.X86.VendorID + 8, &ecx, 4);
    }
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0) {
        system.CPU.X86.VersionInfo = eax;
        system.CPU.X86.FeatureInfo = edx;
        const unsigned family = (eax >> 8) & 0xf;
        const unsigned model = (eax >> 4) & 0xf;
        system.ProcessorLevel
            = static_cast<std::uint16_t>(family == 0xf ? family + ((eax >> 20) & 0xff) : family);
        system.ProcessorRevision = static_cast<std::uint16_t>(
            ((family >= 6 ? model | (((eax >> 16) & 0xf) << 4) : model) << 8) | (eax & 0xf));
    }
    if (__get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx) != 0) {
        system.CPU.X86.AMDExtendedFeatures = ebx;
    }

    utsname names = {};
    if (::uname(&names) == 0) {
        unsigned major = 0, minor = 0, build = 0;
        std::sscanf(names.release, "%u.%u.%u", &major, &minor, &build);
        system.MajorVersion = major;
        system.MinorVersion = minor;
        system.BuildNumber = build;
        description = QString::fromLocal8Bit(names.sysname) + QLatin1Char(' ')
            + QString::fromLocal8Bit(names.release) + QLatin1Char(' ')
            + QString::fromLocal8Bit(names.version) + QLatin1Char(' ')
            + QString::fromLocal8Bit(names.machine);
    }
}

void fillContext(ContextAmd64 &target, const CrashContext &crash)
{
    std::memset(&target, 0, sizeof(target));
    const greg_t *registers = crash.registers;
    std::uint32_t flags = contextAmd64 | contextControl | contextInteger | contextSegments;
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
        flags |= contextFloatingPoint;
        target.mxCsr = crash.floatingPoint.mxcsr;
        std::memcpy(target.floatingPointSave, &crash.floatingPoint, sizeof(crash.floatingPoint));
    }
    target.contextFlags = flags;
}

} // namespace

struct MinidumpWriter::Layout
{
    // SystemInfo with its description, then the ModuleList with names and build ids, laid out
    // for layoutOffset in the file.
    std::vector<char> bytes;
    std::uint32_t systemInfoSize = 0;
    std::uint32_t moduleListRva = 0;
    std::uint32_t moduleListSize = 0;
};

MinidumpWriter::MinidumpWriter() = default;
MinidumpWriter::~MinidumpWriter() = default;

std::size_t MinidumpWriter::prepare()
{
    auto layout = std::make_unique<Layout>();
    LayoutBuilder builder(layout->bytes);

    md::SystemInfo system;
    QString systemDescription;
    fillSystemInfo(system, systemDescription);
    const std::size_t systemAt = builder.append(system);
    layout->systemInfoSize = sizeof(system);
    builder.at<md::SystemInfo>(systemAt)->CSDVersionRVA = builder.appendString(systemDescription);

    std::vector<LoadedModule> modules;
    dl_iterate_phdr(collectModule, &modules);
    builder.align(8);
    layout->moduleListRva = builder.rva();
    builder.append(ulittle32_t(static_cast<std::uint32_t>(modules.size())));
    std::vector<std::size_t> records;
    for (std::size_t i = 0; i < modules.size(); ++i) {
        md::Module record;
        std::memset(&record, 0, sizeof(record));
        records.push_back(builder.append(record));
    }
    layout->moduleListSize = builder.rva() - layout->moduleListRva;
    for (std::size_t i = 0; i < modules.size(); ++i) {
        const LoadedModule &module = modules[i];
        const std::uint32_t nameRva = builder.appendString(module.path);
        std::uint32_t codeViewRva = 0;
        std::uint32_t codeViewSize = 0;
        if (!module.buildId.isEmpty()) {
            builder.align(4);
            codeViewRva = builder.rva();
            builder.append(ulittle32_t(elfBuildIdSignature));
            builder.appendBytes(module.buildId);
            codeViewSize = builder.rva() - codeViewRva;
        }
        auto *record = builder.at<md::Module>(records[i]);
        record->BaseOfImage = module.base;
        record->SizeOfImage = static_cast<std::uint32_t>(module.size);
        record->ModuleNameRVA = nameRva;
        record->CvRecord.RVA = codeViewRva;
        record->CvRecord.DataSize = codeViewSize;
    }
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

    std::uintptr_t stackLow = 0;
    std::uintptr_t stackHigh = 0;
    if (!findStack(static_cast<std::uintptr_t>(context.registers[REG_RSP]), stackLow, stackHigh)) {
        stackLow = stackHigh = 0;
    }
    const auto stackRva = static_cast<std::uint32_t>(layoutOffset + layout->bytes.size());
    const auto stackSize = static_cast<std::uint32_t>(stackHigh - stackLow);

    md::Header header;
    std::memset(&header, 0, sizeof(header));
    header.Signature = md::Header::MagicSignature;
    header.Version = md::Header::MagicVersion;
    header.NumberOfStreams = streamCount;
    header.StreamDirectoryRVA = static_cast<std::uint32_t>(directoryOffset);
    header.TimeDateStamp = static_cast<std::uint32_t>(std::time(nullptr));

    md::Directory directory[streamCount];
    std::memset(directory, 0, sizeof(directory));
    const auto place = [&directory](std::uint32_t index, md::StreamType type, std::size_t rva,
                           std::size_t size) {
        directory[index].Type = type;
        directory[index].Location.RVA = static_cast<std::uint32_t>(rva);
        directory[index].Location.DataSize = static_cast<std::uint32_t>(size);
    };
    place(0, md::StreamType::ThreadList, threadListOffset, threadListSize);
    place(1, md::StreamType::Exception, exceptionOffset, sizeof(md::ExceptionStream));
    place(2, md::StreamType::MemoryList, memoryListOffset, memoryListSize);
    place(3, md::StreamType::SystemInfo, layoutOffset, layout->systemInfoSize);
    place(4, md::StreamType::ModuleList, layout->moduleListRva, layout->moduleListSize);
    place(5, md::StreamType::MiscInfo, miscInfoOffset, sizeof(MiscInfo));

    md::MemoryDescriptor stack;
    std::memset(&stack, 0, sizeof(stack));
    stack.StartOfMemoryRange = stackLow;
    stack.Memory.RVA = stackRva;
    stack.Memory.DataSize = stackSize;

    const ulittle32_t one(1);
    md::Thread thread;
    std::memset(&thread, 0, sizeof(thread));
    thread.ThreadId = static_cast<std::uint32_t>(context.threadId);
    thread.Stack = stack;
    thread.Context.RVA = static_cast<std::uint32_t>(contextOffset);
    thread.Context.DataSize = sizeof(ContextAmd64);

    ContextAmd64 registers;
    fillContext(registers, context);

    md::ExceptionStream exception;
    std::memset(&exception, 0, sizeof(exception));
    exception.ThreadId = static_cast<std::uint32_t>(context.threadId);
    // On Linux the code is the signal number and the flags its si_code, as lldb and Breakpad's
    // tools read them.
    exception.ExceptionRecord.ExceptionCode = static_cast<std::uint32_t>(context.signalNumber);
    exception.ExceptionRecord.ExceptionFlags = static_cast<std::uint32_t>(context.signalCode);
    exception.ExceptionRecord.ExceptionAddress = context.address;
    if (context.reason >= 0) {
        exception.ExceptionRecord.NumberParameters = 1;
        exception.ExceptionRecord.ExceptionInformation[0]
            = static_cast<std::uint64_t>(context.reason);
    }
    exception.ThreadContext = thread.Context;

    MiscInfo process;
    std::memset(&process, 0, sizeof(process));
    process.sizeOfInfo = sizeof(process);
    process.flags1 = miscInfoHasProcessId;
    process.processId = static_cast<std::uint32_t>(::getpid());

    return writeAll(fd, &header, sizeof(header)) && writeAll(fd, directory, sizeof(directory))
        && writeAll(fd, &one, sizeof(one)) && writeAll(fd, &thread, sizeof(thread))
        && writeAll(fd, &registers, sizeof(registers))
        && writeAll(fd, &exception, sizeof(exception)) && writeAll(fd, &one, sizeof(one))
        && writeAll(fd, &stack, sizeof(stack)) && writeAll(fd, &process, sizeof(process))
        && writeAll(fd, layout->bytes.data(), layout->bytes.size())
        && writeAll(fd, reinterpret_cast<const void *>(stackLow), stackSize);
}

} // namespace CrashReporting
