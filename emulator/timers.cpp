// The five one-shot timers, run on window timers of the display window, and
// the wait that a key-down cuts short.
//
// Timer n uses the window timer with id n + 1. Its record (window-timer id,
// running flag) is guarded by a lock of its own: the terminal thread starts
// and tests the timer, the window thread marks it expired.
#include "timers.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "display.h"
#include "idle.h"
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

// The wake-up record of _Wait. One lock and one condition variable live as
// long as the library; `waiting` says a _Wait is in progress, `woken` that a
// key-down has ended it. The window thread only touches them under the lock,
// so it never signals a wait that has already ended.
std::mutex g_wait_lock;
std::condition_variable g_wait_woken;
bool g_waiting = false;
bool g_woken = false;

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

bool timed_wait_in_progress() {
    return g_waiting;
}

bool WaitWakeUp(KeyQueuing queue, unsigned vk, bool alt, char32_t ch) {
    bool answer = false;
    {
        std::lock_guard lock(g_wait_lock);
        if (queue) answer = queue(vk, alt, ch);
        if (!g_waiting) return answer;
        g_woken = true;
    }
    g_wait_woken.notify_one();
    return answer;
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

void _Wait(unsigned short ticks) {
    std::unique_lock lock(g_wait_lock);
    g_waiting = true;
    g_woken = false;
    idle_timed_wait(true);
    g_wait_woken.wait_for(lock, std::chrono::milliseconds(ticks * 10u), [] { return g_woken; });
    g_waiting = false;
    idle_timed_wait(false);
}

}  // extern "C"
