// RepaintRegion of a changed region, paint hand-shake with the window thread
// included (headless front-end).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "support/terminal.h"

namespace {

void BM_RepaintChangedRegion(benchmark::State& state) {
    // One window for the whole run: the window class is registered once a process.
    static testing_support::Terminal terminal;
    uint8_t block[2][16];
    for (int i = 0; i < 16; ++i) {
        block[0][i] = 0xFF;
        block[1][i] = 0x00;
    }
    int which = 0;
    for (auto _ : state) {
        // A 16-column, one-page field changes and is shown.
        DisplayBitmap(3, 40, 16, 16, block[which]);
        RepaintRegion(3, 3, 40, 55);
        which ^= 1;
    }
}
BENCHMARK(BM_RepaintChangedRegion)
    ->Repetitions(5)
    ->ReportAggregatesOnly(false)
    ->ComputeStatistics("p99", [](const std::vector<double>& v) {
        std::vector<double> s(v);
        std::sort(s.begin(), s.end());
        return s[std::min(s.size() - 1, static_cast<size_t>(s.size() * 0.99))];
    });

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The window thread is still running: end without static destructors.
    std::fflush(nullptr);
    _exit(0);
}
