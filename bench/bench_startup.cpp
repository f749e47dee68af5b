// The program's start, each figure beside its floor in the same run:
// - start to main menu: from the start of korvant (headless, driven by a key
//   script) until its main menu is drawn and waits for a key, beside a
//   hello-world linked to the same libraries until its line (runs taken in
//   turn, so that the machine's load falls on both alike); goal <= 1.3x;
// - its peak resident memory (< 8 MiB), beside the hello-world's;
// - the CPU it uses while the main menu waits, beside a process doing
//   nothing but 10-ms waits (within 10 %);
// - the SDL window on a virtual X server: threads at the main menu (<= 3) and
//   peak memory (< 15 MiB), beside the hello-world's.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "figures.h"

// Last: Xlib defines names such as None and Bool as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;

namespace {

constexpr unsigned kStarts = 40;

struct Child {
    pid_t pid = -1;
    int out = -1;  // read end of the child's standard output
};

// Gives korvant its key script in dir.
void write_script(const fs::path& dir, const std::string& script) {
    std::ofstream(dir / "keys.txt") << script;
}

// Starts the program in dir (korvant with the script written there, or the
// hello-world); its standard output comes through a pipe.
Child start(const fs::path& dir, const char* program) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(pipe_ends[0]);
        dup2(pipe_ends[1], STDOUT_FILENO);
        if (!freopen("/dev/null", "w", stderr) || chdir(dir.c_str()) != 0) _exit(120);
        setenv("MIRTEL_FRONTEND", "headless", 1);
        setenv("MIRTEL_SCRIPT", "keys.txt", 1);
        execl(program, program, static_cast<char*>(nullptr));
        _exit(122);
    }
    close(pipe_ends[1]);
    return {pid, pipe_ends[0]};
}

// Blocks until the child writes its first byte (korvant: the script's
// "screen" after "wait", the main menu drawn and waiting for a key).
bool first_output(const Child& c) {
    char byte;
    return read(c.out, &byte, 1) == 1;
}

// Lets the child end (korvant's script closes the window) and returns its usage.
rusage finish(Child& c) {
    char buffer[4096];
    while (read(c.out, buffer, sizeof buffer) > 0) {
    }
    close(c.out);
    int status = 0;
    rusage usage{};
    wait4(c.pid, &status, 0, &usage);
    return usage;
}

// CPU time of every thread of the process so far, in nanoseconds.
double cpu_ns(pid_t pid) {
    double total = 0;
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : fs::directory_iterator(tasks)) {
        std::ifstream in(task.path() / "schedstat");
        double on_cpu = 0;
        if (in >> on_cpu) total += on_cpu;
    }
    return total;
}

fs::path make_dir() {
    char name[] = "/tmp/korvant-bench-XXXXXX";
    return mkdtemp(name) ? fs::path(name) : fs::path();
}

struct Starts {
    bench::Spread korvant_ms, hello_ms;
    double korvant_peak_mib = -1, hello_peak_mib = -1;
};

// korvant and the hello-world started in turn, each timed to its first output.
Starts measure_starts(const fs::path& dir) {
    std::vector<double> korvant, hello;
    long korvant_kib = 0, hello_kib = 0;
    // Written once: the file is the script's, not part of either start.
    write_script(dir, "wait\nscreen\nclose\n");
    for (unsigned i = 0; i < kStarts; ++i) {
        for (bool is_korvant : {true, false}) {
            auto begin = bench::Clock::now();
            Child c = start(dir, is_korvant ? BIN_DIR "/korvant" : BIN_DIR "/hello_floor");
            if (c.pid < 0 || !first_output(c)) return {};
            const double ms = bench::micros(bench::Clock::now() - begin) / 1000;
            rusage usage = finish(c);
            (is_korvant ? korvant : hello).push_back(ms);
            long& peak = is_korvant ? korvant_kib : hello_kib;
            peak = std::max(peak, usage.ru_maxrss);
        }
    }
    Starts s;
    s.korvant_ms = bench::spread(std::move(korvant));
    s.hello_ms = bench::spread(std::move(hello));
    s.korvant_peak_mib = static_cast<double>(korvant_kib) / 1024.0;
    s.hello_peak_mib = static_cast<double>(hello_kib) / 1024.0;
    return s;
}

