// The web front-end's messages: binary WebSocket messages, the first byte
// their type, numbers little-endian. The README's table is the reference for
// other clients.
//
//   server -> page                      page -> server
//   0x01 picture  x y w h, dots         0x81 key         vk, flags (bit 0: Alt), ch
//   0x02 paper    a printed line        0x82 box answer  id (32 bits)
//   0x03 tone     Hz, ms (32 bits)      0x83 switch off
//   0x04 box      id, caption, text     0x84 echo        up to 63 bytes
//   0x05 box gone id
//   0x06 title    text                0x85 wait idle
//   0x07 echo     the bytes sent
//   0x08 idle     1 = idle, 0 = not within 10 s
//
// A key carries the character it typed (a Unicode code point in 32 bits, 0
// for none), as a PC keyboard's key does in a text entry.
//
// Wait idle asks to be told once every key sent has been handled and the
// terminal waits for a key (what a key script waits for before each key).
// A picture message holds the w x h dots of the rectangle at (x, y), row by
// row, one bit a dot (1 = lit), the first dot in the top bit of a byte; the
// last byte is padded with zero bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pw::web {

constexpr int kWidth = 128, kHeight = 64;
// Nothing a page sends is longer.
constexpr size_t kMaxInput = 64;

enum : uint8_t {
    kPicture = 0x01,
    kPaper = 0x02,
    kTone = 0x03,
    kBox = 0x04,
    kBoxGone = 0x05,
    kTitle = 0x06,
    kEchoReply = 0x07,
    kIdle = 0x08,
    kKey = 0x81,
    kBoxAnswer = 0x82,
    kSwitchOff = 0x83,
    kEcho = 0x84,
    kWaitIdle = 0x85,
};

struct DotRect {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
    bool empty() const { return right <= left || bottom <= top; }
};

// The smallest rectangle inside `within` holding every dot that differs
// between the two pictures (128 x 64, one byte a dot); empty if none does.
DotRect changed_dots(const uint8_t* before, const uint8_t* after, DotRect within);

std::string picture_message(const uint8_t* dots, DotRect rect);
std::string paper_message(const char* bytes, size_t size);
std::string tone_message(unsigned frequency, unsigned ms);
// Caption and text as the caller gave them, the caption's length in 16 bits
// before it.
std::string box_message(uint32_t id, const std::string& caption, const std::string& text);
std::string box_gone_message(uint32_t id);
std::string title_message(const std::string& title);

struct Input {
    enum Kind { kBad, kKeyDown, kAnswer, kOff, kPing, kAskIdle } kind = kBad;
    unsigned vk = 0;
    bool alt = false;
    char32_t ch = 0;
    uint32_t box = 0;
};

// A page's message; kBad for anything malformed (an unknown type, a wrong
// length, more than kMaxInput bytes).
Input read_input(const uint8_t* data, size_t size);

}  // namespace pw::web
