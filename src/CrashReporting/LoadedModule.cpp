/*
 * Lists the program and its shared libraries for a dump, with their load ranges and GNU build ids.
 * dl_iterate_phdr calls collectModule once per loaded object. collectModule skips objects a
 * debugger could not load, computes each range from the PT_LOAD segments, and takes the build id
 * from the first note that carries one.
 */
#include "LoadedModule.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <elf.h>
#include <link.h>

namespace CrashReporting {

namespace {

// Each note is a 12-byte header, then a name and a description, each padded to 4 bytes. A "GNU"
// name (n_namesz 4) with a 20-byte id puts the description at header plus 16 and the next note 20
// bytes later. A note that runs past the segment ends the search.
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

// Returning 0 keeps dl_iterate_phdr going, so a skipped object does not end the list.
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
            // The start is rounded down to the segment's alignment. A p_vaddr of 0x1234 with
            // p_align 0x1000 gives 0x1000.
            low = std::min<std::uint64_t>(low, segment.p_vaddr & ~(segment.p_align - 1));
            high = std::max<std::uint64_t>(high, segment.p_vaddr + segment.p_memsz);
        } else if (segment.p_type == PT_NOTE && module.buildId.isEmpty()) {
            module.buildId = buildIdOf(*info, segment);
        }
    }
    // An object with no PT_LOAD segment keeps low at UINT64_MAX and is left out.
    if (low >= high) {
        return 0;
    }
    // dlpi_addr is the load bias, which turns the segments' file addresses into addresses in the
    // process.
    module.base = info->dlpi_addr + low;
    module.size = high - low;
    modules.push_back(module);
    return 0;
}

} // namespace

std::vector<LoadedModule> LoadedModule::listLoaded()
{
    std::vector<LoadedModule> modules;
    dl_iterate_phdr(collectModule, &modules);
    return modules;
}

} // namespace CrashReporting
