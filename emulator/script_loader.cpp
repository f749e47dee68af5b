// The key-script driver and the session recorder live in a module of their
// own beside the library, so that the core knows nothing of scripts,
// pictures or text recognition.
#include <dlfcn.h>

#include <condition_variable>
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

std::mutex g_loop_mutex;
std::condition_variable g_loop_changed;
bool g_loop_started = false;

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
    // The thread is started now, with the program's first threads (a host
    // that sets their priorities finds it among them), but loads the driver
    // only once the message loop runs: loading holds a lock that starting a
    // thread needs, and the host starts its terminal thread meanwhile.
    std::thread([path = std::string(script)] {
        {
            std::unique_lock lock(g_loop_mutex);
            g_loop_changed.wait(lock, [] { return g_loop_started; });
        }
        using Entry = void (*)(const char*);
        reinterpret_cast<Entry>(driver_entry("mirtel_script_run"))(path.c_str());
    }).detach();
}

void script_loop_started() {
    {
        std::lock_guard lock(g_loop_mutex);
        g_loop_started = true;
    }
    g_loop_changed.notify_all();
}

}  // namespace mirtel
