// The saved data area: the host program's sections ".SVDATA" and ".SIDATA"
// kept in Terminal.sgd between runs, as a terminal keeps its battery-backed
// RAM. Loaded when the library starts, saved when it stops.
//
// Terminal.sgd, little-endian, no alignment:
//   offset  size  content
//   0       1     number of descriptors: 2
//   1       4     ".SVDATA" address in the program that wrote the file (low
//                 32 bits; ignored when loading)
//   5       4     ".SVDATA" size (0 if absent)
//   9       4     ".SVDATA" CRC-32 of the contents saved (0 if absent)
//   13      12    the same three for ".SIDATA"
//   25      ...   the contents of ".SVDATA", then of ".SIDATA", where present
//
// Any fault found while loading (no file, not a regular file, short, wrong count, a size that
// differs from the area's, a CRC-32 that does not match) fills both areas
// with zero bytes.
#include "saved_data.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <iterator>

#include "file_replace.h"

namespace mirtel {
namespace {

constexpr const char* kFileName = "Terminal.sgd";
constexpr const char* kAreaNames[2] = {".SVDATA", ".SIDATA"};
constexpr unsigned kHeaderBytes = 25;

struct Area {
    unsigned char* address = nullptr;  // null: the program has no such area
    uint32_t size = 0;
    uint32_t crc = 0;
};

// The main program's load address and its writable segments.
struct Image {
    ElfW(Addr) base = 0;
    const ElfW(Phdr) * phdr = nullptr;
    unsigned phnum = 0;
};

int first_object(dl_phdr_info* info, size_t, void* data) {
    auto* image = static_cast<Image*>(data);
    image->base = info->dlpi_addr;
    image->phdr = info->dlpi_phdr;
    image->phnum = info->dlpi_phnum;
    return 1;  // the first object is the program itself
}

// True when [start, start + size) lies in one writable loaded segment.
bool writable(const Image& image, ElfW(Addr) start, uint64_t size) {
    for (unsigned i = 0; i < image.phnum; ++i) {
        const ElfW(Phdr)& ph = image.phdr[i];
        if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_W)) continue;
        ElfW(Addr) begin = image.base + ph.p_vaddr;
        if (start >= begin && size <= ph.p_memsz && start - begin <= ph.p_memsz - size) return true;
    }
    return false;
}

