// RepaintRegion of a changed field in the real front-ends: the SDL window on
// a virtual X server (Xvfb) and the terminal front-end in a pseudo-terminal
// whose output is read as fast as it comes. Each runs in a child process of
// its own (a process has one front-end), which measures the floor (the
// pinned two-thread round trip) and the repaints in the same run and hands
// the numbers back through a pipe. Goals: median <= 1.0x the floor's median,
// p99 <= 3x the floor's p99.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "figures.h"
#include "support/terminal.h"

namespace {

constexpr unsigned kRepaints = 10000;

// The child: the window up in the front-end its environment names, then one
// repaint of a changed 16-column field after another, each timed.
int child(int out_fd) {
    testing_support::Terminal terminal;
    bench::Floor floor = bench::measure_floor();
    uint8_t block[2][16];
    std::memset(block[0], 0xFF, 16);
    std::memset(block[1], 0x00, 16);
    std::vector<double> us;
    us.reserve(kRepaints);
    for (unsigned i = 0; i < kRepaints; ++i) {
        DisplayBitmap(3, 40, 16, 16, block[i & 1]);
        auto t0 = bench::Clock::now();
        RepaintRegion(3, 3, 40, 55);
        us.push_back(bench::micros(bench::Clock::now() - t0));
    }
    bench::Spread r = bench::spread(std::move(us));
    dprintf(out_fd, "%f %f %f %f %f %f %f\n", floor.round_trip.median, floor.round_trip.p99,
            r.median, r.p99, r.mean, r.p90, r.max);
    close(out_fd);
    // The window thread still runs: end without static destructors.
    _exit(0);
}

struct Result {
    bool ok = false;
    double floor_median = 0, floor_p99 = 0, median = 0, p99 = 0, mean = 0, p90 = 0, max = 0;
};

// Reads the child's line from the pipe (and, with a terminal, its output
// meanwhile), then waits for it to end.
Result collect(pid_t pid, int results, int terminal) {
    std::string line;
    for (bool done = false; !done;) {
        pollfd fds[2] = {{results, POLLIN, 0}, {terminal, POLLIN, 0}};
        if (poll(fds, terminal >= 0 ? 2 : 1, 60000) <= 0) break;
        char buf[65536];
        if (terminal >= 0 && (fds[1].revents & POLLIN) && read(terminal, buf, sizeof buf) <= 0)
            terminal = -1;
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            ssize_t n = read(results, buf, sizeof buf);
            if (n <= 0)
                done = true;
            else
                line.append(buf, static_cast<size_t>(n));
        }
    }
    close(results);
    Result r;
    r.ok = std::sscanf(line.c_str(), "%lf %lf %lf %lf %lf %lf %lf", &r.floor_median, &r.floor_p99,
                       &r.median, &r.p99, &r.mean, &r.p90, &r.max) == 7;
    if (!r.ok) kill(pid, SIGKILL);
    // The child ends on its own; a terminal front-end's output is drained.
    for (int status = 0; waitpid(pid, &status, WNOHANG) == 0;) {
        char buf[65536];
        if (terminal >= 0 && read(terminal, buf, sizeof buf) <= 0) terminal = -1;
        if (terminal < 0) usleep(1000);
    }
    return r;
}

void exec_child(const char* self, int results) {
    std::string fd = std::to_string(results);
    execl("/proc/self/exe", self, "--child", fd.c_str(), static_cast<char*>(nullptr));
    _exit(127);
}

// The SDL window on Xvfb, on a display number Xvfb picks itself.
Result run_sdl(const char* self) {
    int ready[2];
    if (pipe(ready) != 0) return {};
    pid_t x = fork();
    if (x == 0) {
        close(ready[0]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::string fd = std::to_string(ready[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
               "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    std::string number;
    char c;
    while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    Result r;
    int results[2];
    if (!number.empty() && pipe(results) == 0) {
        pid_t pid = fork();
        if (pid == 0) {
            close(results[0]);
            setenv("DISPLAY", (":" + number).c_str(), 1);
            setenv("MIRTEL_FRONTEND", "sdl", 1);
            setenv("SDL_VIDEODRIVER", "x11", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            exec_child(self, results[1]);
        }
        close(results[1]);
        r = collect(pid, results[0], -1);
    }
    kill(x, SIGTERM);
    waitpid(x, nullptr, 0);
    return r;
}

// The terminal front-end in a pseudo-terminal of 140 x 40 characters.
Result run_tty(const char* self) {
    int results[2];
    if (pipe(results) != 0) return {};
    int master = -1;
    winsize size{};
    size.ws_col = 140;
    size.ws_row = 40;
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) return {};
    if (pid == 0) {
        close(results[0]);
        setenv("MIRTEL_FRONTEND", "tty", 1);
        setenv("TERM", "xterm-256color", 1);
        unsetenv("COLORTERM");
        unsetenv("NO_COLOR");
        exec_child(self, results[1]);
    }
    close(results[1]);
    Result r = collect(pid, results[0], master);
    close(master);
    return r;
}

void print(const char* title, const Result& r) {
    if (!r.ok) {
        bench::print_figure(title, "did not run", "a figure", false);
        return;
    }
    std::printf("%s, %u in a row; floor in the same run: median %.1f us, p99 %.1f us\n", title,
                kRepaints, r.floor_median, r.floor_p99);
    bench::print_ratio("median", r.median, r.floor_median, 1.0);
    bench::print_ratio("p99 beside the floor's p99", r.p99, r.floor_p99, 3.0);
    std::printf("  (mean %.1f us, p90 %.1f us, max %.1f us)\n", r.mean, r.p90, r.max);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0) return child(std::atoi(argv[2]));
    signal(SIGPIPE, SIG_IGN);
    print("RepaintRegion of a changed field, SDL window on Xvfb", run_sdl(argv[0]));
    print("RepaintRegion of a changed field, terminal front-end in a pty", run_tty(argv[0]));
    return 0;
}
