// Virtual ports: a port emulator program started for the port, talking to the
// library through message records over a socket pair.
//
// The program is started without a shell, its arguments split from the
// entry's name (at blanks; double quotes keep blanks inside), followed by the
// port number, "-hWnd=3" and "-hMutex=4": descriptor 3 is the program's end
// of the socket pair (the port window), descriptor 4 the write end of a pipe
// whose read end the library keeps. The program holds descriptor 4 for as
// long as it serves the port; the read end hanging up tells the library it
// has ended. It runs in a process group of its own with standard input from
// /dev/null, and it is started through a short-lived intermediate process, so
// it never becomes a child of the host program and never stays behind as a
// zombie.
#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "port_messages.h"
#include "serial_port.h"

extern char** environ;

namespace mirtel::serial {
namespace {

using namespace port_messages;
using Clock = std::chrono::steady_clock;

constexpr int kConnectWaitMs = 5000;
constexpr int kSendWaitMs = 1000;
constexpr int kEndWaitMs = 2000;
constexpr int kClearMs = 100;
constexpr int kWindowFd = 3;
constexpr int kMutexFd = 4;
constexpr int kMaxArgs = 40;

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

bool wait_for(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        int r = ::poll(&p, 1, ms);
        if (r >= 0) return r > 0;
        if (errno != EINTR) return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        ms = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
}

// True while the program still holds the write end of the liveness pipe.
bool program_alive(int mutex) {
    pollfd p{mutex, POLLIN, 0};
    int r;
    do {
        r = ::poll(&p, 1, 0);
    } while (r < 0 && errno == EINTR);
    return r == 0 || (r > 0 && !(p.revents & (POLLHUP | POLLERR | POLLNVAL)));
}

// The command line: the entry's name split into words, then the port
// number and the two descriptors.
struct CommandLine {
    char text[kNameBytes + 1 + 48];
    char* argv[kMaxArgs + 1];
    int argc = 0;
};

bool build_command_line(const char* name, int number, CommandLine& c) {
    char* out = c.text;
    const char* p = name;
    for (;;) {
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p) break;
        if (c.argc >= kMaxArgs - 3) return false;
        c.argv[c.argc++] = out;
        bool quoted = false;
        for (; *p && (quoted || (*p != ' ' && *p != '\t')); ++p)
            if (*p == '"')
                quoted = !quoted;
            else
                *out++ = *p;
        *out++ = 0;
    }
    if (c.argc == 0) return false;
    const char* tail[] = {nullptr, "-hWnd=3", "-hMutex=4"};
    char port[12];
    std::snprintf(port, sizeof port, "%d", number);
    tail[0] = port;
    for (const char* t : tail) {
        c.argv[c.argc++] = out;
        size_t n = std::strlen(t) + 1;
        std::memcpy(out, t, n);
        out += n;
    }
    c.argv[c.argc] = nullptr;
    return true;
}

bool executable(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode) && ::access(path, X_OK) == 0;
}

// The program's path: as given when it holds a slash, else found through PATH.
bool find_program(const char* name, char* out, size_t size) {
    if (std::strchr(name, '/')) {
        if (std::strlen(name) >= size) return false;
        std::strcpy(out, name);
        return executable(out);
    }
    const char* path = std::getenv("PATH");
    if (!path || !*path) path = "/usr/local/bin:/usr/bin:/bin";
    for (const char* dir = path;;) {
        const char* end = std::strchr(dir, ':');
        size_t len = end ? static_cast<size_t>(end - dir) : std::strlen(dir);
        int n =
            std::snprintf(out, size, "%.*s%s%s", static_cast<int>(len), dir, len ? "/" : "", name);
        if (n > 0 && static_cast<size_t>(n) < size && executable(out)) return true;
        if (!end) return false;
        dir = end + 1;
    }
}

void write_int(int fd, int value) {
    ssize_t r = ::write(fd, &value, sizeof value);
    (void)r;
}

