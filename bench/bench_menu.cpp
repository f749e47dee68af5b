// Key-down to repainted menu: Down in a 20-item menu, from posting the key to
// the window thread having painted the moved highlight: the key's way through
// the window thread into the queue, the menu's wake-up inside GetChar, the
// redraw of the six list rows and the repaint of the list area. Each key is
// posted once the menu waits for it again. Goal: p99 <= 0.5 ms.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "figures.h"
#include "support/terminal.h"

namespace {

constexpr unsigned kDown = 0x28, kF1 = 0x70, kCancel = 0x1B;
constexpr unsigned kWaitMs = 10000;
constexpr unsigned kSamples = 2000;
constexpr unsigned kTypedSamples = 1000;

std::string twenty_items() {
    std::string s = "Benchmark\r";
    for (int i = 1; i <= 20; ++i) s += "Item " + std::to_string(i) + "\r";
    return s;
}

bool wait_idle() {
    if (MirtelWaitIdle(kWaitMs)) return true;
    std::fprintf(stderr, "the menu did not wait for a key\n");
    std::fflush(nullptr);
    _exit(1);
}

}  // namespace

int main() {
    bench::run_headless();
    testing_support::Terminal terminal{false};
    bench::Floor floor = bench::measure_floor();
    // The terminal thread: the same menu over and over, until Cancel after stop.
    std::atomic<bool> stop{false};
    std::thread menu([&] {
        FirstInit();
        const std::string text = twenty_items();
        while (!stop) Menu_Rus(text.c_str(), 0);
    });
    wait_idle();
    // Each Down is posted once the menu waits for it, after `pause` more:
    // none, as a key script plays keys, or longer than any spin, as keys come
    // from a typist and find both threads asleep.
    auto downs = [](unsigned samples, std::chrono::microseconds pause) {
        std::vector<double> us;
        us.reserve(samples);
        int selected = 19;  // where the menu is is unknown: to the top first
        for (unsigned i = 0; i < samples; ++i) {
            if (selected == 19) {  // back to the top, untimed
                MirtelPostKey(kF1, 0);
                wait_idle();
                selected = 0;
            }
            if (pause.count()) std::this_thread::sleep_for(pause);
            const unsigned before = MirtelPaintCount(nullptr);
            const auto t0 = bench::Clock::now();
            MirtelPostKey(kDown, 0);
            while (MirtelPaintCount(nullptr) == before) std::this_thread::yield();
            us.push_back(bench::micros(bench::Clock::now() - t0));
            ++selected;
            wait_idle();  // the menu waits for a key again
        }
        return bench::spread(std::move(us));
    };
    const bench::Spread scripted = downs(kSamples, std::chrono::microseconds(0));
    const bench::Spread typed = downs(kTypedSamples, std::chrono::microseconds(2000));
    stop = true;
    MirtelPostKey(kCancel, 0);
    menu.join();

    bench::print_floor(floor);
    auto print = [&](const char* title, unsigned n, const bench::Spread& down) {
        std::printf("Down in a 20-item menu, posted to painted, %s, %u keys:\n", title, n);
        bench::print_figure("p99", bench::format("%.3f ms", down.p99 / 1000), "<= 0.5 ms",
                            down.p99 <= 500);
        std::printf("  (median %.1f us = %.2fx floor, p90 %.1f us, max %.1f us)\n", down.median,
                    down.median / floor.round_trip.median, down.p90, down.max);
    };
    print("posted as soon as the menu waits", kSamples, scripted);
    print("posted 2 ms after (both threads asleep)", kTypedSamples, typed);
    std::fflush(nullptr);
    _exit(0);
}
