// Library start (when the library is loaded) and stop (when the process
// ends), and the one exit path.
#include "lifecycle.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "keyboard.h"
#include "saved_data.h"
#include "timers.h"
#include "window.h"

namespace mirtel {
namespace {

// The process that loaded the library. A forked child (the process SDL
// shows a message box in) ends without the stop steps: they are the
// parent's.
pid_t g_pid = 0;
// The thread running end_process (its kernel id), 0 before.
std::atomic<long> g_ender{0};
std::atomic<bool> g_stopped{false};
std::atomic<int (*)(int)> g_end_hook{nullptr};

constexpr int kCloseSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,
                                 SIGABRT, SIGQUIT, SIGTRAP, SIGSYS};
struct sigaction g_previous[NSIG];

long thread_id() {
    return syscall(SYS_gettid);
}

void end_from_window_system(int exit_code) {
    end_process(exit_code);
}

// A standard descriptor the program was started without stays closed in
// effect (reading or writing it fails), yet no file the program opens lands
// on it: a key script on "standard input" would otherwise read that file.
void hold_closed_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int held = open("/dev/null", O_PATH | O_CLOEXEC);
        if (held >= 0 && held != fd) {
            dup3(held, fd, O_CLOEXEC);
            close(held);
        }
    }
}

__attribute__((constructor)) void library_start() {
    saved_data_load();
    g_pid = getpid();
    hold_closed_standard_descriptors();
    keyboard_load();
    timers_load();
    pw::set_end_handler(end_from_window_system);
}

__attribute__((destructor)) void library_unload() {
    library_stop();
}

// In a sanitizer build, the leak check that _exit would otherwise skip: a
// leak ends the process as the sanitizer reports it. Never inside a signal
// handler, since the check takes the allocator's locks, which the
// interrupted code may hold.
void check_leaks() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
}

// Ends the process with that code once the stop steps have run; the caller
// is not the thread running them. An ordinary ending flushes the standard
// streams and checks for leaks; one from a signal handler does neither.
[[noreturn]] void end_after_steps(int exit_code, bool ordinary) {
    long self = thread_id();
    long expected = 0;
    if (g_ender.compare_exchange_strong(expected, self)) {
        if (auto hook = g_end_hook.load()) exit_code = hook(exit_code);
        if (ordinary) std::fflush(nullptr);
        library_stop();
        if (ordinary) check_leaks();
        _exit(exit_code);
    }
    // A signal that interrupted the ending on this thread: end at once.
    if (expected == self) _exit(exit_code);
    // Another thread is ending the process; should it hang (a full pipe
    // under its flush), end after a while.
    for (int i = 0; i < 200; ++i) {
        timespec pause{0, 10'000'000};
        nanosleep(&pause, nullptr);
    }
    _exit(exit_code);
}

void on_close_signal(int) {
    if (getpid() != g_pid) _exit(0);
    end_after_steps(0, false);
}

void on_crash_signal(int sig, siginfo_t* info, void*) {
    int saved = errno;
    long expected = 0;
    if (getpid() == g_pid && g_ender.compare_exchange_strong(expected, thread_id())) library_stop();
    sigaction(sig, &g_previous[sig], nullptr);
    // A fault raised by an instruction happens again on return and reaches
    // the previous action with its own details; a sent signal is resent.
    bool fault = info && info->si_code > 0 && sig != SIGABRT && sig != SIGQUIT;
    if (!fault) raise(sig);
    errno = saved;
}

void install(int sig, const struct sigaction& action) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0) return;
    if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) return;
    g_previous[sig] = old;
    sigaction(sig, &action, nullptr);
}

}  // namespace

void library_stop() {
    if (getpid() != g_pid || g_stopped.exchange(true)) return;
    // The stop steps, in this order.
    saved_data_save();  // the saved data area into Terminal.sgd
    pw::give_back();    // the front-end: the terminal's mode and screen as they were
}

void end_process(int exit_code) {
    if (getpid() != g_pid) _exit(exit_code);
    end_after_steps(exit_code, true);
}

void set_end_hook(int (*hook)(int exit_code)) {
    g_end_hook = hook;
}

void install_signal_handlers() {
    static std::atomic<bool> installed{false};
    if (installed.exchange(true)) return;
    struct sigaction close {};
    sigemptyset(&close.sa_mask);
    for (int sig : kCloseSignals) sigaddset(&close.sa_mask, sig);
    close.sa_handler = on_close_signal;
    for (int sig : kCloseSignals) install(sig, close);
    struct sigaction crash {};
    sigemptyset(&crash.sa_mask);
    crash.sa_flags = SA_SIGINFO;
    crash.sa_sigaction = on_crash_signal;
    for (int sig : kCrashSignals) install(sig, crash);
}

}  // namespace mirtel
