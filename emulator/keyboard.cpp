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
//   KeyBoardPut ── keyboard lock ──┬─ a _Wait pending: woken, whatever the key
//                                  ├─ a key or a typed character, keypad
//                                  │  enabled, room: queued
//                                  └─ the same, queue full: dropped
//               ── lock released ──── full: OS_Beep(10)
//
// Both under the one lock: the _Wait a key-down ends finds the key queued,
// and a _Wait begun after the key does not end for it.
#include "keyboard.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "clock.h"
#include "display_coding.h"
#include "handoff.h"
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

// The keyboard lock guards the slots, both positions, the enabled flag, the
// typing state and the wait record. The flag is also read without the lock,
// hence atomic.
std::mutex g_lock;
std::condition_variable g_key_queued;
// Bumped when a key is queued: what a key test on the running clock waits on.
pw::WaitWord g_key_word;
uint8_t g_slots[256];
uint8_t g_typed[256];  // the typed character of a slot whose key code is 0
uint8_t g_write = 0;
int g_read = -1;
std::atomic<uint8_t> g_enabled{1};
// Whether the queue holds a key, kept beside the read position for readers
// that must not take the lock (a paint watcher).
std::atomic<bool> g_holds_keys{false};
// While a text entry waits: the bytes it takes as typed characters.
bool g_typing = false;
bool g_typing_dos = true;
bool g_typeable[256];

// The wait record of _Wait: `g_waiting` while one is in progress, `g_woken`
// once a key-down has ended it.
std::condition_variable g_wait_woken;
bool g_waiting = false;
bool g_woken = false;

std::atomic<MirtelInputHook> g_input_hook{nullptr};

// For a recorder of sessions: each slot's key-down as it came, and how it
// reached the terminal (MIRTEL_RECORD_SETTLED, _AHEAD, _CUT). Told to the
// record hook once it took effect: taken from the queue, or, for one that
// ended a _Wait, also when it goes unread. Keys that never took effect (the
// keypad disabled, the queue emptied) are not told.
struct SlotRecord {
    unsigned vk = 0;
    char32_t ch = 0;
    int how = MIRTEL_RECORD_SETTLED;
    bool alt = false;
    int what = MIRTEL_RECORD_KEY;
};
SlotRecord g_records[256];
std::atomic<MirtelRecordHook> g_record_hook{nullptr};

void tell(const SlotRecord& r) {
    if (MirtelRecordHook hook = g_record_hook.load())
        hook(r.what, r.how, r.vk, r.alt ? 1 : 0, static_cast<unsigned>(r.ch));
}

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
    if (pw::detail::clock_stopped()) {
        pw::clock_wait_until(g_key_queued, lock, pw::clock_now() + kEmptyWait,
                             [] { return g_read >= 0; });
        return g_read >= 0;
    }
    // On the running clock the wait is on a word of its own, with the lock
    // let go: a mutex taken back from a condition variable's wait is marked
    // as wanted, and letting it go then costs a system call on every pass.
    const uint32_t seen = g_key_word.value();
    lock.unlock();
    g_key_word.sleep(seen, static_cast<int>(kEmptyWait.count()));
    lock.lock();
    return g_read >= 0;
}

// Under the lock: the byte the character is typed as in the entry waiting
// now, or 0. Signs have no character of their own on a PC keyboard, and a
// Unicode character that the display coding lacks types nothing.
uint8_t typed_byte_locked(char32_t ch) {
    if (!g_typing || ch < 0x20 || (ch >= '0' && ch <= '9') || ch == '.' || ch == '*') return 0;
    uint8_t dos = coding::unicode_to_dos(ch);
    if (!dos) return 0;
    uint8_t b = g_typing_dos ? dos : coding::dos_to_win(dos);
    bool sign = g_typing_dos ? coding::is_sign_dos(b) : coding::is_sign_win(b);
    return !sign && g_typeable[b] ? b : 0;
}

// Under the lock: the queue emptied, the keypad enabled; the keys in it that
// ended a wait go to *cut (at most 256), their number is the answer.
int reset_locked(SlotRecord* cut) {
    int cuts = 0;
    for (int i = g_read; i >= 0;) {
        if (g_records[i].how == MIRTEL_RECORD_CUT) cut[cuts++] = g_records[i];
        i = (i + 1) & 0xFF;
        if (i == g_write) break;
    }
    g_read = -1;
    g_write = 0;
    g_holds_keys = false;
    g_enabled.store(1, std::memory_order_relaxed);
    return cuts;
}

// Under the lock: the oldest entry, removed; its typed character in *typed,
// what the record hook is to be told of it in *record.
uint8_t take_locked(uint8_t* typed, SlotRecord* record) {
    uint8_t code = g_slots[g_read];
    if (typed) *typed = code ? 0 : g_typed[g_read];
    *record = g_records[g_read];
    g_read = (g_read + 1) & 0xFF;
    if (g_read == g_write) g_read = -1;
    g_holds_keys = g_read >= 0;
    return code;
}

}  // namespace

