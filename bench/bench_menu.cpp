// Key-down to repainted menu: Down in a 20-item menu, from posting the key to
// the window thread having painted the moved highlight. The terminal thread
// polls its key queue every 10 ms while it waits, so that poll is part of the
// figure: with argument 0 the key comes just after a poll has found the queue
// empty (a whole poll interval, then the redraw and repaint); with argument 1
// it comes at a random moment of the interval, as an operator's key does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/terminal.h"

namespace {

constexpr unsigned kDown = 0x28, kF1 = 0x70;
constexpr unsigned kWaitMs = 10000;

std::string twenty_items() {
    std::string s = "Benchmark\r";
    for (int i = 1; i <= 20; ++i) s += "Item " + std::to_string(i) + "\r";
    return s;
}

// The terminal thread: the same menu over and over.
struct MenuRunner {
    testing_support::Terminal terminal{false};
    std::thread thread;
    std::atomic<bool> stop{false};
    MenuRunner() {
        thread = std::thread([this] {
            FirstInit();
            const std::string text = twenty_items();
            while (!stop) Menu_Rus(text.c_str(), 0);
        });
        MirtelWaitIdle(kWaitMs);
    }
};

MenuRunner& runner() {
    static MenuRunner* r = new MenuRunner;  // lives until the process ends
    return *r;
}

void BM_MenuDownToPaint(benchmark::State& state) {
    runner();
    std::vector<double> samples;
    std::mt19937 random(1);
    std::uniform_int_distribution<int> phase_us(0, 10000);
    const bool random_phase = state.range(0) != 0;
    int sel = 0;
    for (auto _ : state) {
        if (sel == 19) {  // back to the top, untimed
            MirtelPostKey(kF1, 0);
            MirtelWaitIdle(kWaitMs);
            sel = 0;
        }
        if (random_phase) std::this_thread::sleep_for(std::chrono::microseconds(phase_us(random)));
        const unsigned before = MirtelPaintCount(nullptr);
        const auto t0 = std::chrono::steady_clock::now();
        MirtelPostKey(kDown, 0);
        while (MirtelPaintCount(nullptr) == before) std::this_thread::yield();
        const auto t1 = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1e6);
        ++sel;
        MirtelWaitIdle(kWaitMs);  // the menu waits for a key again
    }
    std::sort(samples.begin(), samples.end());
    if (!samples.empty()) {
        state.counters["median_us"] = samples[samples.size() / 2];
        state.counters["p99_us"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
    }
}
BENCHMARK(BM_MenuDownToPaint)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(400)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
