#include "clock.h"

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace pw {
namespace {

// One wait on the stopped clock, on its waiter's stack: the condition
// variable that wakes it, its mutex, and the last advance it has looked at.
struct StoppedWait {
    std::condition_variable* cv;
    std::mutex* mutex;
    uint64_t seen;
    StoppedWait* next;
};

std::atomic<bool> g_stopped{false};

// Guards the stopped time, the count of advances and the list of waits. A
// waiter takes it while holding its own mutex; an advance never takes a
// waiter's mutex while holding this one.
std::mutex g_mutex;
std::condition_variable g_waits_changed;
Clock::time_point g_now;
uint64_t g_advances = 0;
// The sync points asked of a running clock (clock_advance(0)).
std::atomic<uint64_t> g_running_advances{0};
StoppedWait* g_waits = nullptr;
unsigned g_wait_count = 0;

bool all_waits_seen(uint64_t advances) {
    for (StoppedWait* w = g_waits; w; w = w->next)
        if (w->seen < advances) return false;
    return true;
}

}  // namespace

namespace detail {

bool clock_stopped() {
    return g_stopped.load(std::memory_order_acquire);
}

bool wait_stopped(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                  Clock::time_point deadline, bool (*done)(void*), void* context) {
    StoppedWait self{&cv, lock.mutex(), 0, nullptr};
    {
        std::lock_guard clock(g_mutex);
        self.next = g_waits;
        g_waits = &self;
        ++g_wait_count;
    }
    bool result = false;
    for (;;) {
        if (done(context)) {
            result = true;
            break;
        }
        bool due;
        {
            std::lock_guard clock(g_mutex);
            due = g_now >= deadline;
            if (!due) self.seen = g_advances;
        }
        if (due) break;
        g_waits_changed.notify_all();
        cv.wait(lock);
    }
    {
        std::lock_guard clock(g_mutex);
        for (StoppedWait** w = &g_waits; *w; w = &(*w)->next)
            if (*w == &self) {
                *w = self.next;
                break;
            }
        --g_wait_count;
    }
    g_waits_changed.notify_all();
    return result;
}

}  // namespace detail

Clock::time_point clock_now() {
    uint64_t advances;
    return clock_now(&advances);
}

Clock::time_point clock_now(uint64_t* advances) {
    if (!detail::clock_stopped()) {
        *advances = g_running_advances.load(std::memory_order_acquire);
        return Clock::now();
    }
    std::lock_guard clock(g_mutex);
    *advances = g_advances;
    return g_now;
}

void clock_sleep_for(Clock::duration d) {
    if (!detail::clock_stopped()) {
        std::this_thread::sleep_for(d);
        return;
    }
    // Nothing but the clock ends this wait.
    static std::mutex mutex;
    static std::condition_variable never;
    std::unique_lock lock(mutex);
    clock_wait_until(never, lock, clock_now() + d, [] { return false; });
}

void clock_stop() {
    std::lock_guard clock(g_mutex);
    if (g_stopped.load(std::memory_order_relaxed)) return;
    g_now = Clock::now();
    // Advances go on counting from the sync points of the running clock.
    g_advances = g_running_advances.load(std::memory_order_acquire);
    g_stopped.store(true, std::memory_order_release);
}

void clock_advance(Clock::duration d) {
    if (!detail::clock_stopped()) {
        window_catch_up_clock(g_running_advances.fetch_add(1, std::memory_order_acq_rel) + 1);
        return;
    }
    uint64_t advances;
    std::vector<std::pair<std::mutex*, std::condition_variable*>> woken;
    {
        std::lock_guard clock(g_mutex);
        g_now += d;
        advances = ++g_advances;
        for (StoppedWait* w = g_waits; w; w = w->next) woken.emplace_back(w->mutex, w->cv);
    }
    // Under each waiter's mutex, so that a waiter between its look at the
    // time and its sleep cannot miss the notification.
    for (auto& [mutex, cv] : woken) {
        std::lock_guard lock(*mutex);
        cv->notify_all();
    }
    {
        std::unique_lock clock(g_mutex);
        g_waits_changed.wait(clock, [&] { return all_waits_seen(advances); });
    }
    window_catch_up_clock(advances);
}

unsigned clock_waits() {
    std::lock_guard clock(g_mutex);
    return g_wait_count;
}

}  // namespace pw
