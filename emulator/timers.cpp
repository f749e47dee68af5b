// The five one-shot timers, run on window timers of the display window.
//
// Timer n uses the window timer with id n + 1. Its record (window-timer id,
// running flag) is guarded by a lock of its own: the terminal thread starts
// and tests the timer, the window thread marks it expired.
#include "timers.h"

#include <cstdint>
#include <mutex>

#include "display.h"
#include "mirtel.h"

namespace mirtel {
namespace {

constexpr unsigned kTimers = 5;
// The longest interval a window timer takes, as on the original platform.
constexpr uint64_t kMaxIntervalMs = 0x7FFFFFFF;

struct TimerRecord {
    std::mutex lock;
    unsigned id = 0;  // 0 = no window timer
    uint8_t running = 0;
};

TimerRecord g_timers[kTimers];

void clear_records() {
    for (TimerRecord& t : g_timers) {
        std::lock_guard lock(t.lock);
        if (t.id) pw::kill_timer(display_window(), t.id);
        t.id = 0;
        t.running = 0;
    }
}

}  // namespace

void TimerFired(unsigned id) {
    if (id == 0 || id > kTimers) return;
    TimerRecord& t = g_timers[id - 1];
    std::lock_guard lock(t.lock);
    t.running = 0;
    pw::kill_timer(display_window(), id);  // one-shot; the recorded id stays
}

void timers_load() {
    clear_records();
}

}  // namespace mirtel

using namespace mirtel;

extern "C" {

void _TimerSet(unsigned char number, unsigned int ticks) {
    if (number >= kTimers) return;
    TimerRecord& t = g_timers[number];
    std::lock_guard lock(t.lock);
    pw::Hwnd window = display_window();
    if (t.id) {
        pw::kill_timer(window, t.id);
        t.id = 0;
        t.running = 0;
    }
    // Without the display window there is nothing to run the timer on: it
    // stays not running, as a window timer that could not be created.
    if (!window) return;
    uint64_t ms = static_cast<uint64_t>(ticks) * 10;
    if (ms > kMaxIntervalMs) ms = kMaxIntervalMs;
    unsigned id = number + 1u;
    pw::set_timer(window, id, static_cast<unsigned>(ms));
    t.id = id;
    t.running = 1;
}

short _TimerTest(unsigned char number) {
    if (number >= kTimers) return -1;
    TimerRecord& t = g_timers[number];
    std::lock_guard lock(t.lock);
    if (!t.running) return 0;
    return t.id ? 1 : -1;
}

}  // extern "C"
