// Idle tracking: keys posted by the host, key-downs handled by the window
// thread, and the handled count seen when the terminal thread last waited for
// a key with an empty queue.
#include "idle.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "mirtel.h"

namespace mirtel {
namespace {

std::mutex g_mutex;
std::condition_variable g_changed;
uint64_t g_posted = 0;
uint64_t g_handled = 0;
int64_t g_seen_waiting = -1;  // g_handled at the last wait with an empty queue

}  // namespace

void idle_key_posted() {
    std::lock_guard lock(g_mutex);
    ++g_posted;
}

void idle_key_handled() {
    std::lock_guard lock(g_mutex);
    ++g_handled;
}

void idle_terminal_waiting() {
    {
        std::lock_guard lock(g_mutex);
        if (g_seen_waiting == static_cast<int64_t>(g_handled)) return;
        g_seen_waiting = static_cast<int64_t>(g_handled);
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
                                         g_seen_waiting >= static_cast<int64_t>(g_handled);
                              })
               ? 1
               : 0;
}
