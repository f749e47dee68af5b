// The RAM image and the fatal-error stop.
#include "SvRAM.h"

#include <unistd.h>

#include <bit>
#include <cstdio>
#include <cstring>

#include "file_replace.h"
#include "os.h"
#include "ranvik.h"

static_assert(std::endian::native == std::endian::little, "the image is little-endian");

namespace app {

RamImage ram_image;
FlagSet flag_set;

namespace {

// The module's path relative to the application folder, as the reports
// print it (cut to its last 24 characters).
constexpr char kModulePath[] = "../Common/SvRAM.cpp";
constexpr char kFrame[] = "========================";

void file_error_report(const char* what, const char* display_word, int code) {
    const char* path = kModulePath;
    size_t length = std::strlen(path);
    if (length > 24) path += length - 24;
    char code_line[32];
    std::snprintf(code_line, sizeof code_line, "Code=%i", code);
    os::PrtStrCR(kFrame);
    os::PrtStrCR(what);
    os::PrtStrCR(path);
    os::PrtStrCR(code_line);
    os::PrtStrCR(kFrame);
    os::PrtStrCR("");
    os::PrtStrCR("");
    os::display_uni(display_word, "error");
    os::_Wait(300);
}

}  // namespace

uint32_t flags_pack(const FlagSet& set) {
    uint32_t word = 0;
    for (int i = 0; i < 32; ++i)
        if (set.flags[i]) word |= 1u << i;
    return word;
}

void flags_unpack(uint32_t word, FlagSet& set) {
    for (int i = 0; i < 32; ++i) set.flags[i] = (word >> i) & 1u;
}

int ram_image_save() {
    // "TRAM" was the temporary name once; one left behind goes.
    QLV_Delete("TRAM");
    uint32_t word = flags_pack(flag_set);
    if (word == 0) {
        std::memset(&flag_set, 0, sizeof flag_set);
        flags_unpack(kDefaultFlagsWord, flag_set);
        word = flags_pack(flag_set);
    }
    ram_image.flags_word = word;
    // The image goes to a temporary file of its own beside "RAM", flushed,
    // then renamed over it in one step: there is never a moment without a
    // complete "RAM". A "RAM" this program may not write is not replaced.
    static file_replace::Replacement file;
    if (!file_replace::begin(file, "RAM")) {
        file_error_report("Open error", "open", 192);
        return -1;
    }
    if (!file_replace::write(file, &ram_image, kRamImageSize)) {
        file_error_report("Write error", "write", 198);
        file_replace::abandon(file);
        return -1;
    }
    return file_replace::commit(file) ? 0 : -1;
}

void fatal_error(int32_t a, int32_t b, const char* file, const char* reason) {
    char codes[40];
    std::snprintf(codes, sizeof codes, "%08lX%08lX", static_cast<unsigned long>(uint32_t(a)),
                  static_cast<unsigned long>(uint32_t(b)));
    os::display_uni("FATAL ERROR", codes);
    char line[48];
    std::snprintf(line, sizeof line, "ERROR:%08lX/%08lX", static_cast<unsigned long>(uint32_t(a)),
                  static_cast<unsigned long>(uint32_t(b)));
    os::PrtStrCR("FATAL");
    os::PrtStrCR(line);
    std::fprintf(stderr, "korvant: fatal error %s: %s cannot be written (%s)\n", line + 6,
                 file ? file : "a file", reason && *reason ? reason : "unknown reason");
    std::fflush(stderr);
    os::_Wait(300);
    os::_OffEnable();
    // The library's one exit path, with the fatal error's own code.
    MirtelEndProcess(kExitFatalError);
}

void start_refused(const char* file, const char* reason) {
    std::fprintf(stderr, "korvant: %s is there but cannot be read (%s); nothing was written\n",
                 file, reason && *reason ? reason : "unknown reason");
    std::fflush(stderr);
    os::display_uni(file, "cannot be read");
    os::_Wait(300);
    MirtelEndProcess(kExitUnreadable);
}

}  // namespace app
