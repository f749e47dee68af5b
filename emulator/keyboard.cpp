// The keypad: the translation from PC keys to terminal keys, the key queue
// between the window thread and the terminal thread, the enabled flag, the
// waiting calls built on them, and the wait that a key-down cuts short.
//
// The queue is a ring of 256 slots. The write position names the slot the
// next key goes into; the read position names the oldest waiting key, or is
// -1 when the queue is empty. The queue is full when the write position has
// come round to the read position, so all 256 slots hold keys.
//
// A key-down, on the window thread:
//
//   key_down(vk) ── keyboard lock ──┬─ a _Wait pending: woken
//                                   ├─ mapped, keypad enabled, room: queued
//                                   └─ mapped, keypad enabled, full: dropped
//                ── lock released ──── full: OS_Beep(10)
//
// Both under the one lock: the _Wait a key-down ends finds the key queued,
// and a _Wait begun after the key does not end for it.
#include "keyboard.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "clock.h"
#include "idle.h"
#include "mirtel.h"
#include "virtual_keys.h"
#include "window.h"

extern "C" {
MirtelKeyboardHook OnKeyboardTest = nullptr;
}

namespace mirtel {
namespace {

constexpr auto kEmptyWait = std::chrono::milliseconds(10);

uint8_t g_table[256];

// The keyboard lock guards the slots, both positions, the enabled flag and
// the wait record. The flag is also read without the lock, hence atomic.
std::mutex g_lock;
std::condition_variable g_key_queued;
uint8_t g_slots[256];
uint8_t g_write = 0;
int g_read = -1;
std::atomic<uint8_t> g_enabled{1};

// The wait record of _Wait: `g_waiting` while one is in progress, `g_woken`
// once a key-down has ended it.
std::condition_variable g_wait_woken;
bool g_waiting = false;
bool g_woken = false;

// Terminal thread only.
MirtelCollFn g_need_to_call_coll = nullptr;
bool g_initialised = false;

void build_table() {
    for (uint8_t& entry : g_table) entry = 0;
    g_table[pw::vk::kBack] = key::kClear;
    g_table[pw::vk::kReturn] = key::kEnter;
    g_table[pw::vk::kShift] = key::kShift;
    g_table[pw::vk::kEscape] = key::kCancel;
    g_table[pw::vk::kUp] = key::kUp;
    g_table[pw::vk::kDown] = key::kDown;
    for (unsigned d = 0; d < 10; ++d) g_table['0' + d] = static_cast<uint8_t>('0' + d);
    g_table[pw::vk::kMultiply] = key::kStar;  // keypad '*'
    g_table[pw::vk::kF1] = key::kF1;
    g_table[pw::vk::kF4] = key::kF4;
    g_table[pw::vk::kOemPeriod] = key::kDot;  // main-block '.'
}

// Entered and left with the lock held. Answers whether a key is waiting; an
// empty queue is waited on for up to 10 ms with the lock released, and a key
// queued meanwhile ends the wait at once.
bool waiting_test(std::unique_lock<std::mutex>& lock) {
    if (!g_enabled.load(std::memory_order_relaxed)) {
        // The box stays open with the lock held: key-downs wait for it.
        pw::message_box("_KeyBoardTest calling\nwhile keyboard is disabled",
                        "Logical contradiction!!!");
        return false;
    }
    if (g_read >= 0) return true;
    // Reported with the lock held: every key counted as handled by then is
    // already queued, so an empty queue means the terminal has taken it.
    idle_terminal_waiting();
    pw::clock_wait_until(g_key_queued, lock, pw::clock_now() + kEmptyWait,
                         [] { return g_read >= 0; });
    return g_read >= 0;
}

}  // namespace

void key_down(uintptr_t vk) {
    const uint8_t code = vk < 256 ? g_table[vk] : 0;
    bool woke = false, queued = false, full = false;
    {
        std::lock_guard lock(g_lock);
        if (g_waiting && !g_woken) {
            g_woken = true;
            woke = true;
        }
        if (code && g_enabled.load(std::memory_order_relaxed)) {
            full = g_read >= 0 && g_write == g_read;
            if (!full) {
                g_slots[g_write] = code;
                if (g_read < 0) g_read = g_write;
                ++g_write;  // wraps after the last slot
                queued = true;
            }
        }
    }
    if (woke) g_wait_woken.notify_one();
    if (queued) g_key_queued.notify_one();
    // A full queue beeps after the lock is let go: the terminal thread
    // drains the queue meanwhile.
    if (full) OS_Beep(10);
}

void keyboard_load() {
    build_table();
    FirstInitKeyBoard();
}

void keyboard_mark_initialised() {
    g_initialised = true;
}

}  // namespace mirtel

using namespace mirtel;

extern "C" {

unsigned char _KeyBoardTest(void) {
    if (OnKeyboardTest) OnKeyboardTest();
    std::unique_lock lock(g_lock);
    return waiting_test(lock) ? 1 : 0;
}

unsigned char _KeyBoardGet(void) {
    std::unique_lock lock(g_lock);
    if (!waiting_test(lock)) return 0;
    uint8_t code = g_slots[g_read];
    g_read = (g_read + 1) & 0xFF;
    if (g_read == g_write) g_read = -1;
    return code;
}

void _KeyBoardReset(void) {
    std::lock_guard lock(g_lock);
    g_read = -1;
    g_write = 0;
    g_enabled.store(1, std::memory_order_relaxed);
}

void _KeyBoardEnable(void) {
    std::lock_guard lock(g_lock);
    g_enabled.store(1, std::memory_order_relaxed);
}

void _KeyBoardDisable(void) {
    std::lock_guard lock(g_lock);
    g_enabled.store(0, std::memory_order_relaxed);
}

unsigned char _GetStatusKeyBoard(void) {
    return g_enabled.load(std::memory_order_relaxed);
}

void FirstInitKeyBoard(void) {
    if (g_initialised) display_small("   ", 0, 14, 0);
    _KeyBoardReset();
}

unsigned char GetChar(MirtelIdleFn idle) {
    unsigned char was_enabled = _GetStatusKeyBoard();
    _KeyBoardReset();
    _KeyBoardEnable();
    for (;;) {
        if (g_need_to_call_coll && g_need_to_call_coll()) {
            _KeyBoardDisable();
            return MIRTEL_COLLECTION_STOP;
        }
        if (idle && idle()) {
            if (!was_enabled) _KeyBoardDisable();
            return MIRTEL_IDLE_STOPPED;
        }
        if (_KeyBoardTest()) {
            unsigned char key = _KeyBoardGet();
            if (!was_enabled) _KeyBoardDisable();
            return key;
        }
    }
}

void _Wait(unsigned short ticks) {
    std::unique_lock lock(g_lock);
    g_waiting = true;
    g_woken = false;
    pw::clock_wait_until(g_wait_woken, lock,
                         pw::clock_now() + std::chrono::milliseconds(ticks * 10u),
                         [] { return g_woken; });
    g_waiting = false;
}

MirtelCollFn SetIsNeedToCallColl(MirtelCollFn callback) {
    g_need_to_call_coll = callback;
    return callback;
}

}  // extern "C"