// A process that does nothing but wait 10 ms on a condition variable, over
// and over: what a menu's key test costs at the least.
pid_t start_bare_wait_loop() {
    pid_t pid = fork();
    if (pid == 0) {
        std::mutex m;
        std::condition_variable cv;
        std::unique_lock lock(m);
        for (;;) cv.wait_for(lock, std::chrono::milliseconds(10));
    }
    return pid;
}

// The main menu waiting for a key, and beside it at the same time the bare
// wait loop. Percent of a core, korvant's first; negative if it did not start.
std::pair<double, double> idle_cpu(const fs::path& dir) {
    constexpr double kSeconds = 6.0;
    write_script(dir, "wait\nscreen\nsleep 7000\nclose\n");
    Child c = start(dir, BIN_DIR "/korvant");
    if (c.pid < 0 || !first_output(c)) return {-1, -1};
    pid_t bare = start_bare_wait_loop();
    usleep(200000);  // the first picture settles
    double before = cpu_ns(c.pid), bare_before = cpu_ns(bare);
    auto t0 = bench::Clock::now();
    usleep(static_cast<useconds_t>(kSeconds * 1e6));
    double after = cpu_ns(c.pid), bare_after = cpu_ns(bare);
    double wall = std::chrono::duration<double>(bench::Clock::now() - t0).count();
    kill(bare, SIGKILL);
    waitpid(bare, nullptr, 0);
    finish(c);
    return {(after - before) / 1e9 / wall * 100.0, (bare_after - bare_before) / 1e9 / wall * 100.0};
}

// The SDL window on a virtual X server.
struct XServer {
    pid_t pid = -1;
    std::string name;
    Display* display = nullptr;
};