bool read_at(int fd, void* out, size_t size, uint64_t offset) {
    auto* p = static_cast<unsigned char*>(out);
    while (size > 0) {
        ssize_t n = ::pread(fd, p, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

// Which area a section name gives: names of at most 8 bytes, compared
// upper-cased; -1 for none.
int area_of(const char name[9]) {
    char upper[9];
    for (int i = 0; i < 9; ++i) {
        upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
        if (!name[i]) break;
        if (i == 8) return -1;
    }
    for (int a = 0; a < 2; ++a)
        if (std::strcmp(upper, kAreaNames[a]) == 0) return a;
    return -1;
}

// The areas of the running program, found among the section headers of its
// executable; false when it has neither.
bool find_areas(Area areas[2]) {
    areas[0] = areas[1] = Area{};
    Image image;
    dl_iterate_phdr(first_object, &image);
    int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ElfW(Ehdr) eh;
    bool seen[2] = {false, false};
    if (read_at(fd, &eh, sizeof eh, 0) && std::memcmp(eh.e_ident, ELFMAG, SELFMAG) == 0 &&
        eh.e_shentsize == sizeof(ElfW(Shdr)) && eh.e_shoff != 0) {
        ElfW(Shdr) first;
        uint64_t count = eh.e_shnum;
        uint64_t names_index = eh.e_shstrndx;
        bool ok = read_at(fd, &first, sizeof first, eh.e_shoff);
        if (ok && count == 0) count = first.sh_size;
        if (ok && names_index == SHN_XINDEX) names_index = first.sh_link;
        ElfW(Shdr) names;
        ok = ok && names_index < count &&
             read_at(fd, &names, sizeof names, eh.e_shoff + names_index * sizeof names);
        // The headers and the names are read a block at a time: a program
        // has some thirty sections, and every read is a system call at start.
        ElfW(Shdr) block[64];
        char name_table[4096];
        const bool names_read =
            ok && names.sh_size <= sizeof name_table &&
            read_at(fd, name_table, static_cast<size_t>(names.sh_size), names.sh_offset);
        uint64_t block_first = 0, block_count = 0;
        for (uint64_t i = 1; ok && i < count && !(seen[0] && seen[1]); ++i) {
            if (i >= block_first + block_count) {
                block_first = i;
                block_count = std::min<uint64_t>(count - i, std::size(block));
                if (!read_at(fd, block, static_cast<size_t>(block_count) * sizeof block[0],
                             eh.e_shoff + i * sizeof block[0]))
                    break;
            }
            const ElfW(Shdr)& sh = block[i - block_first];
            if (sh.sh_name >= names.sh_size) continue;
            char name[9] = {};
            uint64_t n = names.sh_size - sh.sh_name < 9 ? names.sh_size - sh.sh_name : 9;
            if (names_read)
                std::memcpy(name, name_table + sh.sh_name, static_cast<size_t>(n));
            else if (!read_at(fd, name, n, names.sh_offset + sh.sh_name))
                continue;
            int a = area_of(name);
            if (a < 0 || seen[a]) continue;
            seen[a] = true;
            // Only an area the program can write holds saved data.
            ElfW(Addr) start = image.base + sh.sh_addr;
            if ((sh.sh_flags & (SHF_ALLOC | SHF_WRITE)) != (SHF_ALLOC | SHF_WRITE) ||
                sh.sh_size > 0xFFFFFFFFu || !writable(image, start, sh.sh_size))
                continue;
            areas[a].address = reinterpret_cast<unsigned char*>(start);
            areas[a].size = static_cast<uint32_t>(sh.sh_size);
        }
    }
    ::close(fd);
    for (int a = 0; a < 2; ++a)
        if (areas[a].address)
            areas[a].crc = static_cast<uint32_t>(
                crc32(0L, areas[a].address, static_cast<uInt>(areas[a].size)));
    return areas[0].address || areas[1].address;
}

void put32(unsigned char* out, uint32_t v) {
    for (int b = 0; b < 4; ++b) out[b] = static_cast<unsigned char>(v >> 8 * b);
}

uint32_t get32(const unsigned char* in) {
    return uint32_t{in[0]} | uint32_t{in[1]} << 8 | uint32_t{in[2]} << 16 | uint32_t{in[3]} << 24;
}

bool read_all(int fd, unsigned char* out, size_t size) {
    while (size > 0) {
        ssize_t n = ::read(fd, out, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        out += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool load(int fd, const Area areas[2]) {
    unsigned char header[kHeaderBytes];
    if (!read_all(fd, header, sizeof header) || header[0] != 2) return false;
    for (int a = 0; a < 2; ++a)
        if (get32(header + 1 + 12 * a + 4) != areas[a].size) return false;
    for (int a = 0; a < 2; ++a)
        if (areas[a].address && !read_all(fd, areas[a].address, areas[a].size)) return false;
    for (int a = 0; a < 2; ++a) {
        uint32_t crc = areas[a].address
                           ? static_cast<uint32_t>(
                                 crc32(0L, areas[a].address, static_cast<uInt>(areas[a].size)))
                           : 0;
        if (crc != get32(header + 1 + 12 * a + 8)) return false;
    }
    return true;
}

// The areas found when the library started; the save writes these.
Area g_areas[2];
// Set when a file is there that could not be read: it is then never replaced.
bool g_keep_file = false;

// One line on standard error, "mirtel: Terminal.sgd WHAT (REASON)", written
// without stdio (the save may run in a signal handler).
void report(const char* what, int error) {
    char line[256];
    size_t n = 0;
    const char* parts[] = {"mirtel: ", kFileName, " ", what, " (", file_replace::reason(error),
                           ")\n"};
    for (const char* part : parts) {
        size_t len = std::strlen(part);
        if (n + len >= sizeof line) len = sizeof line - 1 - n;
        std::memcpy(line + n, part, len);
        n += len;
    }
    ssize_t written = ::write(2, line, n);
    (void)written;
}

}  // namespace

void saved_data_load() {
    if (!find_areas(g_areas)) return;
    // Only a regular file is read (a named pipe or a device is never opened:
    // it could wait for good); one that is there but cannot be read is kept as
    // it is rather than replaced by empty areas at the end.
    int error = 0;
    int fd = file_replace::open_for_reading(kFileName, &error);
    if (fd < 0 && error != ENOENT) {
        g_keep_file = true;
        report("cannot be read: kept as it is, the areas start empty and are not saved", error);
    }
    bool loaded = fd >= 0 && load(fd, g_areas);
    if (fd >= 0) ::close(fd);
    if (loaded) return;
    for (const Area& a : g_areas)
        if (a.address) std::memset(a.address, 0, a.size);
}

// Replaced as every file is (file_replace.h): written beside the old file,
// flushed, then renamed over it, so the previous contents stay whole until
// the new ones are on disk; a file that may not be written is kept.
//
// It may run in a signal handler (the process ending on a signal), so it uses
// only the areas found at load, static storage and async-signal-safe calls.
void saved_data_save() {
    Area areas[2] = {g_areas[0], g_areas[1]};
    if ((!areas[0].address && !areas[1].address) || g_keep_file) return;
    for (Area& a : areas)
        if (a.address)
            a.crc = static_cast<uint32_t>(crc32(0L, a.address, static_cast<uInt>(a.size)));
    unsigned char header[kHeaderBytes];
    header[0] = 2;
    for (int a = 0; a < 2; ++a) {
        put32(header + 1 + 12 * a,
              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(areas[a].address)));
        put32(header + 1 + 12 * a + 4, areas[a].size);
        put32(header + 1 + 12 * a + 8, areas[a].crc);
    }
    static file_replace::Replacement file;
    bool ok =
        file_replace::begin(file, kFileName) && file_replace::write(file, header, sizeof header);
    for (const Area& a : areas)
        if (ok && a.address) ok = file_replace::write(file, a.address, a.size);
    if (ok && file_replace::commit(file)) return;
    file_replace::abandon(file);
    report("not saved: the previous file stays", file.error);
}

}  // namespace mirtel
