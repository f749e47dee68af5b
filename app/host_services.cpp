#include "host_services.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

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
        // The library lives beside the program.
        char exe[4096];
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        std::string path = kLibrary;
        if (n > 0) {
            std::string dir(exe, static_cast<size_t>(n));
            path = dir.substr(0, dir.rfind('/') + 1) + kLibrary;
        }
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) std::fprintf(stderr, "korvant: cannot load %s: %s\n", kLibrary, dlerror());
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
        // Nothing has started yet but the window: end here, without static
        // destructors under the window's own threads.
        std::fprintf(stderr, "korvant: the host services are not available; stopping\n");
        std::fflush(nullptr);
        _exit(3);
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
