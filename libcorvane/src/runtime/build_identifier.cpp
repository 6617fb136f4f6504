/*
 * Finds the loaded object whose code contains this very function and turns the build ID in its ELF
 * notes into 40 hexadecimal characters. The dynamic linker's walk over loaded objects drives the
 * search, and a Search passed through its untyped pointer carries the address in and the text out.
 * The first request does this work; later ones, including those for the version text, reuse the
 * stored string.
 */
#include "runtime/build_identifier.h"

#include <elf.h>
#include <link.h>

#include <cstdint>
#include <cstring>

namespace Corvane {
namespace {

constexpr std::size_t identifier_length = 40;

struct Search {
    std::uintptr_t engine_address = 0;
    std::string identifier;
};

std::string hexadecimal(unsigned char const* bytes, std::size_t count)
{
    static char const digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// Walks the notes of one loaded object's note segments for NT_GNU_BUILD_ID.
std::string note_build_id(dl_phdr_info const* info)
{
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        ElfW(Phdr) const& header = info->dlpi_phdr[i];
        if (header.p_type != PT_NOTE)
            continue;
        auto const* position = reinterpret_cast<unsigned char const*>(info->dlpi_addr + header.p_vaddr);
        auto const* end = position + header.p_memsz;
        while (position + sizeof(ElfW(Nhdr)) <= end) {
            ElfW(Nhdr) note;
            std::memcpy(&note, position, sizeof note);
            unsigned char const* name = position + sizeof note;
            // Name and descriptor are each padded to 4 bytes: a name of 5 bytes puts the
            // descriptor 8 bytes on.
            unsigned char const* descriptor = name + ((note.n_namesz + 3) & ~3u);
            // A note that runs past its segment ends this segment only; the next one is still
            // searched.
            if (descriptor + note.n_descsz > end)
                break;
            // The name size of 4 counts the terminating null of "GNU".
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0)
                return hexadecimal(descriptor, note.n_descsz);
            position = descriptor + ((note.n_descsz + 3) & ~3u);
        }
    }
    return {};
}

bool holds_address(dl_phdr_info const* info, std::uintptr_t address)
{
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        ElfW(Phdr) const& header = info->dlpi_phdr[i];
        std::uintptr_t const start = info->dlpi_addr + header.p_vaddr;
        // Testing the start first keeps the unsigned subtraction from wrapping.
        if (header.p_type == PT_LOAD && address >= start && address - start < header.p_memsz)
            return true;
    }
    return false;
}

// Stops at the loaded object that holds the engine's own code.
int visit(dl_phdr_info* info, std::size_t, void* data)
{
    auto* search = static_cast<Search*>(data);
    if (!holds_address(info, search->engine_address))
        return 0;
    search->identifier = note_build_id(info);
    // A nonzero result ends dl_iterate_phdr, so later objects are not visited.
    return 1;
}

std::string compute_build_identifier()
{
    Search search;
    search.engine_address = reinterpret_cast<std::uintptr_t>(&build_identifier);
    dl_iterate_phdr(visit, &search);
    std::string identifier = search.identifier;
    // A library linked without a build ID still gets an identifier of its build.
    if (identifier.empty())
        identifier = hexadecimal(reinterpret_cast<unsigned char const*>(__DATE__ __TIME__), 20);
    // A 16-byte build ID gives 32 digits and gains eight zeros; a longer one than 20 bytes loses
    // its tail.
    identifier.resize(identifier_length, '0');
    return identifier;
}

} // namespace

std::string const& build_identifier()
{
    static std::string const identifier = compute_build_identifier();
    return identifier;
}

std::string version_text()
{
    return "4.2.7 (" + build_identifier() + ")";
}

} // namespace Corvane
