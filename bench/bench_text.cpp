// Text calls and the recogniser, timed through the real window thread.
#include <benchmark/benchmark.h>

#include "mirtel.h"
#include "recognise.h"
#include "support/terminal.h"

namespace {

// The window thread runs for the whole program; the benchmarks are the
// terminal thread.
void start_terminal() {
    static testing_support::Terminal terminal;
}

// A 16-character text that changes the display on every call, so each call
// draws and waits for the window thread to paint.
void BM_DisplayMidChanging(benchmark::State& state) {
    const char* texts[2] = {"ABCDEFGHIJKLMNOP", "PONMLKJIHGFEDCBA"};
    start_terminal();
    unsigned i = 0;
    for (auto _ : state) display_mid(texts[i++ & 1], 1, 0, 0);
}
BENCHMARK(BM_DisplayMidChanging);

// The same text again: drawn over itself, no repaint.
void BM_DisplayMidSame(benchmark::State& state) {
    start_terminal();
    display_mid("ABCDEFGHIJKLMNOP", 1, 0, 0);
    for (auto _ : state) display_mid("ABCDEFGHIJKLMNOP", 1, 0, 0);
}
BENCHMARK(BM_DisplayMidSame);

// Reading back a full screen of text rows.
void BM_Recognise(benchmark::State& state) {
    start_terminal();
    ClearScreen();
    display_mid("  Main menu      ", 0, 0, 1);
    for (unsigned char row = 2; row < 8; ++row)
        display_small_2("1.Communication     ", row, 1, row == 3);
    unsigned char display[1024];
    MirtelReadDisplay(display);
    for (auto _ : state) benchmark::DoNotOptimize(mirtel::recognise_text(display));
}
BENCHMARK(BM_Recognise);

}  // namespace

BENCHMARK_MAIN();
