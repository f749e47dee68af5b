#include "tty_terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace pw::tty {
namespace {

// CAN first: it cuts short an escape sequence a signal may have interrupted.
constexpr char kLeave[] = "\x18\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
constexpr char kEnter[] = "\x1b[?1049h\x1b[?25l\x1b[?7l\x1b[0m\x1b[2J";

enum State { Off, Raw, Stopped };

std::atomic<int> g_state{Off};
int g_in = -1, g_out = -1;
termios g_saved{}, g_raw{};
int g_pipe[2] = {-1, -1};
std::atomic<int> g_close_signals{0};
std::atomic<bool> g_resize{false}, g_resumed{false};

constexpr int kCloseSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,
                                 SIGABRT, SIGQUIT, SIGTRAP, SIGSYS};
constexpr int kOtherSignals[] = {SIGWINCH, SIGTSTP, SIGCONT};
struct sigaction g_old[NSIG];
bool g_installed[NSIG];

// Async-signal-safe from here to the handlers' end.
void put(int fd, const char* s, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, s, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        s += w;
        n -= static_cast<size_t>(w);
    }
}

void restore_terminal() {
    put(g_out, kLeave, sizeof kLeave - 1);
    tcsetattr(g_in, TCSANOW, &g_saved);
}

void raw_terminal() {
    tcsetattr(g_in, TCSANOW, &g_raw);
    put(g_out, kEnter, sizeof kEnter - 1);
}

// From raw mode (or stopped) to off, once.
void give_back() {
    int s = g_state.exchange(Off);
    if (s == Raw) restore_terminal();
}

void previous_action(int sig) {
    sigaction(sig, &g_old[sig], nullptr);
}

void on_close_signal(int sig) {
    int saved = errno;
    if (g_close_signals.fetch_add(1) == 0 && g_state.load() != Off) {
        poke();
    } else {
        give_back();
        previous_action(sig);
        raise(sig);
    }
    errno = saved;
}

void on_crash_signal(int sig, siginfo_t* info, void*) {
    give_back();
    previous_action(sig);
    // A fault raised by an instruction happens again on return and reaches
    // the previous handler with its own details; a sent signal is resent.
    bool fault = info && info->si_code > 0 && sig != SIGABRT && sig != SIGQUIT;
    if (!fault) raise(sig);
}

void on_other_signal(int sig) {
    int saved = errno;
    if (sig == SIGWINCH) {
        g_resize.store(true);
        poke();
    } else if (sig == SIGTSTP) {
        int expected = Raw;
        if (g_state.compare_exchange_strong(expected, Stopped)) restore_terminal();
        // SIGSTOP, as a stop signal to an orphaned process group is dropped.
        raise(SIGSTOP);
    } else if (sig == SIGCONT) {
        int expected = Stopped;
        if (g_state.compare_exchange_strong(expected, Raw)) {
            raw_terminal();
            g_resumed.store(true);
            poke();
        }
    }
    errno = saved;
}

void install(int sig, struct sigaction& sa) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0) return;
    // A signal the program was started to ignore (nohup) stays ignored.
    if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) return;
    g_old[sig] = old;
    if (sigaction(sig, &sa, nullptr) == 0) g_installed[sig] = true;
}

void install_handlers() {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sa.sa_handler = on_close_signal;
    for (int sig : kCloseSignals) install(sig, sa);
    sa.sa_handler = on_other_signal;
    for (int sig : kOtherSignals) install(sig, sa);
    struct sigaction crash {};
    sigemptyset(&crash.sa_mask);
    crash.sa_flags = SA_SIGINFO;
    crash.sa_sigaction = on_crash_signal;
    for (int sig : kCrashSignals) install(sig, crash);
}

void remove_handlers() {
    for (int sig = 1; sig < NSIG; ++sig)
        if (g_installed[sig]) {
            g_installed[sig] = false;
            previous_action(sig);
        }
}

}  // namespace

bool enter(int in_fd, int out_fd) {
    if (g_state.load() != Off) return true;
    termios saved{};
    if (tcgetattr(in_fd, &saved) != 0) return false;
    if (!open_wake_pipe()) return false;
    g_in = in_fd;
    g_out = out_fd;
    g_saved = saved;
    g_raw = saved;
    g_raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    g_raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // Reads return at once with what is there; waiting is done by poll(2).
    g_raw.c_cc[VMIN] = 0;
    g_raw.c_cc[VTIME] = 0;
    g_close_signals.store(0);
    g_state.store(Raw);
    install_handlers();
    raw_terminal();
    return true;
}

void leave() {
    give_back();
    remove_handlers();
}

bool active() {
    return g_state.load() != Off;
}

bool open_wake_pipe() {
    return g_pipe[0] >= 0 || pipe2(g_pipe, O_NONBLOCK | O_CLOEXEC) == 0;
}

void poke() {
    if (g_pipe[1] < 0) return;
    char b = 1;
    int saved = errno;
    ssize_t r = ::write(g_pipe[1], &b, 1);  // a full pipe wakes already
    (void)r;
    errno = saved;
}

int wake_fd() {
    return g_pipe[0];
}

void drain_wake() {
    char buf[64];
    while (g_pipe[0] >= 0 && ::read(g_pipe[0], buf, sizeof buf) > 0) {
    }
}

bool take_close_request() {
    static int seen = 0;
    int n = g_close_signals.load();
    if (n == 0 || seen) return false;
    seen = 1;
    return true;
}

bool take_resize() {
    return g_resize.exchange(false);
}
bool take_resumed() {
    return g_resumed.exchange(false);
}

bool write_all(int fd, const char* bytes, unsigned long count) {
    while (count > 0) {
        ssize_t w = ::write(fd, bytes, count);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        bytes += w;
        count -= static_cast<unsigned long>(w);
    }
    return true;
}

}  // namespace pw::tty
