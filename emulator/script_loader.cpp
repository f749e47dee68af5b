// The key-script driver and the session recorder live in a module of their
// own beside the library, so that the core knows nothing of scripts,
// pictures or text recognition.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "display.h"
#include "lifecycle.h"
#include "script.h"

namespace mirtel {
namespace {

// The module's entry of that name; a module that cannot be loaded ends the
// run with exit code 1.
void* driver_entry(const char* name) {
    Dl_info self{};
    std::string path;
    if (dladdr(reinterpret_cast<void*>(&script_start_if_asked), &self) && self.dli_fname) {
        path = self.dli_fname;
        path = path.substr(0, path.rfind('/') + 1);
    }
    path += "libmirtel_script.so";
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* entry = module ? dlsym(module, name) : nullptr;
    if (!entry) {
        std::fprintf(stderr, "script: cannot load the script driver: %s\n", dlerror());
        end_process(1);
    }
    return entry;
}

// The script to play once the loop runs; emptied when its thread starts.
std::mutex g_script_mutex;
std::string g_script_path;

}  // namespace

void script_start_if_asked() {
    // The recorder first, so that it hears a script's keys too.
    const char* record = std::getenv("MIRTEL_RECORD");
    if (record && *record) {
        using Start = int (*)(const char*);
        if (int error = reinterpret_cast<Start>(driver_entry("mirtel_record_start"))(record)) {
            std::fprintf(stderr, "mirtel: cannot record the session into %s (MIRTEL_RECORD): %s\n",
                         record, std::strerror(error));
            end_process(2);
        }
    }
    const char* script = std::getenv("MIRTEL_SCRIPT");
    if (!script || !*script || pw::frontend_name() != "headless") return;
    std::lock_guard lock(g_script_mutex);
    g_script_path = script;
}

void script_loop_started() {
    std::string path;
    {
        std::lock_guard lock(g_script_mutex);
        path.swap(g_script_path);
    }
    if (path.empty()) return;
    // Started only now, once the host has started its own threads: loading
    // the driver holds a lock that starting a thread needs.
    std::thread([path = std::move(path)] {
        using Entry = void (*)(const char*);
        reinterpret_cast<Entry>(driver_entry("mirtel_script_run"))(path.c_str());
    }).detach();
}

}  // namespace mirtel