// In the started process, between fork and exec: only calls that are safe there.
[[noreturn]] void exec_program(const char* path, char* const argv[], int window, int mutex,
                               int report) {
    ::setpgid(0, 0);
    write_int(report, static_cast<int>(::getpid()));
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction old;
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) {
            struct sigaction dfl {};
            dfl.sa_handler = SIG_DFL;
            ::sigaction(sig, &dfl, nullptr);
        }
    }
    // Out of the way of 0 ... 4 first, then into place.
    int w = ::fcntl(window, F_DUPFD_CLOEXEC, 5);
    int m = ::fcntl(mutex, F_DUPFD_CLOEXEC, 5);
    int r = ::fcntl(report, F_DUPFD_CLOEXEC, 5);
    if (w < 0 || m < 0 || r < 0) {
        write_int(report, errno);
        ::_exit(127);
    }
    int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0 && null != 0) ::dup2(null, 0);
    if (::dup2(w, kWindowFd) < 0 || ::dup2(m, kMutexFd) < 0) {
        write_int(r, errno);
        ::_exit(127);
    }
    // Nothing else of ours reaches the program.
    ::close_range(kMutexFd + 1, ~0u, CLOSE_RANGE_CLOEXEC);
    ::execve(path, argv, environ);
    write_int(r, errno);
    ::_exit(127);
}

