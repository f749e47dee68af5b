#include "startup.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/single_threaded.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host_services.h"
#include "main_loop.h"
#include "os.h"
#include "profile.h"

namespace app {
namespace {

// The terminal thread runs the whole application (menus, editors, the
// settings file); below this it could overflow, so a smaller setting is raised.
constexpr unsigned long kStackFloor = 1024 * 1024;
// A reservation above this is a mistake in the file, not a need.
constexpr unsigned long kStackCeiling = 256ul * 1024 * 1024;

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

// The priority class reaches the whole process, as a process's class does:
// every other thread it has, those the window's front-end started already
// (the calling thread gets a value of its own next). The thread list is read
// with a buffer on the stack: a directory stream would allocate and look the
// folder up once more first.
void set_other_threads_nice(int value) {
    // A process that has never started a thread has only this one.
    if (__libc_single_threaded) return;
    const int tasks = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tasks < 0) return;
    const long self = syscall(SYS_gettid);
    alignas(dirent64) char buffer[2048];
    for (ssize_t n; (n = getdents64(tasks, buffer, sizeof buffer)) > 0;)
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const dirent64*>(buffer + at);
            at += e->d_reclen;
            if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
            const long tid = std::atol(e->d_name);
            if (tid != self)
                setpriority(PRIO_PROCESS, static_cast<id_t>(tid), std::clamp(value, -20, 19));
        }
    close(tasks);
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
    // 0 becomes 64; a negative size is no size either.
    s.stack_size = stack <= 0 ? 64u : static_cast<unsigned>(stack);
    std::string priority = profile_string("Application", "PriorityClass", "Normal", 31, path);
    if (!priority.empty()) s.priority = match_priority_class(priority);
    return s;
}

unsigned long terminal_stack_bytes(unsigned setting) {
    return std::clamp<unsigned long>(setting, kStackFloor, kStackCeiling);
}

int run_program(const StartupSettings& settings) {
    // Without a window the program would wait for ever for keys nobody can
    // press; the front-end has said why on standard error.
    if (!CreateTerminalWindow()) {
        std::fprintf(stderr, "korvant: the terminal window cannot be made\n");
        MirtelEndProcess(2);
    }
    host_start();
    // Headless, keys come only from a key script: without one the program
    // would wait unseen for keys that nothing can press.
    const char* frontend = std::getenv("MIRTEL_FRONTEND");
    const char* script = std::getenv("MIRTEL_SCRIPT");
    if (frontend && std::strcmp(frontend, "headless") == 0 && !(script && *script)) {
        std::fprintf(stderr,
                     "korvant: headless without a key script (MIRTEL_SCRIPT): no key can reach "
                     "the terminal\n");
        MirtelEndProcess(2);
    }
    // The priority class sets the process's base; the window thread runs two
    // steps above it and the terminal thread two below. Nice values belong to
    // threads here, so this thread gets its own at once.
    g_base_nice = nice_of(settings.priority);
    set_other_threads_nice(g_base_nice);
    set_thread_nice(g_base_nice - 2);

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    unsigned long stack = terminal_stack_bytes(settings.stack_size);
    pthread_attr_setstacksize(&attr, stack);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    int failed = pthread_create(&thread, &attr, terminal_thread, nullptr);
    pthread_attr_destroy(&attr);
    if (failed) {
        std::fprintf(stderr,
                     "korvant: the terminal thread cannot be started (stack of %lu bytes): %s\n",
                     stack, std::strerror(failed));
        MirtelEndProcess(255);
    }

    MirtelRunMessageLoop();
    os::_SwitchOff();
    __builtin_unreachable();
}

}  // namespace app
