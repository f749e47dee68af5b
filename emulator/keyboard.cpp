// The keypad: the translation from PC keys to terminal keys, the key queue
// between the window thread and the terminal thread, the enabled flag, and
// the waiting calls built on them.
//
// The queue is a ring of 256 slots. The write position names the slot the
// next key goes into; the read position names the oldest waiting key, or is
// -1 when the queue is empty. The queue is full when the write position has
// come round to the read position, so all 256 slots hold keys.
#include "keyboard.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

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

// The keyboard lock guards the slots, both positions and the enabled flag.
// The flag is also read without the lock, hence atomic.
std::mutex g_lock;
std::condition_variable g_key_queued;
uint8_t g_slots[256];
uint8_t g_write = 0;
int g_read = -1;
std::atomic<uint8_t> g_enabled{1};
// Whether the queue holds a key, kept beside the read position for readers
// that must not take the lock (a paint watcher).
std::atomic<bool> g_holds_keys{false};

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
    g_key_queued.wait_for(lock, kEmptyWait, [] { return g_read >= 0; });
    return g_read >= 0;
}

}  // namespace

void KeyBoardPut(unsigned vk) {
    uint8_t code = g_table[vk & 0xFF];
    if (!code) return;
    bool full = false;
    {
        std::lock_guard lock(g_lock);
        if (!g_enabled.load(std::memory_order_relaxed)) return;
        full = g_read >= 0 && g_write == g_read;
        if (!full) {
            g_slots[g_write] = code;
            if (g_read < 0) g_read = g_write;
            ++g_write;  // wraps after the last slot
            g_holds_keys = true;
        }
    }
    // A full queue beeps after the lock is let go: the terminal thread
    // drains the queue meanwhile.
    if (full)
        OS_Beep(10);
    else
        g_key_queued.notify_one();
}

void keyboard_load() {
    build_table();
    FirstInitKeyBoard();
}

bool keyboard_holds_keys() {
    return g_holds_keys.load();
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
    g_holds_keys = g_read >= 0;
    return code;
}

void _KeyBoardReset(void) {
    std::lock_guard lock(g_lock);
    g_read = -1;
    g_write = 0;
    g_holds_keys = false;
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

MirtelCollFn SetIsNeedToCallColl(MirtelCollFn callback) {
    g_need_to_call_coll = callback;
    return callback;
}

}  // extern "C"
