#include "startup.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "host_services.h"
#include "main_loop.h"
#include "os.h"
#include "profile.h"

namespace app {
namespace {

// The terminal thread runs the whole application (menus, editors, the
// settings file); below this it could overflow, so a smaller setting is raised.
constexpr unsigned long kStackFloor = 1024 * 1024;

int g_base_nice = 0;

int nice_of(PriorityClass c) {
    switch (c) {
        case PriorityClass::Idle:
            return 19;
        case PriorityClass::High:
            return -10;
        case PriorityClass::Realtime:
            return -20;
        default:
            return 0;
    }
}

// Per-thread nice values; a refused change is ignored.
void set_thread_nice(int value) {
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), std::clamp(value, -20, 19));
}

void* terminal_thread(void*) {
    set_thread_nice(g_base_nice + 2);
    if (os::FirstInit() == 0) main_loop();
    return nullptr;
}

}  // namespace

PriorityClass match_priority_class(const std::string& text) {
    std::string t = text.substr(0, text.find(' '));
    t = t.substr(0, t.find(';'));
    for (char& ch : t) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (t == "IDLE") return PriorityClass::Idle;
    if (t == "HIGH") return PriorityClass::High;
    if (t == "REALTIME") return PriorityClass::Realtime;
    return PriorityClass::Normal;
}

StartupSettings read_startup_settings(const char* path) {
    StartupSettings s;
    int stack = profile_int("Application", "TerminalStackSize", 64, path);
    s.stack_size = stack == 0 ? 64u : static_cast<unsigned>(stack);
    std::string priority = profile_string("Application", "PriorityClass", "Normal", 31, path);
    if (!priority.empty()) s.priority = match_priority_class(priority);
    return s;
}

unsigned long terminal_stack_bytes(unsigned setting) {
    return std::max<unsigned long>(setting, kStackFloor);
}

int run_program(const StartupSettings& settings) {
    CreateTerminalWindow();
    host_start();
    // The priority class sets the process's base; the window thread runs two
    // steps above it and the terminal thread two below. Nice values belong to
    // threads here, so this thread gets its own at once.
    g_base_nice = nice_of(settings.priority);
    set_thread_nice(g_base_nice - 2);

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, terminal_stack_bytes(settings.stack_size));
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    int failed = pthread_create(&thread, &attr, terminal_thread, nullptr);
    pthread_attr_destroy(&attr);
    if (failed) return -1;

    MirtelRunMessageLoop();
    os::_SwitchOff();
    __builtin_unreachable();
}

}  // namespace app
