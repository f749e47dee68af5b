#include "host_services.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "mirtel.h"
#include "pellisto.h"

namespace app {
namespace {

constexpr const char* kLibrary = "libpellisto.so";

using Lookup = void* (*)(unsigned);
using StartFn = void (*)();
using DateTimeFn = void (*)(unsigned char*);

std::mutex g_mutex;
StartFn g_start = nullptr;
DateTimeFn g_date_time = nullptr;

// Loads the library once and looks the entry up by ordinal; null with a
// message on standard error when that fails.
void* entry(unsigned ordinal) {
    static void* handle = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        // The library lives beside the program (the build tree), or in the
        // program's private library folder (an installed copy).
        char exe[4096];
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        std::string dir;
        if (n > 0) {
            dir.assign(exe, static_cast<size_t>(n));
            dir.erase(dir.rfind('/') + 1);
        }
        std::string error;
        for (const std::string& folder : {dir, dir + KORVANT_PRIVATE_LIBS "/"}) {
            if (folder.empty() || handle) continue;
            const std::string path = folder + kLibrary;
            handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            // A folder without the library is passed over; one whose copy
            // cannot be loaded says why.
            const char* why = handle ? nullptr : dlerror();
            if (why && access(path.c_str(), F_OK) == 0) error = why;
        }
        if (!handle)
            std::fprintf(
                stderr, "korvant: cannot load %s: %s\n", kLibrary,
                error.empty() ? "not beside the program nor in its library folder" : error.c_str());
    }
    if (!handle) return nullptr;
    auto lookup = reinterpret_cast<Lookup>(dlsym(handle, "PellistoProcByOrdinal"));
    void* address = lookup ? lookup(ordinal) : nullptr;
    if (!address)
        std::fprintf(stderr, "korvant: %s has no entry with ordinal %u\n", kLibrary, ordinal);
    return address;
}

}  // namespace

void host_start() {
    std::unique_lock lock(g_mutex);
    if (!g_start) g_start = reinterpret_cast<StartFn>(entry(PELLISTO_START));
    if (!g_start) {
        // Nothing has started yet but the window: end here, giving back what
        // the window took (a terminal's mode).
        std::fprintf(stderr, "korvant: the host services are not available; stopping\n");
        MirtelEndProcess(3);
    }
    StartFn start = g_start;
    lock.unlock();
    start();
}

bool host_date_time(unsigned char record[6]) {
    std::unique_lock lock(g_mutex);
    if (!g_date_time) g_date_time = reinterpret_cast<DateTimeFn>(entry(PELLISTO_DATE_TIME));
    DateTimeFn date_time = g_date_time;
    lock.unlock();
    if (!date_time) return false;
    date_time(record);
    return true;
}

}  // namespace app
