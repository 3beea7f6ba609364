/*
 * Decides whether downloaded bytes could run on this build by reading them as an ELF file; on
 * Windows every input passes. The header and each program header are copied out with memcpy rather
 * than cast in place. They are then checked in turn: first the class, byte order, version and
 * machine fixed at compile time, then the file type and entry point, and last the bounds of the
 * program header table and of each loadable segment.
 */
#include "main/update/program_check.hpp"

#include <cstring>
#include <string>

#ifndef _WIN32
#include <elf.h>
#endif

namespace hl::update {

Result<void> check_program(std::string_view bytes) {
#ifdef _WIN32
    (void)bytes;
    return {};
#else
#if defined(__x86_64__)
    constexpr Elf64_Half kMachine = EM_X86_64;
#elif defined(__aarch64__)
    constexpr Elf64_Half kMachine = EM_AARCH64;
#elif defined(__riscv) && __riscv_xlen == 64
    constexpr Elf64_Half kMachine = EM_RISCV;
#else
#error "name this platform's ELF machine"
#endif
    static_assert(sizeof(void*) == 8, "a 64-bit build");
    constexpr unsigned char kData = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
    Elf64_Ehdr eh{};
    if (bytes.size() < sizeof eh || bytes.substr(0, SELFMAG) != std::string_view(ELFMAG, SELFMAG))
        return Err{"no ELF header (" + std::to_string(bytes.size()) + " bytes)"};
    std::memcpy(&eh, bytes.data(), sizeof eh);
    if (eh.e_ident[EI_CLASS] != ELFCLASS64) return Err{"not a 64-bit ELF file"};
    if (eh.e_ident[EI_DATA] != kData || eh.e_ident[EI_VERSION] != EV_CURRENT || eh.e_version != EV_CURRENT)
        return Err{"ELF byte order or version of another platform"};
    if (eh.e_machine != kMachine)
        return Err{"built for another machine (ELF machine " + std::to_string(eh.e_machine) + ")"};
    if (eh.e_type != ET_EXEC && eh.e_type != ET_DYN)
        return Err{"not an executable (ELF type " + std::to_string(eh.e_type) + ")"};
    if (eh.e_entry == 0) return Err{"no entry point"};
    // Dividing the bytes after e_phoff by the entry size avoids overflowing e_phnum times that
    // size. PN_XNUM is refused because the real count then lives elsewhere.
    if (eh.e_phentsize != sizeof(Elf64_Phdr) || eh.e_phnum == 0 || eh.e_phnum == PN_XNUM ||
        eh.e_phoff > bytes.size() || (bytes.size() - eh.e_phoff) / sizeof(Elf64_Phdr) < eh.e_phnum)
        return Err{"program headers missing or outside the file"};
    bool loads = false;
    for (Elf64_Half i = 0; i < eh.e_phnum; ++i) {
        Elf64_Phdr ph{};
        std::memcpy(&ph, bytes.data() + eh.e_phoff + i * sizeof ph, sizeof ph);
        if (ph.p_type != PT_LOAD) continue;
        loads = true;
        // Two comparisons are used so that p_offset plus p_filesz cannot wrap around before the
        // bound is tested.
        if (ph.p_offset > bytes.size() || ph.p_filesz > bytes.size() - ph.p_offset)
            return Err{"cut short: a segment ends at byte " + std::to_string(ph.p_offset + ph.p_filesz) + " of " +
                       std::to_string(bytes.size())};
    }
    if (!loads) return Err{"nothing to load"};
    return {};
#endif
}

}  // namespace hl::update
