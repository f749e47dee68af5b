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
//
// Typing: while a text entry waits, a key-down that typed a character one of
// the entry's layers holds is queued as that character instead of as its key
// (the character in the display coding, the slot's key code 0). The
// characters of the text keys themselves (the digits, '.' and '*') are never
// typed so: their keys keep their meaning. A system key-down (with Alt)
// types nothing.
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

// Window thread: one key-down with its virtual-key number and the
// character it typed (Unicode, 0 for none). It ends a pending _Wait, whatever
// the key, and queues the key in the same step. Answers whether it was queued
// as a typed character.
bool KeyBoardPut(unsigned vk, bool alt, char32_t ch);
// Terminal thread: a text entry starts waiting; `typeable` marks the bytes
// (display coding) its layers hold, coded as `dos866` says.
void keyboard_begin_typing(const bool typeable[256], bool dos866);
// Terminal thread: the entry ends; typed characters still queued are dropped.
void keyboard_end_typing();
// Terminal thread: _KeyBoardGet, also giving the typed character of the
// slot (0 for a key).
unsigned char keyboard_get_typed(unsigned char* typed);
// Any thread: the byte a typed character would be queued as now, or 0.
unsigned char keyboard_typeable(char32_t ch);
// Window thread: tells the host's input hook (MirtelSetInputHook) how a
// key-down was taken.
void input_observed(unsigned vk, bool alt, char32_t ch, bool typed);
// Window thread: the window is closed; tells the record hook.
void keyboard_record_close();
// Any thread, without the lock: whether a key waits in the queue.
bool keyboard_holds_keys();
// Library start: the lock, the translation table, FirstInitKeyBoard.
void keyboard_load();
// End of FirstInit: from now on FirstInitKeyBoard blanks its three cells.
void keyboard_mark_initialised();

}  // namespace mirtel
