#pragma once

// The records of the minidump format that the crash writer uses, as Microsoft publishes them
// in its documentation of minidumpapiset.h (MINIDUMP_HEADER, MINIDUMP_DIRECTORY and the stream
// records) and of winnt.h (the AMD64 CONTEXT), with the Linux platform id and the CodeView
// record for ELF build ids that Google's Breakpad added to the format and that lldb reads.
//
// The format is fixed: every record is little-endian and packed, with no padding between its
// fields or between records in an array (a list's records follow its 4-byte count directly).
// The records are filled and written as the CPU holds them, so the sizes and offsets below are
// checked against the published ones at compile time.

#include <cstddef>
#include <cstdint>

#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "The minidump records are written as a little-endian CPU holds them"
#endif

namespace CrashReporting::Minidump {

#pragma pack(push, 1)

// MINIDUMP_LOCATION_DESCRIPTOR: where a record lies in the file; RVAs are file offsets.
struct LocationDescriptor
{
    std::uint32_t dataSize;
    std::uint32_t rva;
};
static_assert(sizeof(LocationDescriptor) == 8);

// MINIDUMP_HEADER.
struct Header
{
    static constexpr std::uint32_t magicSignature = 0x504d444d; // "MDMP"
    static constexpr std::uint32_t magicVersion = 0xa793;

    std::uint32_t signature;
    std::uint32_t version;
    std::uint32_t numberOfStreams;
    std::uint32_t streamDirectoryRva;
    std::uint32_t checksum;
    std::uint32_t timeDateStamp;
    std::uint64_t flags;
};
static_assert(sizeof(Header) == 32);
static_assert(offsetof(Header, streamDirectoryRva) == 12);
static_assert(offsetof(Header, flags) == 24);

// MINIDUMP_STREAM_TYPE, the streams written here.
enum class StreamType : std::uint32_t
{
    ThreadList = 3,
    ModuleList = 4,
    MemoryList = 5,
    Exception = 6,
    SystemInfo = 7,
    MiscInfo = 15,
};

// MINIDUMP_DIRECTORY.
struct Directory
{
    StreamType streamType;
    LocationDescriptor location;
};
static_assert(sizeof(Directory) == 12);

// MINIDUMP_MEMORY_DESCRIPTOR: a range of the process's memory and where its bytes are.
struct MemoryDescriptor
{
    std::uint64_t startOfMemoryRange;
    LocationDescriptor memory;
};
static_assert(sizeof(MemoryDescriptor) == 16);

// MINIDUMP_THREAD.
struct Thread
{
    std::uint32_t threadId;
    std::uint32_t suspendCount;
    std::uint32_t priorityClass;
    std::uint32_t priority;
    std::uint64_t teb;
    MemoryDescriptor stack;
    LocationDescriptor threadContext;
};
static_assert(sizeof(Thread) == 48);
static_assert(offsetof(Thread, stack) == 24);
static_assert(offsetof(Thread, threadContext) == 40);

// MINIDUMP_EXCEPTION.
struct Exception
{
    static constexpr std::size_t maximumParameters = 15;

