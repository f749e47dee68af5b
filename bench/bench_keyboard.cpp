// The keypad's two costs that the operator and the machine notice:
//   - latency: a key-down posted as a PC key press until GetChar returns it;
//   - idle load: CPU time the process uses while GetChar waits on an empty
//     queue (it polls about a hundred times a second).
// Goals: median latency below 0.2 ms, 99th percentile below 1 ms; idle load
// below 0.5 % of one core.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "support/terminal.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned kSamples = 2000;

std::atomic<bool> g_stop{false};
unsigned char stop_when_asked() {
    return g_stop.load() ? 1 : 0;
}

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void measure_latency() {
    std::vector<double> ms;
    ms.reserve(kSamples);
    std::atomic<Clock::time_point::rep> posted{0};
    // This thread plays the terminal thread; the presser posts each key once
    // GetChar has found the queue empty and is waiting.
    std::thread presser([&] {
        for (unsigned i = 0; i < kSamples; ++i) {
            if (!MirtelWaitIdle(5000)) {
                std::fprintf(stderr, "terminal thread did not wait for a key\n");
                std::_Exit(1);
            }
            posted = Clock::now().time_since_epoch().count();
            MirtelPostKey(0x30 + i % 10, 0);
        }
    });
    for (unsigned i = 0; i < kSamples; ++i) {
        GetChar(dummy_loop);
        Clock::duration took(Clock::now().time_since_epoch().count() - posted.load());
        ms.push_back(std::chrono::duration<double, std::milli>(took).count());
    }
    presser.join();
    std::sort(ms.begin(), ms.end());
    std::printf("key-down to GetChar, %u keys: median %.3f ms, p99 %.3f ms, max %.3f ms\n",
                kSamples, ms[ms.size() / 2], ms[ms.size() * 99 / 100], ms.back());
}

void measure_idle_load() {
    constexpr double kSeconds = 5.0;
    g_stop = false;
    double cpu_before = cpu_seconds();
    auto start = Clock::now();
    std::thread terminal_thread([] { GetChar(stop_when_asked); });
    std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
    g_stop = true;
    terminal_thread.join();
    double wall = std::chrono::duration<double>(Clock::now() - start).count();
    double cpu = cpu_seconds() - cpu_before;
    std::printf("GetChar waiting on an empty queue: %.3f %% of one core (%.1f ms CPU in %.1f s)\n",
                100.0 * cpu / wall, cpu * 1e3, wall);
}

}  // namespace

int main() {
    testing_support::Terminal terminal;
    measure_latency();
    measure_idle_load();
    return 0;
}
