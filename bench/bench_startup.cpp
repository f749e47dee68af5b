// The program's start: time from the start of korvant (headless, driven by a
// key script) until its main menu is drawn and waits for a key, the peak
// resident memory of the process, and the CPU it uses while the main menu
// waits, beside a process doing nothing but 10-ms waits; and the SDL window's
// start, threads and memory. Goals: start < 5 ms, peak < 8 MiB, idle CPU
// within 10 % of the bare wait loop; the SDL window at most 3 threads, < 15 MiB.
#include <benchmark/benchmark.h>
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

#include "figures.h"

// Last: Xlib defines names such as None and Bool as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace fs = std::filesystem;

namespace {

struct Child {
    pid_t pid = -1;
    int out = -1;  // read end of the child's standard output
};

// Starts korvant in dir with the script; its standard output comes through a pipe.
Child start(const fs::path& dir, const std::string& script) {
    std::ofstream(dir / "keys.txt") << script;
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(pipe_ends[0]);
        dup2(pipe_ends[1], STDOUT_FILENO);
        if (!freopen("/dev/null", "w", stderr) || chdir(dir.c_str()) != 0) _exit(120);
        setenv("MIRTEL_FRONTEND", "headless", 1);
        setenv("MIRTEL_SCRIPT", "keys.txt", 1);
        execl(BIN_DIR "/korvant", "korvant", static_cast<char*>(nullptr));
        _exit(122);
    }
    close(pipe_ends[1]);
    return {pid, pipe_ends[0]};
}

// Blocks until the child writes its first byte (the script's "screen" after
// "wait": the main menu is drawn and the terminal waits for a key).
bool first_output(const Child& c) {
    char byte;
    return read(c.out, &byte, 1) == 1;
}

// Ends the child (its script closes the window) and returns its usage.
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

