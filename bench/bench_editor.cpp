// Key-down to repainted connection editor menu: Down in the line-speed menu
// of an external modem's editor (fifteen speeds and the exit item, sixteen
// items, shown with the application's selection keys and labels), from
// posting the key to the window thread having painted the moved highlight.
// Each key is posted once the menu waits for it again.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "catalogue.h"
#include "connections.h"
#include "descriptor_tables.h"
#include "figures.h"
#include "os.h"
#include "support/terminal.h"

namespace {

constexpr unsigned kDown = 0x28, kF1 = 0x70, kCancel = 0x1B;
constexpr unsigned kWaitMs = 10000;
constexpr int kItems = 16;

// The line-speed row of the external modem's table.
const app::Descriptor* baud_row() {
    for (const app::Descriptor* r = app::descriptor_table_of(2); r->level >= 0; ++r)
        if (r->field == app::Field::BaudCode) return r;
    return nullptr;
}

// The terminal thread: the speed menu over and over, until Cancel after stop.
struct EditorRunner {
    testing_support::Terminal terminal{false};
    std::thread thread;
    std::atomic<bool> stop{false};
    EditorRunner() {
        thread = std::thread([this] {
            FirstInit();
            os::bind();
            app::msg_init();
            ConnEditors::TConnectionTemplate* c = app::connection_create(2);
            c->BaudCode = 1;  // the mark on the first item, where the menu starts
            app::EditorContext context{baud_row(), c, 0, nullptr};
            while (!stop) app::edit_choice(reinterpret_cast<intptr_t>(&context));
            delete c;
        });
        MirtelWaitIdle(kWaitMs);
    }
    ~EditorRunner() {
        stop = true;
        MirtelWaitIdle(kWaitMs);
        MirtelPostKey(kCancel, 0);
        thread.join();
    }
};

EditorRunner* g_runner = nullptr;

void end_runner() {
    delete g_runner;
}

EditorRunner& runner() {
    if (!g_runner) {
        g_runner = new EditorRunner;
        std::atexit(end_runner);
    }
    return *g_runner;
}

void BM_EditorMenuKeyToPaint(benchmark::State& state) {
    runner();
    std::vector<double> samples;
    int sel = 0;
    for (auto _ : state) {
        if (sel == kItems - 1) {  // back to the top, untimed
            MirtelPostKey(kF1, 0);
            MirtelWaitIdle(kWaitMs);
            sel = 0;
        }
        const unsigned before = MirtelPaintCount(nullptr);
        const auto t0 = std::chrono::steady_clock::now();
        MirtelPostKey(kDown, 0);
        while (MirtelPaintCount(nullptr) == before) std::this_thread::yield();
        const auto t1 = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1e6);
        ++sel;
        MirtelWaitIdle(kWaitMs);
    }
    std::sort(samples.begin(), samples.end());
    if (!samples.empty()) {
        state.counters["median_us"] = samples[samples.size() / 2];
        state.counters["p99_us"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
    }
}
BENCHMARK(BM_EditorMenuKeyToPaint)
    ->UseManualTime()
    ->Iterations(1000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::run_headless();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
