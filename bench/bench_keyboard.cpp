// The keypad's two costs that the operator and the machine notice:
//   - latency: a key-down posted as a PC key press until GetChar returns it
//     (two hand-offs: the poster to the window thread, the window thread to
//     the terminal thread). Goals: median <= 1.0x a cold two-hop chain
//     measured in the same run (a sleeping poster wakes a sleeping thread
//     that wakes another), p99 <= 3x the chain's p99.
//   - idle load: CPU time of the process while a menu waits for a key (its
//     key test polls every 10 ms), beside a bare loop of 10-ms waits measured
//     in the same run. Goal: within 10 % of the bare loop.
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "figures.h"
#include "support/terminal.h"

namespace {

using bench::Clock;

constexpr unsigned kSamples = 3000;
constexpr unsigned kTypedSamples = 1000;
constexpr unsigned kEsc = 0x1B;

// Each key is posted once GetChar has found the queue empty and is waiting,
// after `pause` more: none, as a key script plays keys, or longer than any
// spin, as keys come from a typist and find both threads asleep.
bench::Spread key_latency(unsigned samples, std::chrono::microseconds pause) {
    std::vector<double> us;
    us.reserve(samples);
    std::atomic<Clock::time_point::rep> posted{0};
    // This thread plays the terminal thread.
    std::thread presser([&] {
        for (unsigned i = 0; i < samples; ++i) {
            if (!MirtelWaitIdle(5000)) {
                std::fprintf(stderr, "terminal thread did not wait for a key\n");
                std::_Exit(1);
            }
            if (pause.count()) std::this_thread::sleep_for(pause);
            posted = Clock::now().time_since_epoch().count();
            MirtelPostKey(0x30 + i % 10, 0);
        }
    });
    for (unsigned i = 0; i < samples; ++i) {
        GetChar(dummy_loop);
        Clock::duration took(Clock::now().time_since_epoch().count() - posted.load());
        us.push_back(bench::micros(took));
    }
    presser.join();
    return bench::spread(std::move(us));
}

double thread_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

struct IdleCpu {
    double menu = 0, bare = 0;  // percent of one core
};

// A menu of the terminal waiting for a key and, at the same time, a bare loop
// of 10-ms waits on a condition variable (the wait the key test makes), so
// that the machine's load falls on both alike. The menu's share is the whole
// process (terminal and window thread) less the bare loop's thread.
IdleCpu idle_cpu(double seconds) {
    std::mutex m;
    std::condition_variable cv;
    bool stop = false;
    double bare_cpu = 0;
    std::thread menu([] { Menu_Rus("Menu\r1.First\r2.Second\r3.Third\r", 0); });
    MirtelWaitIdle(5000);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // settled
    const double cpu0 = bench::process_cpu_seconds();
    const auto t0 = Clock::now();
    std::thread bare([&] {
        const double own0 = thread_cpu_seconds();
        std::unique_lock lock(m);
        while (!stop) cv.wait_for(lock, std::chrono::milliseconds(10));
        bare_cpu = thread_cpu_seconds() - own0;
    });
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    {
        std::lock_guard lock(m);
        stop = true;
    }
    cv.notify_one();
    bare.join();
    const double cpu = bench::process_cpu_seconds() - cpu0;
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    MirtelPostKey(kEsc, 0);
    menu.join();
    return {100.0 * (cpu - bare_cpu) / wall, 100.0 * bare_cpu / wall};
}

}  // namespace

int main() {
    bench::run_headless();
    testing_support::Terminal terminal;
    // Keys reach a window thread that has slept since the last key, one
    // key-test wait (10 ms) and more before: the chain's threads sleep as long.
    constexpr unsigned kChains = 400;
    const bench::Spread chain = bench::measure_cold_chain(kChains, std::chrono::milliseconds(10));
    bench::Spread scripted = key_latency(kSamples, std::chrono::microseconds(0));
    bench::Spread typed = key_latency(kTypedSamples, std::chrono::microseconds(2000));
    std::printf(
        "floor: a cold two-hop chain (a poster asleep 10 ms wakes a thread asleep as long, which "
        "wakes another), %u chains: median %.1f us, p99 %.1f us\n",
        kChains, chain.median, chain.p99);
    auto print = [&](const char* title, unsigned n, const bench::Spread& key) {
        std::printf("key-down posted to GetChar returning it, %s, %u keys:\n", title, n);
        bench::print_ratio("median", key.median, chain.median, 1.0);
        bench::print_ratio("p99 beside the floor's p99", key.p99, chain.p99, 3.0);
        std::printf("  (mean %.1f us, p90 %.1f us, max %.1f us)\n", key.mean, key.p90, key.max);
    };
    print("posted as soon as GetChar waits", kSamples, scripted);
    print("posted 2 ms after (both threads asleep)", kTypedSamples, typed);

    constexpr double kSeconds = 6.0;
    IdleCpu idle = idle_cpu(kSeconds);
    const double menu = idle.menu, bare = idle.bare;
    std::printf("CPU while waiting, %.0f s side by side: bare 10-ms wait loop %.3f %% of a core\n",
                kSeconds, bare);
    const double ratio = bare > 0 ? menu / bare : 0;
    bench::print_figure("a menu waiting for a key",
                        bench::format("%.3f %% = %.2fx bare", menu, ratio), "<= 1.10x bare loop",
                        ratio <= 1.10);
    return 0;
}
