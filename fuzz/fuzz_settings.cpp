// Arbitrary bytes as "CSET", loaded by the program's loader and saved again.
// After one load and save the file is in the program's own form: loading it
// and saving once more must give the same bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Common/SvRAM.h"
#include "catalogue.h"
#include "host_tables.h"
#include "os.h"
#include "settings.h"

namespace {

std::string bytes_of(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A working folder of its own, in memory where there is one (every save
    // flushes its file): the loader and the save use the current folder. The
    // corpus and artifact paths given to the fuzzer must be absolute.
    char shm[] = "/dev/shm/korvant-fuzz-XXXXXX";
    char tmp[] = "/tmp/korvant-fuzz-XXXXXX";
    char* folder = mkdtemp(shm);
    if (!folder) folder = mkdtemp(tmp);
    if (!folder || chdir(folder) != 0) std::abort();
    static std::string made = folder;
    std::atexit([] { std::filesystem::remove_all(made); });
    os::bind();
    app::msg_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        std::ofstream out("CSET", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    app::session_calls_made = static_cast<uint8_t>(size % 7);
    app::settings_load();
    app::settings_save();
    const std::string first = bytes_of("CSET");
    app::settings_load();
    app::settings_save();
    if (bytes_of("CSET") != first) __builtin_trap();
    app::connections_clear();
    return 0;
}
