// The keypad: key translation, the key queue and its lock.
//
// Terminal key codes (one byte; 0 = no key, never queued) and the PC keys
// that give them:
//
//   key        code      PC key (virtual-key number)
//   0 ... 9    48 ... 57 main-block digits (0x30 ... 0x39)
//   Clear      12        Backspace (0x08)
//   Enter      13        Enter, either one (0x0D)
//   Shift      16        Shift, either one (0x10)
//   Cancel     27        Esc (0x1B)
//   Up         38        Up arrow (0x26)
//   Down       40        Down arrow (0x28)
//   Star       42        '*' of the numeric keypad (0x6A)
//   Dot        45        '.' of the main block (0xBE)
//   F1         112       F1 (0x70)
//   F4         115       F4 (0x73)
//
// Every other PC key, the numeric keypad's digits among them, is ignored.
#pragma once

#include <cstdint>

#include "mirtel.h"

namespace mirtel {

// The terminal key codes of the table above, as the library uses them.
namespace key {
constexpr unsigned char kClear = MIRTEL_KEY_CLEAR;
constexpr unsigned char kEnter = MIRTEL_KEY_ENTER;
constexpr unsigned char kShift = MIRTEL_KEY_SHIFT;
constexpr unsigned char kCancel = MIRTEL_KEY_CANCEL;
constexpr unsigned char kUp = MIRTEL_KEY_UP;
constexpr unsigned char kDown = MIRTEL_KEY_DOWN;
constexpr unsigned char kStar = MIRTEL_KEY_STAR;
constexpr unsigned char kDot = MIRTEL_KEY_DOT;
constexpr unsigned char kF1 = MIRTEL_KEY_F1;
constexpr unsigned char kF4 = MIRTEL_KEY_F4;
}  // namespace key

// Window thread: one key-down with its virtual-key number. It ends a pending
// _Wait, whatever the key, and queues the key's terminal code (keys below 256
// that map to one) in the same step.
void key_down(uintptr_t vk);
// Library start: the lock, the translation table, FirstInitKeyBoard.
void keyboard_load();
// End of FirstInit: from now on FirstInitKeyBoard blanks its three cells.
void keyboard_mark_initialised();

}  // namespace mirtel