// Starts the program; on success the entry holds the port window and the
// liveness descriptor and the program's process group.
bool start_program(Port& p, int number) {
    CommandLine command;
    char path[4096];
    if (!build_command_line(p.name, number, command) ||
        !find_program(command.argv[0], path, sizeof path))
        return false;

    int liveness[2], sockets[2], report[2];
    if (::pipe2(liveness, O_CLOEXEC) != 0) return false;
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0) {
        ::close(liveness[0]);
        ::close(liveness[1]);
        return false;
    }
    if (::pipe2(report, O_CLOEXEC) != 0) {
        for (int fd : {liveness[0], liveness[1], sockets[0], sockets[1]}) ::close(fd);
        return false;
    }
    // Bursts of outgoing bytes wait in the socket rather than being dropped.
    int buffer = 4 << 20;
    ::setsockopt(sockets[0], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);

    pid_t middle = ::fork();
    if (middle == 0) {
        pid_t program = ::fork();
        if (program == 0) exec_program(path, command.argv, sockets[1], liveness[1], report[1]);
        if (program < 0) write_int(report[1], 0), write_int(report[1], errno);
        ::_exit(0);
    }
    ::close(liveness[1]);
    ::close(sockets[1]);
    ::close(report[1]);
    if (middle > 0) {
        int status;
        while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // The report: the program's process id, then an error number if it
    // could not be started. End of file after the id: it runs.
    int words[2] = {0, 0};
    size_t got = 0;
    while (middle > 0 && got < sizeof words && wait_for(report[0], POLLIN, kConnectWaitMs)) {
        ssize_t n = ::read(report[0], reinterpret_cast<char*>(words) + got, sizeof words - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(report[0]);
    if (middle <= 0 || got != sizeof(int) || words[0] <= 0) {
        ::close(liveness[0]);
        ::close(sockets[0]);
        return false;
    }
    p.window = sockets[0];
    p.mutex = liveness[0];
    p.program = words[0];
    return true;
}

// The port window's procedure: the connect message names the program's
// thread, the target of outgoing bytes; a byte message's result is the byte.
intptr_t port_window_proc(Port& p, const Record& r) {
    switch (r.message) {
        case kConnect:
            p.emulator_thread = r.first;
            return 0;
        case kByte:
            return r.second & 0xFF;
        default:
            return 0;
    }
}

// Rounded up, so that a wait never ends before its deadline.
int ms_until(Clock::time_point deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return 0;
    return left.count() > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left.count());
}

enum class Next { kRecord, kNone, kClosed };

// The next record for the port window, waiting until `deadline` for one:
// kNone when none came in time, kClosed when the program has closed its end.
Next next_record(Port& p, Clock::time_point deadline, Record* out) {
    while (p.inbox_end - p.inbox_start < kRecordBytes) {
        p.inbox_start = p.inbox_end = 0;
        if (!wait_for(p.window, POLLIN, ms_until(deadline))) return Next::kNone;
        ssize_t n = ::recv(p.window, p.inbox, sizeof p.inbox, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return Next::kClosed;
        // A packet holds whole records; a cut-off tail is dropped.
        p.inbox_end = static_cast<unsigned>(n) - static_cast<unsigned>(n) % kRecordBytes;
        if (p.inbox_end == 0 && Clock::now() >= deadline) return Next::kNone;
    }
    *out = decode(p.inbox + p.inbox_start);
    p.inbox_start += kRecordBytes;
    return Next::kRecord;
}

void end_unconnected_program(Port& p) {
    if (p.mutex >= 0 && p.program > 0 && program_alive(p.mutex)) ::kill(-p.program, SIGTERM);
}

}  // namespace

void virtual_close(Port& p) {
    close_fd(p.window);
    close_fd(p.mutex);
    p.emulator_thread = 0;
    p.program = 0;
    p.inbox_start = p.inbox_end = 0;
}

void virtual_end(Port& p) {
    close_fd(p.window);  // end of file on the port window: the program ends
    if (p.mutex >= 0 && p.program > 1 && !wait_for(p.mutex, POLLIN, kEndWaitMs)) {
        ::kill(-p.program, SIGTERM);
        wait_for(p.mutex, POLLIN, kEndWaitMs);
    }
    virtual_close(p);
}

const char* virtual_open(Port& p, int number) {
    if (p.mutex >= 0) {
        // The program that serves the port goes on serving it.
        if (program_alive(p.mutex)) return nullptr;
        close_fd(p.mutex);
    }
    virtual_close(p);
    if (!start_program(p, number)) {
        virtual_close(p);
        return "Cannot start executable";
    }
    Record r;
    auto deadline = Clock::now() + std::chrono::milliseconds(kConnectWaitMs);
    if (next_record(p, deadline, &r) != Next::kRecord || r.message != kConnect) {
        end_unconnected_program(p);
        virtual_close(p);
        return "Cannot establish connect";
    }
    port_window_proc(p, r);
    return nullptr;
}

// Each byte is waited for at most time-out + 200 ms, counted from the start
// or from the byte before: other records (messages of the user range that
// are not bytes, records outside it, which are skipped) do not extend the
// wait, and a program that has ended leaves a read that waits it out, as a
// silent one does.
int virtual_receive(Port& p, unsigned char* buffer, unsigned wanted, unsigned* count,
                    unsigned timeout_ms) {
    if (p.window < 0 || wanted == 0) return 0;
    const auto wait = std::chrono::milliseconds(uint64_t{timeout_ms} + 200);
    auto deadline = Clock::now() + wait;
    Record r;
    for (;;) {
        Next next = next_record(p, deadline, &r);
        if (next == Next::kClosed) std::this_thread::sleep_until(deadline);
        if (next != Next::kRecord) break;
        if (r.message < kUserFirst || r.message > kUserLast) {
            if (Clock::now() >= deadline) break;
            continue;
        }
        intptr_t result = port_window_proc(p, r);
        if (r.message == kByte) {
            buffer[(*count)++] = static_cast<unsigned char>(result);
            deadline = Clock::now() + wait;
        }
        if (*count >= wanted || timeout_ms == 0 || Clock::now() >= deadline) break;
    }
    return *count ? 1 : 0;
}

bool virtual_transmit(Port& p, int number, const unsigned char* data, unsigned n) {
    if (p.window < 0) return false;
    for (unsigned i = 0; i < n; ++i) {
        Record r{kByte, static_cast<uint32_t>(number), static_cast<signed char>(data[i])};
        unsigned char bytes[kRecordBytes];
        encode(r, bytes);
        for (;;) {
            ssize_t sent = ::send(p.window, bytes, sizeof bytes, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (sent >= 0) break;
            if (errno == EINTR) continue;
            // A full socket gets a while to drain; a program that stops
            // reading loses what does not fit.
            if (errno == EAGAIN && wait_for(p.window, POLLOUT, kSendWaitMs)) continue;
            return true;  // a failed post is ignored, as on the terminal
        }
    }
    return true;
}

// Drops what waits; a program that floods the port stops it after a while.
void virtual_clear(Port& p) {
    if (p.window < 0) return;
    const auto end = Clock::now() + std::chrono::milliseconds(kClearMs);
    Record r;
    while (Clock::now() < end && next_record(p, Clock::now(), &r) == Next::kRecord)
        if (r.message != kByte && r.message >= kUserFirst && r.message <= kUserLast)
            port_window_proc(p, r);
}

}  // namespace mirtel::serial
