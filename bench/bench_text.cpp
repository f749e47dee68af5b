// Text calls and the recogniser, timed through the real window thread, each
// figure printed beside its goal afterwards: a changed text is a repaint
// (<= 0.6x the floor's round trip, as RepaintRegion), the same text again
// involves no hand-off at all (<= 0.1x the floor), reading a screen back for
// a key script's `screen` or `expect` < 0.1 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>

#include "figures.h"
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

// A full screen of text rows: a title and a menu's items, one highlighted.
void draw_menu_screen() {
    start_terminal();
    ClearScreen();
    display_mid("  Main menu      ", 0, 0, 1);
    for (unsigned char row = 2; row < 8; ++row)
        display_small_2("1.Communication     ", row, 1, row == 3);
}

// Reading back a full screen of text rows.
void BM_Recognise(benchmark::State& state) {
    draw_menu_screen();
    unsigned char display[1024];
    MirtelReadDisplay(display);
    for (auto _ : state) benchmark::DoNotOptimize(mirtel::recognise_text(display));
}
BENCHMARK(BM_Recognise);

// The same screen as a key script's screen word prints it: the picture in
// half blocks, then the text read off it.
void BM_ScreenText(benchmark::State& state) {
    draw_menu_screen();
    unsigned char display[1024], dots[128 * 64];
    MirtelReadDisplay(display);
    MirtelReadPicture(dots);
    for (auto _ : state) benchmark::DoNotOptimize(mirtel::format_screen(dots, display));
}
BENCHMARK(BM_ScreenText);

}  // namespace

int main(int argc, char** argv) {
    bench::run_headless();
    benchmark::Initialize(&argc, argv);
    start_terminal();
    bench::Floor floor = bench::measure_floor();
    bench::KeepingReporter runs;
    benchmark::RunSpecifiedBenchmarks(&runs);
    benchmark::Shutdown();
    bench::print_floor(floor);
    const double changing = runs.micros("BM_DisplayMidChanging");
    const double same = runs.micros("BM_DisplayMidSame");
    const double recognise = runs.micros("BM_Recognise");
    const double screen_text = runs.micros("BM_ScreenText");
    if (changing >= 0)
        bench::print_ratio("display_mid, a changed text", changing, floor.round_trip.median, 0.6);
    if (same >= 0)
        bench::print_ratio("display_mid, the same text", same, floor.round_trip.median, 0.1);
    if (recognise >= 0)
        bench::print_figure("reading a screen back", bench::format("%.1f us", recognise),
                            "< 100 us", recognise < 100);
    if (screen_text >= 0)
        bench::print_figure("a screen as a script prints it", bench::format("%.1f us", screen_text),
                            "< 100 us", screen_text < 100);
    // The window thread is still running: end without static destructors.
    std::fflush(nullptr);
    _exit(0);
}
