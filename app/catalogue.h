// The message catalogue: every text the application shows, named by its
// number. Texts are stored in Windows-1251 and every look-up hands them back
// translated to DOS-866 in one of eight rotating result slots. Terminal thread
// only; nothing here allocates.
#pragma once

#include <cstdint>

namespace app {

// Number of messages; valid numbers are 0 ... msg_count - 1.
inline constexpr std::uint16_t msg_count = 1465;
// Result slots: msg_slots of msg_slot_size bytes, up to msg_slot_text text
// bytes and a terminating zero.
inline constexpr unsigned msg_slots = 8;
inline constexpr unsigned msg_slot_size = 145;
inline constexpr unsigned msg_slot_text = msg_slot_size - 1;

// Width of the fields msg_show and show_title centre their lines in.
inline constexpr std::uint8_t msg_show_width = 16;
inline constexpr std::uint8_t show_title_width = 18;

// The catalogue header, in field order.
struct msg_header {
    std::uint8_t format;      // 11; not read by any look-up
    std::uint16_t count;      // number of messages
    char tag[8];              // "1.03Rus": version and language; not read
    std::uint32_t translate;  // nonzero: look-ups translate to DOS-866
};

// The built-in header (format 11, count 1465, "1.03Rus", translate 1).
extern const msg_header msg_catalogue_header;

// The stored texts, indexed by number: first line, zero, second line, zero,
// in Windows-1251. Entries the application never shows are empty.
extern const char* const msg_texts[msg_count];

// Windows-1251 byte -> DOS-866 byte.
extern const unsigned char msg_translation[256];

// Installs the built-in header as the working header. Until then the working
// header counts no messages, so every look-up finds nothing.
void msg_init();

// The working header.
const msg_header& msg_working_header();

// The slot the last look-up of a valid number used (0 ... 7; 0 at start).
unsigned msg_slot_index();

// The translated first line in the next result slot; null when number is at
// or above the count (the slot index then stays).
const char* msg_text(std::uint16_t number);

// Copies the translated first line with its zero into destination (145
// bytes); returns its length. An unknown number gives an empty destination
// and 0.
int msg_copy(char* destination, std::uint16_t number);

// The translated first line cut to width bytes; destination[width] is zero
// and the bytes after a shorter line are zero too. Destination holds width + 1
// bytes; left unchanged for an unknown number.
void msg_copy_field(char* destination, std::uint16_t number, std::uint8_t width);

// The translated first line centred in width positions by text_centre.
// Destination holds width + (number of signs) + 1 bytes, or the line's length
// + 1 when it is wider than the field. Left unchanged for an unknown number.
void msg_centre(char* destination, std::uint16_t number, std::uint8_t width);

// First line into destination1 and second line into destination2, each cut
// as msg_copy_field cuts. Both left unchanged for an unknown number.
void msg_lines(char* destination1, char* destination2, std::uint16_t number, std::uint8_t width);

// Both lines, each centred in width positions by text_centre. Both left
// unchanged for an unknown number.
void msg_lines_centred(char* destination1, char* destination2, std::uint16_t number,
                       std::uint8_t width);

// Both lines centred in 16 positions on mid-size rows 1 and 2. An unknown
// number shows nothing.
void msg_show(std::uint16_t number);

// The first line centred in 18 positions on the small font's top row. An
// unknown number shows nothing.
void show_title(std::uint16_t number);

// Display width of a DOS-866 text: its bytes that are not diacritic signs.
int text_width(const char* text);

// Centres text in width positions into destination: (width - visible) / 2
// spaces, every byte of the text, then spaces up to width visible positions.
// A text as wide as the field or wider is copied whole. Returns the text's
// length in bytes.
int text_centre(char* destination, const char* text, std::uint8_t width);

}  // namespace app
