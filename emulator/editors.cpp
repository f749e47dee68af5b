// The digit editor, the PIN editor and the blinking prompt. They show two
// lines with display_uni: a first line on mid-size row 1 and a second line on
// row 2, which the entry follows. The PIN editor and the blinking prompt
// alternate the first line between two texts every 2 s on timer 1.
#include "editors.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "mirtel.h"
#include "text.h"

namespace mirtel {
namespace {

constexpr int kPromptCells = 16;
constexpr int kDecLineBytes = 32;  // the prompt part of the digit editor's line
constexpr int kDecMaxDigits = 16;
constexpr int kPinMaxDigits = 12;
constexpr int kPinLineBytes = 31;  // prefix and one star per digit
constexpr unsigned char kBlinkTimer = 1;
constexpr unsigned kBlinkTicks = 200;

char g_dec_line[kDecLineBytes + kDecMaxDigits + 1];
char g_dec_digits[kDecMaxDigits + 1];
char g_pin_line[kPinLineBytes + 1];
char g_pin_digits[kPinMaxDigits + 1];
unsigned char g_blink_phase = 0;

// Flips the phase each time timer 1 has run out, and starts it again.
void blink_step() {
    if (_TimerTest(kBlinkTimer) == 1) return;
    _TimerSet(kBlinkTimer, kBlinkTicks);
    g_blink_phase ^= 1;
}

const char* blink_line(const char* text_a, const char* text_b) {
    return g_blink_phase ? text_a : text_b;
}

size_t copy_prefix(char* out, const char* text, size_t limit) {
    const size_t n = text ? strnlen(text, limit) : 0;
    std::memcpy(out, text ? text : "", n);
    out[n] = 0;
    return n;
}

}  // namespace
}  // namespace mirtel

using namespace mirtel;

extern "C" {

unsigned char enter_dec(const char* line1, const char* line2, char* buffer,
                        unsigned char max_digits, MirtelIdleFn idle) {
    if (!buffer) return MIRTEL_CANCELLED;
    const unsigned char was_enabled = editor_take_keypad();
    size_t line_length = copy_prefix(g_dec_line, line2, kDecLineBytes);
    int w = line2 ? CountCells(line2, kDecLineBytes + 1) : 0;
    if (w > kPromptCells) w = kPromptCells;
    int max = max_digits;
    if (max > kPromptCells - w) max = kPromptCells - w;
    if (max == 0) return MIRTEL_CANCELLED;

    int count = static_cast<int>(strnlen(buffer, static_cast<size_t>(max)));
    std::memcpy(g_dec_digits, buffer, static_cast<size_t>(count));
    std::memcpy(g_dec_line + line_length, buffer, static_cast<size_t>(count));
    line_length += static_cast<size_t>(count);
    g_dec_line[line_length] = 0;
    display_uni(line1, g_dec_line);

    for (;;) {
        if (unsigned char stop = editor_idle(idle)) return stop;
        if (!_KeyBoardTest()) continue;
        const unsigned char key = _KeyBoardGet();
        if (key == key::kCancel) {
            editor_restore_keypad(was_enabled);
            return MIRTEL_CANCELLED;
        }
        if (key == key::kEnter) {
            std::memcpy(buffer, g_dec_digits, static_cast<size_t>(count));
            buffer[count] = 0;
            editor_restore_keypad(was_enabled);
            return MIRTEL_ENTERED;
        }
        if (is_digit_key(key) && count < max) {
            g_dec_digits[count++] = static_cast<char>(key);
            g_dec_line[line_length++] = static_cast<char>(key);
            g_dec_line[line_length] = 0;
        } else if (key == key::kClear && count > 0) {
            --count;
            g_dec_line[--line_length] = 0;
        }
        display_uni(line1, g_dec_line);
    }
}

unsigned char enter_pin(const char* text_a, const char* prefix, const char* text_b, char* pin,
                        unsigned char max_digits, MirtelIdleFn idle) {
    if (!pin) return MIRTEL_CANCELLED;
    const unsigned char was_enabled = editor_take_keypad();
    const int max = max_digits < kPinMaxDigits ? max_digits : kPinMaxDigits;
    int count = 0;
    pin[0] = 0;
    size_t line_length = copy_prefix(g_pin_line, prefix, kPinLineBytes);
    g_blink_phase = 0;

    // Two short beeps 50 ms apart; then timer 1 runs out at its first message,
    // so that the first line starts with text A.
    OS_Beep(100);
    _TimerSet(kBlinkTimer, 5);
    while (_TimerTest(kBlinkTimer) == 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    OS_Beep(100);
    _TimerSet(kBlinkTimer, 0);

    unsigned char stop = editor_idle(idle);
    for (;;) {
        if (stop) {
            editor_restore_keypad(was_enabled);
            return stop;
        }
        if (_KeyBoardTest()) {
            const unsigned char key = _KeyBoardGet();
            if (key == key::kCancel) {
                editor_restore_keypad(was_enabled);
                return MIRTEL_CANCELLED;
            }
            if (key == key::kEnter) break;
            // A digit needs room for its star on the line as well.
            if (is_digit_key(key) && count < max && line_length < kPinLineBytes) {
                g_pin_line[line_length++] = '*';
                g_pin_line[line_length] = 0;
                g_pin_digits[count++] = static_cast<char>(key);
            } else if (key == key::kClear && count > 0) {
                g_pin_line[--line_length] = 0;
                --count;
            }
        }
        blink_step();
        display_uni(blink_line(text_a, text_b), g_pin_line);
        stop = editor_idle(idle);
    }
    std::memset(pin, 0, static_cast<size_t>(max));
    std::memcpy(pin, g_pin_digits, static_cast<size_t>(count));
    pin[count] = 0;
    editor_restore_keypad(was_enabled);
    return MIRTEL_ENTERED;
}

unsigned char SelectMode(int, const char* text_a, const char* text_b, const char* line2,
                         MirtelIdleFn idle) {
    const unsigned char was_enabled = editor_take_keypad();
    g_blink_phase = 0;
    _TimerSet(kBlinkTimer, 0);
    if (editor_idle(idle)) {
        editor_restore_keypad(was_enabled);
        return MIRTEL_IDLE_STOPPED;
    }
    for (;;) {
        if (_KeyBoardTest()) {
            const unsigned char key = _KeyBoardGet();
            editor_restore_keypad(was_enabled);
            return key;
        }
        blink_step();
        display_uni(blink_line(text_a, text_b), line2);
        if (editor_idle(idle)) {
            editor_restore_keypad(was_enabled);
            return MIRTEL_IDLE_STOPPED;
        }
    }
}

}  // extern "C"