bool KeyBoardPut(unsigned vk, bool alt, char32_t ch) {
    uint8_t code = vk < 256 ? g_table[vk] : 0;
    uint8_t typed = 0;
    bool woke = false, queued = false, full = false;
    SlotRecord record{vk, 0, MIRTEL_RECORD_SETTLED, alt, MIRTEL_RECORD_KEY};
    const bool recording = g_record_hook.load() != nullptr;
    if (recording && !idle_settled_now()) record.how = MIRTEL_RECORD_AHEAD;
    {
        std::lock_guard lock(g_lock);
        if (g_waiting && !g_woken) {
            g_woken = true;
            woke = true;
            record.how = MIRTEL_RECORD_CUT;
        }
        if (!alt && ch) typed = typed_byte_locked(ch);
        if (typed) code = 0;
        if ((code || typed) && g_enabled.load(std::memory_order_relaxed)) {
            full = g_read >= 0 && g_write == g_read;
            if (!full) {
                if (typed) {
                    record.what = MIRTEL_RECORD_TYPED;
                    record.ch = ch;
                }
                g_records[g_write] = record;
                g_slots[g_write] = code;
                g_typed[g_write] = typed;
                if (g_read < 0) g_read = g_write;
                ++g_write;  // wraps after the last slot
                g_holds_keys = true;
                queued = true;
            }
        }
    }
    if (woke) g_wait_woken.notify_one();
    if (queued) {
        g_key_queued.notify_one();
        g_key_word.bump();
    }
    // Not queued, but it ended the wait all the same.
    if (woke && !queued) tell(record);
    // A full queue beeps after the lock is let go: the terminal thread
    // drains the queue meanwhile.
    if (full) OS_Beep(10);
    return queued && typed;
}

void keyboard_begin_typing(const bool typeable[256], bool dos866) {
    std::lock_guard lock(g_lock);
    std::copy(typeable, typeable + 256, g_typeable);
    g_typing_dos = dos866;
    g_typing = true;
}

void keyboard_end_typing() {
    SlotRecord cut[256];
    int cuts = 0;
    {
        std::lock_guard lock(g_lock);
        g_typing = false;
        if (g_read < 0) return;
        // Keys stay in order; typed characters, which only the entry reads, go.
        int kept = 0;
        uint8_t keys[256];
        SlotRecord records[256];
        do {
            if (g_slots[g_read]) {
                records[kept] = g_records[g_read];
                keys[kept++] = g_slots[g_read];
            } else if (g_records[g_read].how == MIRTEL_RECORD_CUT) {
                cut[cuts++] = g_records[g_read];
            }
            g_read = (g_read + 1) & 0xFF;
        } while (g_read != g_write);
        g_read = kept ? 0 : -1;
        g_write = static_cast<uint8_t>(kept);
        g_holds_keys = kept > 0;
        std::copy(keys, keys + kept, g_slots);
        std::copy(records, records + kept, g_records);
    }
    for (int i = 0; i < cuts; ++i) tell(cut[i]);
}

unsigned char keyboard_get_typed(unsigned char* typed) {
    *typed = 0;
    SlotRecord record;
    uint8_t code;
    {
        std::unique_lock lock(g_lock);
        if (!waiting_test(lock)) return 0;
        code = take_locked(typed, &record);
    }
    tell(record);
    return code;
}

void keyboard_record_close() {
    if (!g_record_hook.load()) return;
    tell({0, 0, idle_settled_now() ? MIRTEL_RECORD_SETTLED : MIRTEL_RECORD_AHEAD, false,
          MIRTEL_RECORD_CLOSE});
}

void input_observed(unsigned vk, bool alt, char32_t ch, bool typed) {
    if (MirtelInputHook hook = g_input_hook.load()) hook(vk, alt ? 1 : 0, ch, typed ? 1 : 0);
}

unsigned char keyboard_typeable(char32_t ch) {
    std::lock_guard lock(g_lock);
    return typed_byte_locked(ch);
}

bool keyboard_holds_keys() {
    return g_holds_keys.load();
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
    SlotRecord record;
    uint8_t code;
    {
        std::unique_lock lock(g_lock);
        if (!waiting_test(lock)) return 0;
        code = take_locked(nullptr, &record);
    }
    tell(record);
    return code;
}

void _KeyBoardReset(void) {
    // Keys that ended a wait took effect although nobody reads them.
    SlotRecord cut[256];
    int cuts;
    {
        std::lock_guard lock(g_lock);
        cuts = reset_locked(cut);
    }
    for (int i = 0; i < cuts; ++i) tell(cut[i]);
}

void MirtelSetRecordHook(MirtelRecordHook hook) {
    g_record_hook = hook;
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
    idle_timed_wait(true);
    pw::clock_wait_until(g_wait_woken, lock,
                         pw::clock_now() + std::chrono::milliseconds(ticks * 10u),
                         [] { return g_woken; });
    g_waiting = false;
    idle_timed_wait(false);
}

int MirtelCanType(unsigned ch) {
    return keyboard_typeable(ch) ? 1 : 0;
}

void MirtelSetInputHook(MirtelInputHook hook) {
    g_input_hook = hook;
}

MirtelCollFn SetIsNeedToCallColl(MirtelCollFn callback) {
    g_need_to_call_coll = callback;
    return callback;
}

}  // extern "C"
