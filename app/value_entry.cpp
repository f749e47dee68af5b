/*
 * Builds prompts from catalogue messages in fixed local fields, hands them to the terminal's entry
 * and display calls, and turns the operator's key into a result code. The yes/no questions share
 * one hint row and one wait, which leaves the key queued for the caller to take. The notices end
 * by time or through the blinking continue prompt, which reads keys itself.
 */
#include "value_entry.h"

#include <cstring>

#include "catalogue.h"
#include "os.h"

namespace app {
namespace {

constexpr uint16_t kEnterWordMessage = 82;   // "Введите"
constexpr uint16_t kYesNoMessage = 67;       // "Да -%4.6s,  нет -%4.6s"
constexpr uint16_t kContinueMessage = 1076;  // "Продолжить - "
constexpr uint16_t kEnterKeyMessage = 4;     // "VAL", the terminal's name of Enter
constexpr unsigned kYesNoFormatWidth = 85;

constexpr char kPlaceholder = 0x0E;
constexpr char kNoArrow = 0x0D;
constexpr unsigned char kEnter = MIRTEL_KEY_ENTER;
constexpr unsigned char kCollectionStop = MIRTEL_COLLECTION_STOP;
constexpr unsigned char kBlinkTimer = 0;
constexpr unsigned kBlinkTicks = 40;
constexpr uint16_t kNoticeTicks = 200;

// Appends text to a field of width characters, as far as it fits.
void append_cut(char* field, const char* text, size_t width) {
    size_t used = std::strlen(field);
    if (used >= width) return;
    // strncat adds its zero byte beyond the count, so the field must have width + 1 bytes.
    std::strncat(field, text, width - used);
}

// The first line with the placeholder replaced by the word of message 82.
void expand_placeholder(char* line) {
    char* mark = std::strchr(line, kPlaceholder);
    if (!mark) return;
    size_t at = static_cast<size_t>(mark - line);
    char rest[kPromptWidth + 1];
    // The tail is saved first because the line is cut at the mark and rebuilt in place below.
    std::strcpy(rest, mark + 1);
    char word[kPromptWidth + 1] = {};
    // One cell is held back for the tail: with the mark at 5, room is 26, and a word of that
    // length fills 31 of the 32 cells.
    size_t room = at < kPromptWidth - 1 ? kPromptWidth - 1 - at : 0;
    msg_copy_field(word, kEnterWordMessage, static_cast<uint8_t>(room));
    line[at] = 0;
    append_cut(line, word, kPromptWidth);
    append_cut(line, rest, kPromptWidth);
}

// The second line without its closing 0x0D, or with the arrow.
void finish_second_line(char* line) {
    size_t length = std::strlen(line);
    // The closing byte is a switch for the arrow and is itself never displayed. An empty line gets
    // the arrow too.
    if (length > 0 && line[length - 1] == kNoArrow)
        line[length - 1] = 0;
    else
        append_cut(line, "->", kPromptWidth);
}

// Waits for a key with the keypad's own 10-ms pacing.
void wait_for_key() {
    // Keys pressed before the question appeared are dropped, so an earlier Enter can't answer it.
    // The awaited key is only tested here, not taken.
    os::_KeyBoardReset();
    while (!os::_KeyBoardTest()) {
    }
}

}  // namespace

void format_texts(char* out, unsigned size, const char* format, const char* first,
                  const char* second) {
    if (!out || size == 0) return;
    size_t used = 0;
    auto put = [&](char ch) {
        // One byte stays free for the closing zero; characters beyond that are dropped while
        // parsing goes on.
        if (used + 1 < size) out[used++] = ch;
    };
    const char* texts[2] = {first ? first : "", second ? second : ""};
    unsigned next_text = 0;
    for (const char* p = format ? format : ""; *p; ++p) {
        if (*p != '%') {
            put(*p);
            continue;
        }
        if (p[1] == '%') {
            put('%');
            ++p;
            continue;
        }
        const char* q = p + 1;
        bool left = false;
        if (*q == '-') left = true, ++q;
        // Without a precision the limit is the largest unsigned value, so the text is not cut. The
        // digit loops stop once the number reaches 1000, which keeps it from overflowing.
        unsigned width = 0, precision = ~0u;
        while (*q >= '0' && *q <= '9' && width < 1000) width = width * 10 + (*q++ - '0');
        if (*q == '.') {
            ++q;
            precision = 0;
            while (*q >= '0' && *q <= '9' && precision < 1000)
                precision = precision * 10 + (*q++ - '0');
        }
        if (*q != 's') {
            // Only the percent sign is put and p stays on it, so the following rounds copy the
            // rest: "%5d" comes out as "%5d".
            put(*p);  // not a text conversion: copied as it stands
            continue;
        }
        // A third or later %s takes an empty text but still pads to its width.
        const char* text = next_text < 2 ? texts[next_text] : "";
        ++next_text;
        size_t length = std::strlen(text);
        if (length > precision) length = precision;
        // "%4.6s" with "Ent" has length 3, below the precision of 6, and gets one blank in front.
        size_t pad = width > length ? width - length : 0;
        if (!left)
            for (size_t i = 0; i < pad; ++i) put(' ');
        for (size_t i = 0; i < length; ++i) put(text[i]);
        if (left)
            for (size_t i = 0; i < pad; ++i) put(' ');
        // p now stands on the "s", and the loop's own increment steps past it.
        p = q;
    }
    out[used] = 0;
}

uint8_t ask_number(uint16_t number, char* buffer, uint8_t max_digits, MirtelIdleFn idle) {
    char line1[kPromptWidth + 1] = {};
    char line2[kPromptWidth + 1] = {};
    msg_lines(line1, line2, number, kPromptWidth);
    expand_placeholder(line1);
    finish_second_line(line2);
    return os::enter_dec(line1, line2, buffer, max_digits, idle);
}

uint8_t ask_text(uint16_t number, const char* line2, char* buffer, uint8_t max_length,
                 MirtelIdleFn idle) {
    char line1[kPromptWidth + 1] = {};
    msg_copy_field(line1, number, kPromptWidth);
    return os::enter_alpha_ex(line1, line2 ? line2 : "", buffer, max_length, idle);
}

void show_yes_no_hint() {
    char format[kYesNoFormatWidth + 1] = {};
    msg_copy_field(format, kYesNoMessage, kYesNoFormatWidth);
    char row[44];  // the most that display_small_2 takes, with the zero byte
    format_texts(row, sizeof row, format, "Ent", "Esc");
    os::display_small_2(row, 7, 0, 0);
}

uint8_t ask_confirm(const char* first, const char* second) {
    if (first && *first) os::display_uni(first, "");
    if (second && *second) os::display_small(second, 5, 0, 0);
    show_yes_no_hint();
    wait_for_key();
    unsigned char key = os::_KeyBoardGet();
    // Further keys pressed in the meantime are dropped, so they don't reach the next dialogue
    // step.
    os::_KeyBoardReset();
    return key == kEnter ? 1 : 0;
}

// Enter gives 0 here but 1 in ask_confirm, so the two results can't be tested alike.
uint8_t ask_confirm_msg(uint16_t number) {
    msg_show(number);
    show_yes_no_hint();
    wait_for_key();
    os::ClearScreen();
    return os::_KeyBoardGet() == kEnter ? MIRTEL_ENTERED : MIRTEL_CANCELLED;
}

void notice_timed(uint16_t number) {
    os::ClearScreen();
    msg_show(number);
    os::_Wait(kNoticeTicks);
}

void continue_prompt(bool collection_stops) {
    char prefix[msg_slot_size] = {};
    char key_name[msg_slot_size] = {};
    msg_copy(prefix, kContinueMessage);
    msg_copy(key_name, kEnterKeyMessage);
    int prefix_length = static_cast<int>(std::strlen(prefix));
    int key_length = static_cast<int>(std::strlen(key_name));
    // Centres both texts together in 18 cells: a prefix of 13 characters and a key name of 3 give
    // cell 1 for the prefix and 14 for the key name. Texts too long for the row start at cell 0.
    int prefix_cell = (18 - key_length - prefix_length) / 2;
    if (prefix_cell < 0) prefix_cell = 0;
    int key_cell = prefix_cell + prefix_length;
    // The column is passed as an unsigned char, and a greater value would wrap round to the left.
    if (key_cell > 255) key_cell = 255;
    os::display_small(prefix, 7, static_cast<unsigned char>(prefix_cell), 0);
    os::display_small(key_name, 7, static_cast<unsigned char>(key_cell), 0);
    os::_TimerSet(kBlinkTimer, kBlinkTicks);
    unsigned char inverted = 0;
    for (;;) {
        // When the timer has run out, only the key name is redrawn, in the other state, and the
        // timer is set again; the prefix stays as drawn.
        if (os::_TimerTest(kBlinkTimer) == 0) {
            inverted ^= 1;
            os::display_small(key_name, 7, static_cast<unsigned char>(key_cell), inverted);
            os::_TimerSet(kBlinkTimer, kBlinkTicks);
        }
        if (os::_KeyBoardTest()) {
            // The key is taken before it is judged, so others are discarded and can't block the
            // queue.
            unsigned char key = os::_KeyBoardGet();
            if (key == kEnter || (collection_stops && key == kCollectionStop)) break;
        }
    }
}

uint8_t notice_continue(uint16_t number) {
    os::ClearScreen();
    msg_show(number);
    // A collection stop ends the notice just as Enter does, and the caller gets 0 either way.
    continue_prompt(true);
    os::ClearScreen();
    return 0;
}

}  // namespace app