    std::uint32_t exceptionCode;
    std::uint32_t exceptionFlags;
    std::uint64_t exceptionRecord;
    std::uint64_t exceptionAddress;
    std::uint32_t numberParameters;
    std::uint32_t unusedAlignment;
    std::uint64_t exceptionInformation[maximumParameters];
};
static_assert(sizeof(Exception) == 152);
static_assert(offsetof(Exception, exceptionAddress) == 16);
static_assert(offsetof(Exception, exceptionInformation) == 32);

// MINIDUMP_EXCEPTION_STREAM.
struct ExceptionStream
{
    std::uint32_t threadId;
    std::uint32_t alignment;
    Exception exceptionRecord;
    LocationDescriptor threadContext;
};
static_assert(sizeof(ExceptionStream) == 168);
static_assert(offsetof(ExceptionStream, exceptionRecord) == 8);
static_assert(offsetof(ExceptionStream, threadContext) == 160);

// PROCESSOR_ARCHITECTURE_AMD64.
constexpr std::uint16_t processorArchitectureAmd64 = 9;
// Breakpad's platform id for Linux, beside Microsoft's own (VER_PLATFORM_WIN32_NT and others).
constexpr std::uint32_t platformLinux = 0x8201;

// CPU_INFORMATION, for x86 processors: what cpuid tells.
struct X86CpuInfo
{
    char vendorId[12]; // cpuid 0: ebx, edx, ecx
    std::uint32_t versionInformation; // cpuid 1: eax
    std::uint32_t featureInformation; // cpuid 1: edx
    std::uint32_t amdExtendedCpuFeatures; // cpuid 0x80000001: ebx
};
static_assert(sizeof(X86CpuInfo) == 24);

// MINIDUMP_SYSTEM_INFO.
struct SystemInfo
{
    std::uint16_t processorArchitecture;
    std::uint16_t processorLevel;
    std::uint16_t processorRevision;
    std::uint8_t numberOfProcessors;
    std::uint8_t productType;
    std::uint32_t majorVersion;
    std::uint32_t minorVersion;
    std::uint32_t buildNumber;
    std::uint32_t platformId;
    // A MINIDUMP_STRING: on Linux the kernel's uname.
    std::uint32_t csdVersionRva;
    std::uint16_t suiteMask;
    std::uint16_t reserved2;
    X86CpuInfo cpu;
};
static_assert(sizeof(SystemInfo) == 56);
static_assert(offsetof(SystemInfo, majorVersion) == 8);
static_assert(offsetof(SystemInfo, csdVersionRva) == 24);
static_assert(offsetof(SystemInfo, cpu) == 32);

// VS_FIXEDFILEINFO: a Windows module's version resource; left empty for ELF modules.
struct FixedFileInfo
{
    std::uint32_t signature;
    std::uint32_t structVersion;
    std::uint32_t fileVersionMs;
    std::uint32_t fileVersionLs;
    std::uint32_t productVersionMs;
    std::uint32_t productVersionLs;
    std::uint32_t fileFlagsMask;
    std::uint32_t fileFlags;
    std::uint32_t fileOs;
    std::uint32_t fileType;
    std::uint32_t fileSubtype;
    std::uint32_t fileDateMs;
    std::uint32_t fileDateLs;
};
static_assert(sizeof(FixedFileInfo) == 52);

// MINIDUMP_MODULE. Its name is a MINIDUMP_STRING; its CodeView record tells debuggers which
// binary and symbols match it.
struct Module
{
    std::uint64_t baseOfImage;
    std::uint32_t sizeOfImage;
    std::uint32_t checksum;
    std::uint32_t timeDateStamp;
    std::uint32_t moduleNameRva;
    FixedFileInfo versionInfo;
    LocationDescriptor cvRecord;
    LocationDescriptor miscRecord;
    std::uint64_t reserved0;
    std::uint64_t reserved1;
};
static_assert(sizeof(Module) == 108);
static_assert(offsetof(Module, moduleNameRva) == 20);
static_assert(offsetof(Module, versionInfo) == 24);
static_assert(offsetof(Module, cvRecord) == 76);
static_assert(offsetof(Module, miscRecord) == 84);

// The CodeView record that carries an ELF build id, as Breakpad defined it and lldb reads it:
// this signature ("BpEL"), then the id's bytes. It is what lets a debugger pick the matching
// binary and its symbols.
constexpr std::uint32_t elfBuildIdSignature = 0x4270454c;

// MINIDUMP_MISC_INFO, the first version of the record, which tells debuggers the process id.
struct MiscInfo
{
    static constexpr std::uint32_t hasProcessId = 0x1; // MINIDUMP_MISC1_PROCESS_ID

    std::uint32_t sizeOfInfo;
    std::uint32_t flags1;
    std::uint32_t processId;
    std::uint32_t processCreateTime;
    std::uint32_t processUserTime;
    std::uint32_t processKernelTime;
};
static_assert(sizeof(MiscInfo) == 24);

// The x86-64 thread context as minidumps hold it: the AMD64 CONTEXT record, which debuggers
// read whatever system wrote the dump.
struct ContextAmd64
{
    static constexpr std::uint32_t amd64 = 0x00100000; // CONTEXT_AMD64
    static constexpr std::uint32_t control = amd64 | 0x1;
    static constexpr std::uint32_t integer = amd64 | 0x2;
    static constexpr std::uint32_t segments = amd64 | 0x4;
    static constexpr std::uint32_t floatingPoint = amd64 | 0x8;

    std::uint64_t parameterHomes[6];
    std::uint32_t contextFlags;
    std::uint32_t mxCsr;
    std::uint16_t segCs;
    std::uint16_t segDs;
    std::uint16_t segEs;
    std::uint16_t segFs;
    std::uint16_t segGs;
    std::uint16_t segSs;
    std::uint32_t eFlags;
    std::uint64_t debugRegisters[6];
    std::uint64_t rax;
    std::uint64_t rcx;
    std::uint64_t rdx;
    std::uint64_t rbx;
    std::uint64_t rsp;
    std::uint64_t rbp;
    std::uint64_t rsi;
    std::uint64_t rdi;
    std::uint64_t r8;
    std::uint64_t r9;
    std::uint64_t r10;
    std::uint64_t r11;
    std::uint64_t r12;
    std::uint64_t r13;
    std::uint64_t r14;
    std::uint64_t r15;
    std::uint64_t rip;
    // FXSAVE layout, the same as Linux keeps it in a signal frame.
    std::uint8_t floatingPointSave[512];
    std::uint8_t vectorRegisters[26 * 16];
    std::uint64_t vectorControl;
    std::uint64_t debugControl;
    std::uint64_t lastBranchToRip;
    std::uint64_t lastBranchFromRip;
    std::uint64_t lastExceptionToRip;
    std::uint64_t lastExceptionFromRip;
};
static_assert(sizeof(ContextAmd64) == 1232);
static_assert(offsetof(ContextAmd64, contextFlags) == 0x30);
static_assert(offsetof(ContextAmd64, segCs) == 0x38);
static_assert(offsetof(ContextAmd64, eFlags) == 0x44);
static_assert(offsetof(ContextAmd64, rax) == 0x78);
static_assert(offsetof(ContextAmd64, rsp) == 0x98);
static_assert(offsetof(ContextAmd64, rip) == 0xf8);
static_assert(offsetof(ContextAmd64, floatingPointSave) == 0x100);
static_assert(offsetof(ContextAmd64, vectorControl) == 0x4a0);

#pragma pack(pop)

} // namespace CrashReporting::Minidump
