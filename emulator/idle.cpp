// Idle tracking: keys posted by the host, key-downs handled by the window
// thread, and the handled count seen when the terminal thread last waited for
// a key with an empty queue and a settled screen.
//
// Settled: two key tests in a row found the queue empty, no key-down came in
// between and display memory did not change between them. Editors that test
// for a key before they first draw (the PIN entry, the blinking prompt) have
// then drawn, and a screen that redraws itself each pass with the same dots
// still settles. Code that knows it has drawn and only waits from now on (the
// menu) says so, and the first key test then counts as the second.
#include "idle.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "display.h"
#include "keyboard.h"
#include "mirtel.h"

namespace mirtel {
namespace {

std::mutex g_mutex;
std::condition_variable g_changed;
// Changed under the mutex; atomic for MirtelKeysPending, which takes no lock.
std::atomic<uint64_t> g_posted{0};
std::atomic<uint64_t> g_handled{0};
int64_t g_seen_waiting = -1;  // g_handled at the last wait with an empty queue
int64_t g_seen_settled = -1;  // g_handled when the screen last settled
// A _Wait in progress, and g_handled when it began.
bool g_in_timed_wait = false;
uint64_t g_timed_wait_after = 0;

// Terminal thread only: display memory and the handled count at the last
// key test that found the queue empty.
uint8_t g_last_display[1024];
int64_t g_last_handled = -1;

}  // namespace

void idle_key_posted() {
    std::lock_guard lock(g_mutex);
    ++g_posted;
}

void idle_key_handled() {
    std::lock_guard lock(g_mutex);
    ++g_handled;
}

bool idle_settled_now() {
    std::lock_guard lock(g_mutex);
    return g_seen_settled >= static_cast<int64_t>(g_handled.load());
}

void idle_timed_wait(bool begins) {
    {
        std::lock_guard lock(g_mutex);
        g_in_timed_wait = begins;
        g_timed_wait_after = g_handled;
    }
    g_changed.notify_all();
}

void idle_terminal_drawn() {
    std::memcpy(g_last_display, display_memory(), sizeof g_last_display);
    std::lock_guard lock(g_mutex);
    g_last_handled = static_cast<int64_t>(g_handled);
}

void idle_terminal_waiting() {
    const uint8_t* display = display_memory();
    const bool same_screen = std::memcmp(display, g_last_display, sizeof g_last_display) == 0;
    if (!same_screen) std::memcpy(g_last_display, display, sizeof g_last_display);
    {
        std::lock_guard lock(g_mutex);
        const int64_t handled = static_cast<int64_t>(g_handled);
        const bool settled = same_screen && g_last_handled == handled;
        g_last_handled = handled;
        const bool news = g_seen_waiting != handled || (settled && g_seen_settled != handled);
        g_seen_waiting = handled;
        if (settled) g_seen_settled = handled;
        if (!news) return;
    }
    g_changed.notify_all();
}

}  // namespace mirtel

using namespace mirtel;

extern "C" int MirtelWaitIdle(unsigned timeout_ms) {
    std::unique_lock lock(g_mutex);
    return g_changed.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                              [] {
                                  return g_handled >= g_posted &&
                                         g_seen_settled >= static_cast<int64_t>(g_handled);
                              })
               ? 1
               : 0;
}

extern "C" int MirtelWaitTaking(unsigned timeout_ms) {
    std::unique_lock lock(g_mutex);
    return g_changed.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                              [] {
                                  return g_handled >= g_posted &&
                                         g_seen_waiting >= static_cast<int64_t>(g_handled);
                              })
               ? 1
               : 0;
}

extern "C" int MirtelWaitTimedWait(unsigned timeout_ms) {
    std::unique_lock lock(g_mutex);
    return g_changed.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                              [] {
                                  return g_handled >= g_posted && g_in_timed_wait &&
                                         g_timed_wait_after >= g_handled;
                              })
               ? 1
               : 0;
}

extern "C" int MirtelKeysPending(void) {
    // The handled count first: a key-down is queued before it counts as
    // handled, so a key is seen either not yet handled or in the queue.
    const uint64_t handled = g_handled.load();
    return g_posted.load() > handled || keyboard_holds_keys() ? 1 : 0;
}
