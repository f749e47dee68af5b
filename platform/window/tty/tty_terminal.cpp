#include "tty_terminal.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

namespace pw::tty {
namespace {

// CAN first: it cuts short an escape sequence a signal may have interrupted.
// The keypad in application mode while the picture shows: with Num Lock on
// its digits come as ESC O p ... y, told apart from the main block's digits
// (no terminal key, as on the PC); with Num Lock off its arrows are arrows.
constexpr char kLeave[] = "\x18\x1b[0m\x1b>\x1b[?7h\x1b[?25h\x1b[?1049l";
constexpr char kEnter[] = "\x1b[?1049h\x1b=\x1b[?25l\x1b[?7l\x1b[0m\x1b[2J";

enum State { Off, Raw, Stopped };

std::atomic<int> g_state{Off};
int g_in = -1, g_out = -1;
termios g_saved{}, g_raw{};
int g_pipe[2] = {-1, -1};
std::atomic<bool> g_resize{false}, g_resumed{false};

constexpr int kOtherSignals[] = {SIGWINCH, SIGTSTP, SIGCONT};
// Held while the state and the terminal's mode change together, so that a
// stop and a continue handled on two threads at once cannot leave the state
// raw with the terminal cooked. The signals that change them are blocked on
// the holding thread, so none of them can wait for it there.
std::atomic_flag g_switching = ATOMIC_FLAG_INIT;
constexpr int kSwitchSignals[] = {SIGTSTP, SIGCONT, SIGWINCH, SIGINT, SIGTERM, SIGHUP};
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

class Switching {
  public:
    Switching() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : kSwitchSignals) sigaddset(&set, sig);
        pthread_sigmask(SIG_BLOCK, &set, &old_);
        while (g_switching.test_and_set(std::memory_order_acquire)) {
            timespec pause{0, 100'000};
            nanosleep(&pause, nullptr);
        }
    }
    ~Switching() {
        g_switching.clear(std::memory_order_release);
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }

  private:
    sigset_t old_;
};

// Standard error and standard output, where they are the terminal, are held
// in a file while the picture owns the screen (messages would vanish with the
// alternate screen, and lines printed by the host program or a program it
// started, a port emulator say, would tear the picture) and written out once
// the terminal is given back. The picture goes to a descriptor of its own on
// the terminal, kept open to the end, so that a late paint never reaches
// another file.
int g_held = -1;         // the file holding them
int g_real_error = -1;   // the terminal's standard error, while held
int g_real_output = -1;  // the terminal's standard output: the picture's descriptor

int hold(int fd, int held) {
    int real = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (real >= 0 && dup2(held, fd) < 0) {
        ::close(real);
        real = -1;
    }
    return real;
}

void hold_output() {
    bool error = isatty(2), output = g_out == 1 && isatty(1);
    if (!error && !output) return;
    int held = memfd_create("output", MFD_CLOEXEC);
    if (held < 0) return;
    if (error) g_real_error = hold(2, held);
    if (output) {
        if (g_real_output < 0) g_real_output = fcntl(1, F_DUPFD_CLOEXEC, 3);
        if (g_real_output >= 0 && dup2(held, 1) >= 0) g_out = g_real_output;
    }
    if (g_real_error < 0 && g_out == 1) {
        ::close(held);
        return;
    }
    g_held = held;
}

void release_output() {
    if (g_held < 0) return;
    if (g_out != 1) dup2(g_real_output, 1);
    if (g_real_error >= 0) {
        dup2(g_real_error, 2);
        ::close(g_real_error);
        g_real_error = -1;
    }
    char buf[512];
    ssize_t n;
    lseek(g_held, 0, SEEK_SET);
    while ((n = ::read(g_held, buf, sizeof buf)) > 0) put(2, buf, static_cast<size_t>(n));
    ::close(g_held);
    g_held = -1;
}

// From raw mode (or stopped) to off, once.
void give_back() {
    Switching switching;
    int s = g_state.exchange(Off);
    if (s == Raw) restore_terminal();
    if (s != Off) release_output();
}

void previous_action(int sig) {
    sigaction(sig, &g_old[sig], nullptr);
}

void on_other_signal(int sig) {
    int saved = errno;
    if (sig == SIGWINCH) {
        g_resize.store(true);
        poke();
    } else if (sig == SIGTSTP) {
        {
            Switching switching;
            int expected = Raw;
            if (g_state.compare_exchange_strong(expected, Stopped)) restore_terminal();
        }
        // SIGSTOP, as a stop signal to an orphaned process group is dropped.
        raise(SIGSTOP);
    } else if (sig == SIGCONT) {
        Switching switching;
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
    for (int sig : kSwitchSignals) sigaddset(&sa.sa_mask, sig);
    sa.sa_flags = SA_RESTART;
    sa.sa_handler = on_other_signal;
    for (int sig : kOtherSignals) install(sig, sa);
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
    {
        Switching switching;
        g_state.store(Raw);
        raw_terminal();
        hold_output();
    }
    install_handlers();
    return true;
}

void leave() {
    give_back();
    remove_handlers();
}

bool active() {
    return g_state.load() != Off;
}

int output_fd() {
    return g_out;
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

bool take_resize() {
    return g_resize.exchange(false);
}
bool take_resumed() {
    return g_resumed.exchange(false);
}

bool write_picture(const char* bytes, unsigned long count) {
    // Under the switching lock: leave() waits for a write under way. While
    // stopped the terminal is the user's too; the picture is drawn anew when
    // the program continues.
    Switching switching;
    if (g_state.load() != Raw) return true;
    return write_all(g_out, bytes, count);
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
