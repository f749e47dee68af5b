// The program's start: time from the start of korvant (headless, driven by a
// key script) until its main menu is drawn and waits for a key, the peak
// resident memory of the process, and the CPU it uses while the main menu
// waits.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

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

void BM_MainMenuIdleCpu(benchmark::State& state) {
    fs::path dir = make_dir();
    constexpr double kSeconds = 3.0;
    double percent = 0;
    for (auto _ : state) {
        Child c = start(dir, "wait\nscreen\nsleep 4000\nclose\n");
        if (c.pid < 0 || !first_output(c)) {
            state.SkipWithError("korvant did not start");
            break;
        }
        // Let the first picture settle before measuring.
        usleep(200000);
        double before = cpu_ns(c.pid);
        auto t0 = std::chrono::steady_clock::now();
        usleep(static_cast<useconds_t>(kSeconds * 1e6));
        double after = cpu_ns(c.pid);
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        percent = (after - before) / 1e9 / wall * 100.0;
        finish(c);
    }
    state.counters["cpu_percent_of_core"] = percent;
    fs::remove_all(dir);
}
BENCHMARK(BM_MainMenuIdleCpu)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