void BM_StartToMainMenu(benchmark::State& state) {
    fs::path dir = make_dir();
    long peak_kib = 0;
    for (auto _ : state) {
        auto begin = std::chrono::steady_clock::now();
        Child c = start(dir, "wait\nscreen\nclose\n");
        if (c.pid < 0 || !first_output(c)) {
            state.SkipWithError("korvant did not start");
            break;
        }
        auto drawn = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(drawn - begin).count());
        rusage usage = finish(c);
        if (usage.ru_maxrss > peak_kib) peak_kib = usage.ru_maxrss;
    }
    state.counters["peak_rss_MiB"] = static_cast<double>(peak_kib) / 1024.0;
    fs::remove_all(dir);
}
BENCHMARK(BM_StartToMainMenu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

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
// wait loop, so that the machine's load falls on both alike.
void BM_MainMenuIdleCpu(benchmark::State& state) {
    fs::path dir = make_dir();
    constexpr double kSeconds = 6.0;
    double percent = 0, bare_percent = 0;
    for (auto _ : state) {
        Child c = start(dir, "wait\nscreen\nsleep 7000\nclose\n");
        if (c.pid < 0 || !first_output(c)) {
            state.SkipWithError("korvant did not start");
            break;
        }
        pid_t bare = start_bare_wait_loop();
        // Let the first picture settle before measuring.
        usleep(200000);
        double before = cpu_ns(c.pid), bare_before = cpu_ns(bare);
        auto t0 = std::chrono::steady_clock::now();
        usleep(static_cast<useconds_t>(kSeconds * 1e6));
        double after = cpu_ns(c.pid), bare_after = cpu_ns(bare);
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        percent = (after - before) / 1e9 / wall * 100.0;
        bare_percent = (bare_after - bare_before) / 1e9 / wall * 100.0;
        kill(bare, SIGKILL);
        waitpid(bare, nullptr, 0);
        finish(c);
    }
    state.counters["cpu_percent_of_core"] = percent;
    state.counters["bare_loop_percent"] = bare_percent;
    fs::remove_all(dir);
}
BENCHMARK(BM_MainMenuIdleCpu)->Unit(benchmark::kMillisecond)->Iterations(1);

// The SDL window on a virtual X server: time from the start of korvant until
// the window shows the main menu (its first picture after the all-lit one),
// the process's threads then and its peak resident memory.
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

// The mapped top-level window of the emulator, found by its class; 0 if none.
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

// Whether the window shows unlit dots (the pale green of the menu's background).
bool shows_menu(Display* d, Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return false;
    XImage* image = XGetImage(d, w, 0, 0, 256, 128, AllPlanes, ZPixmap);
    if (!image) return false;
    bool unlit = (XGetPixel(image, 255, 127) & 0xFFFFFF) == 0xA0D070;
    XDestroyImage(image);
    return unlit;
}

void BM_SdlWindowStart(benchmark::State& state) {
    XServer x = start_x_server();
    if (!x.display) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    fs::path dir = make_dir();
    long peak_kib = 0;
    size_t threads = 0;
    for (auto _ : state) {
        auto begin = std::chrono::steady_clock::now();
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
        auto limit = begin + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < limit) {
            if (!w) w = find_window(x.display);
            if (w && shows_menu(x.display, w)) break;
            usleep(500);
        }
        auto shown = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(shown - begin).count());
        threads = 0;
        for ([[maybe_unused]] const auto& t :
             fs::directory_iterator("/proc/" + std::to_string(pid) + "/task"))
            ++threads;
        kill(pid, SIGTERM);
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        peak_kib = std::max(peak_kib, usage.ru_maxrss);
        if (!w) {
            state.SkipWithError("no window");
            break;
        }
    }
    state.counters["threads"] = static_cast<double>(threads);
    state.counters["peak_rss_MiB"] = static_cast<double>(peak_kib) / 1024.0;
    state.SetLabel("goal: at most 3 threads, < 15 MiB");
    fs::remove_all(dir);
    stop_x_server(x);
}
BENCHMARK(BM_SdlWindowStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench::KeepingReporter runs;
    benchmark::RunSpecifiedBenchmarks(&runs);
    benchmark::Shutdown();
    const double start_ms = runs.micros("BM_StartToMainMenu/iterations:30/manual_time") / 1000;
    const double peak =
        runs.counter("BM_StartToMainMenu/iterations:30/manual_time", "peak_rss_MiB");
    const double idle = runs.counter("BM_MainMenuIdleCpu/iterations:1", "cpu_percent_of_core");
    const double bare = runs.counter("BM_MainMenuIdleCpu/iterations:1", "bare_loop_percent");
    if (start_ms >= 0)
        bench::print_figure("start to main menu (mean)", bench::format("%.2f ms", start_ms),
                            "< 5 ms", start_ms < 5);
    if (peak >= 0)
        bench::print_figure("peak resident memory", bench::format("%.2f MiB", peak), "< 8 MiB",
                            peak < 8);
    if (idle >= 0 && bare > 0)
        bench::print_figure("CPU while the main menu waits",
                            bench::format("%.3f %% = %.2fx bare", idle, idle / bare),
                            "<= 1.10x bare loop", idle / bare <= 1.10);
    const char* sdl = "BM_SdlWindowStart/iterations:10/manual_time";
    const double sdl_ms = runs.micros(sdl) / 1000;
    const double sdl_threads = runs.counter(sdl, "threads");
    const double sdl_peak = runs.counter(sdl, "peak_rss_MiB");
    if (sdl_ms >= 0)
        std::printf("  %-44s %-26s (no goal)\n", "SDL window: start to first menu picture (mean)",
                    bench::format("%.1f ms", sdl_ms).c_str());
    if (sdl_threads >= 0)
        bench::print_figure("SDL window: threads at the main menu",
                            bench::format("%.0f", sdl_threads), "<= 3", sdl_threads <= 3);
    if (sdl_peak >= 0)
        bench::print_figure("SDL window: peak resident memory", bench::format("%.2f MiB", sdl_peak),
                            "< 15 MiB", sdl_peak < 15);
    return 0;
}