XServer start_x_server() {
    XServer x;
    int fds[2];
    if (pipe(fds) != 0) return x;
    x.pid = fork();
    if (x.pid == 0) {
        close(fds[0]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
               "tcp", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return x;
    x.name = ":" + number;
    x.display = XOpenDisplay(x.name.c_str());
    return x;
}

void stop_x_server(XServer& x) {
    if (x.display) XCloseDisplay(x.display);
    if (x.pid > 0) {
        kill(x.pid, SIGTERM);
        waitpid(x.pid, nullptr, 0);
    }
}

// The top-level window of the emulator, found by its class; 0 if none.
Window find_window(Display* d) {
    Window root, parent, *children = nullptr, found = 0;
    unsigned count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XClassHint hint{};
        if (XGetClassHint(d, children[i], &hint)) {
            if (hint.res_class && std::string(hint.res_class) == "TerminalEmulator")
                found = children[i];
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
    }
    if (children) XFree(children);
    return found;
}

// Whether the window shows the main menu: its inverted title bar lit (black)
// at the top left, the pale green background at the bottom right. The window
// opens all lit, and the reset before the menu leaves it all unlit.
bool shows_menu(Display* d, Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return false;
    XImage* image = XGetImage(d, w, 0, 0, 256, 128, AllPlanes, ZPixmap);
    if (!image) return false;
    bool title = (XGetPixel(image, 4, 4) & 0xFFFFFF) == 0;
    bool unlit = (XGetPixel(image, 255, 127) & 0xFFFFFF) == 0xA0D070;
    XDestroyImage(image);
    return title && unlit;
}

struct SdlStart {
    double threads = -1, peak_mib = -1;
};

SdlStart sdl_start(const fs::path& dir) {
    XServer x = start_x_server();
    if (!x.display) return {};
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    SdlStart s;
    long peak_kib = 0;
    size_t most_threads = 0;
    for (int i = 0; i < 5; ++i) {
        pid_t pid = fork();
        if (pid == 0) {
            if (!freopen("/dev/null", "w", stderr) || chdir(dir.c_str()) != 0) _exit(120);
            setenv("DISPLAY", x.name.c_str(), 1);
            setenv("MIRTEL_FRONTEND", "sdl", 1);
            setenv("SDL_VIDEODRIVER", "x11", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            execl(BIN_DIR "/korvant", "korvant", static_cast<char*>(nullptr));
            _exit(122);
        }
        Window w = 0;
        bool menu = false;
        auto limit = bench::Clock::now() + std::chrono::seconds(10);
        while (!menu && bench::Clock::now() < limit) {
            if (!w) w = find_window(x.display);
            menu = w && shows_menu(x.display, w);
            if (!menu) usleep(500);
        }
        // Counted at the main menu: the terminal thread waits for a key.
        size_t threads = 0;
        for ([[maybe_unused]] const auto& t :
             fs::directory_iterator("/proc/" + std::to_string(pid) + "/task"))
            ++threads;
        kill(pid, SIGTERM);
        rusage usage{};
        int status = 0;
        wait4(pid, &status, 0, &usage);
        // The next run must not find this run's window still listed.
        for (int k = 0; k < 2000 && find_window(x.display); ++k) usleep(1000);
        if (!menu) {
            stop_x_server(x);
            return {};
        }
        most_threads = std::max(most_threads, threads);
        peak_kib = std::max(peak_kib, usage.ru_maxrss);
    }
    s.threads = static_cast<double>(most_threads);
    s.peak_mib = static_cast<double>(peak_kib) / 1024.0;
    stop_x_server(x);
    return s;
}

}  // namespace

int main() {
    const fs::path dir = make_dir();
    bool failed = false;
    Starts starts = measure_starts(dir);
    if (starts.korvant_peak_mib < 0) {
        std::printf("korvant or the hello-world did not start\n");
        failed = true;
    } else {
        const double ratio = starts.korvant_ms.median / starts.hello_ms.median;
        std::printf(
            "floor: a hello-world linked to korvant's libraries, start to its line: median %.2f "
            "ms (p90 %.2f ms), peak %.2f MiB\n",
            starts.hello_ms.median, starts.hello_ms.p90, starts.hello_peak_mib);
        std::printf("korvant headless, start to the main menu waiting for a key, %u starts each:\n",
                    kStarts);
        bench::print_figure("median",
                            bench::format("%.2f ms = %.2fx", starts.korvant_ms.median, ratio),
                            "<= 1.3x hello-world", ratio <= 1.3);
        std::printf("  (mean %.2f ms, p90 %.2f ms; hello-world mean %.2f ms)\n",
                    starts.korvant_ms.mean, starts.korvant_ms.p90, starts.hello_ms.mean);
        bench::print_figure(
            "peak resident memory",
            bench::format("%.2f MiB (floor %.2f)", starts.korvant_peak_mib, starts.hello_peak_mib),
            "< 8 MiB", starts.korvant_peak_mib < 8);
    }

    auto [idle, bare] = idle_cpu(dir);
    if (idle < 0 || bare <= 0) {
        std::printf("korvant did not start for the idle measurement\n");
        failed = true;
    } else {
        std::printf("floor: a bare 10-ms wait loop beside it: %.3f %% of a core\n", bare);
        bench::print_figure("CPU while the main menu waits",
                            bench::format("%.3f %% = %.2fx bare", idle, idle / bare),
                            "<= 1.10x bare loop", idle / bare <= 1.10);
    }

    SdlStart sdl = sdl_start(dir);
    if (sdl.threads < 0) {
        std::printf("the SDL window did not show the main menu (Xvfb missing?)\n");
        failed = true;
    } else {
        bench::print_figure("SDL window: threads at the main menu",
                            bench::format("%.0f (floor 1)", sdl.threads), "<= 3", sdl.threads <= 3);
        bench::print_figure(
            "SDL window: peak resident memory",
            bench::format("%.2f MiB (floor %.2f)", sdl.peak_mib, starts.hello_peak_mib), "< 15 MiB",
            sdl.peak_mib < 15);
    }
    fs::remove_all(dir);
    return failed ? 1 : 0;
}
