// The dialogue steps that wait for the operator: a number or a text entered
// against a catalogue prompt, yes/no questions, and notices that stay for two
// seconds or until Enter.
#pragma once

#include <cstdint>

#include "mirtel.h"

namespace app {

// Prompt fields: 32 characters and a terminating zero.
constexpr unsigned kPromptWidth = 32;

// Digit entry with the two lines of the message as the prompt. In the first
// line the byte 0x0E stands for "Введите"; a second line ending in 0x0D is
// shown without it and without the arrow that is otherwise appended.
// 0: Enter (buffer holds the digits); 255: Cancel; else the idle function's
// value. The buffer changes only on 0.
uint8_t ask_number(uint16_t number, char* buffer, uint8_t max_digits, MirtelIdleFn idle);
// Text entry with the message's first line over the given second line.
uint8_t ask_text(uint16_t number, const char* line2, char* buffer, uint8_t max_length,
                 MirtelIdleFn idle);

// "Да - Ent,  нет - Esc" on the bottom row.
void show_yes_no_hint();
// Texts (each shown when not empty) and the hint, then one key: 1 for Enter, else 0.
uint8_t ask_confirm(const char* first, const char* second);
// The message and the hint, then one key: 0 for Enter, else 255; the screen
// is left cleared.
uint8_t ask_confirm_msg(uint16_t number);

// The message for two seconds; a key ends it early and stays queued.
void notice_timed(uint16_t number);
// The message with a blinking "Продолжить - VAL" until Enter; returns 0.
uint8_t notice_continue(uint16_t number);
// "Продолжить - " and the blinking "VAL" on the bottom row until Enter, or
// also until the collection request (254) when collection_stops is set.
void continue_prompt(bool collection_stops);

// Formats a catalogue text whose only conversions are %s with an optional
// "-", width and precision (and %%), with the texts first and second; any
// other conversion is copied as it stands. Always zero-terminated within size.
void format_texts(char* out, unsigned size, const char* format, const char* first,
                  const char* second);

}  // namespace app
