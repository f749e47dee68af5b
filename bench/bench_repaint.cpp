// RepaintRegion of a changed region, paint hand-shake with the window thread
// included (headless front-end), beside the floor measured in the same run.
// Goal: median <= 0.6x the floor's round trip. Repaints that find the window
// thread asleep are measured beside a floor of their own shape, a round trip
// whose threads have slept as long: goal <= 1.0x it.
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "figures.h"
#include "support/terminal.h"

namespace {

constexpr unsigned kRepaints = 20000;

// One repaint of a changed 16-column field after another, each timed.
bench::Spread repaint_changed_field() {
    uint8_t block[2][16];
    for (int i = 0; i < 16; ++i) {
        block[0][i] = 0xFF;
        block[1][i] = 0x00;
    }
    std::vector<double> us;
    us.reserve(kRepaints);
    for (unsigned i = 0; i < kRepaints; ++i) {
        DisplayBitmap(3, 40, 16, 16, block[i & 1]);
        auto t0 = bench::Clock::now();
        RepaintRegion(3, 3, 40, 55);
        us.push_back(bench::micros(bench::Clock::now() - t0));
    }
    return bench::spread(std::move(us));
}

// Repaints that find the window thread asleep: a pause longer than any spin
// before each.
bench::Spread repaint_after_a_pause() {
    uint8_t block[2][16] = {{0xFF}, {0x00}};
    std::vector<double> us;
    for (unsigned i = 0; i < 500; ++i) {
        DisplayBitmap(3, 40, 16, 16, block[i & 1]);
        usleep(2000);
        auto t0 = bench::Clock::now();
        RepaintRegion(3, 3, 40, 55);
        us.push_back(bench::micros(bench::Clock::now() - t0));
    }
    return bench::spread(std::move(us));
}

}  // namespace

int main() {
    bench::run_headless();
    testing_support::Terminal terminal;
    bench::Floor floor = bench::measure_floor();
    bench::Spread back_to_back = repaint_changed_field();
    bench::Spread paused = repaint_after_a_pause();
    // The paused repaints' floor has their shape: the same round trip, both
    // threads asleep 2 ms before each.
    bench::Floor asleep = bench::measure_floor(500, std::chrono::milliseconds(2));
    bench::print_floor(floor);
    std::printf("RepaintRegion of a changed 16-column field, %u in a row:\n", kRepaints);
    bench::print_ratio("median", back_to_back.median, floor.round_trip.median, 0.6);
    std::printf("  (mean %.1f us, p90 %.1f us, p99 %.1f us, max %.1f us)\n", back_to_back.mean,
                back_to_back.p90, back_to_back.p99, back_to_back.max);
    std::printf("floor after a 2-ms pause each, both threads asleep: median %.1f us, p99 %.1f us\n",
                asleep.round_trip.median, asleep.round_trip.p99);
    // Such a repaint wakes a sleeping thread and is woken back, as that
    // round trip does, and should cost no more.
    std::printf("the same repaint after a 2-ms pause each (the window thread asleep):\n");
    bench::print_ratio("median", paused.median, asleep.round_trip.median, 1.0);
    std::printf("  (mean %.1f us, p90 %.1f us, p99 %.1f us, max %.1f us)\n", paused.mean,
                paused.p90, paused.p99, paused.max);
    // The window thread is still running: end without static destructors.
    std::fflush(nullptr);
    _exit(0);
}
