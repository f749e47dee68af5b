// Message look-up, the copying and centring helpers and the two display
// helpers of the catalogue.
#include "catalogue.h"

#include <cstring>

#include "os.h"

namespace app {

const msg_header msg_catalogue_header = {11, msg_count, "1.03Rus", 1};

namespace {

msg_header g_header{};  // counts nothing until msg_init
char g_slots[msg_slots][msg_slot_size];
unsigned g_slot = 0;

// A looked-up message in its slot: the first line and, for a two-line
// look-up, the second line behind it (empty for a one-line look-up, or when
// the cut at msg_slot_text bytes leaves no room for it).
struct Found {
    const char* first;
    const char* second;
};

Found look_up(std::uint16_t number, bool two_lines) {
    if (number >= g_header.count || number >= msg_count) return {nullptr, nullptr};
    g_slot = (g_slot + 1) % msg_slots;
    char* slot = g_slots[g_slot];
    const unsigned char* src = reinterpret_cast<const unsigned char*>(msg_texts[number]);
    const bool translate = g_header.translate != 0;

    unsigned n = 0;
    unsigned second = msg_slot_text;  // the final zero: empty
    bool in_second = false;
    while (n < msg_slot_text) {
        const unsigned char c = *src++;
        if (c == 0) {
            if (!two_lines || in_second) break;
            in_second = true;
            slot[n++] = 0;
            second = n;
            continue;
        }
        slot[n++] = static_cast<char>(translate ? msg_translation[c] : c);
    }
    slot[n] = 0;
    if (second > n) second = n;
    return {slot, slot + second};
}

// The first width bytes of text; the rest of the field up to and including
// position width is zero.
void copy_field(char* destination, const char* text, std::uint8_t width) {
    unsigned i = 0;
    for (; i < width && text[i]; ++i) destination[i] = text[i];
    for (; i <= width; ++i) destination[i] = 0;
}

}  // namespace

void msg_init() {
    g_header = msg_catalogue_header;
}

const msg_header& msg_working_header() {
    return g_header;
}

unsigned msg_slot_index() {
    return g_slot;
}

const char* msg_text(std::uint16_t number) {
    return look_up(number, false).first;
}

int msg_copy(char* destination, std::uint16_t number) {
    const char* text = look_up(number, false).first;
    if (!text) {
        destination[0] = 0;
        return 0;
    }
    const std::size_t length = std::strlen(text);
    std::memcpy(destination, text, length + 1);
    return static_cast<int>(length);
}

void msg_copy_field(char* destination, std::uint16_t number, std::uint8_t width) {
    const char* text = look_up(number, false).first;
    if (text) copy_field(destination, text, width);
}

void msg_centre(char* destination, std::uint16_t number, std::uint8_t width) {
    const char* text = look_up(number, false).first;
    if (text) text_centre(destination, text, width);
}

void msg_lines(char* destination1, char* destination2, std::uint16_t number, std::uint8_t width) {
    const Found found = look_up(number, true);
    if (!found.first) return;
    copy_field(destination1, found.first, width);
    copy_field(destination2, found.second, width);
}

void msg_lines_centred(char* destination1, char* destination2, std::uint16_t number,
                       std::uint8_t width) {
    const Found found = look_up(number, true);
    if (!found.first) return;
    text_centre(destination1, found.first, width);
    text_centre(destination2, found.second, width);
}

// A centred line is at most its width plus the whole of a slot's text.
void msg_show(std::uint16_t number) {
    const Found found = look_up(number, true);
    if (!found.first) return;
    char line1[msg_slot_size + msg_show_width];
    char line2[msg_slot_size + msg_show_width];
    text_centre(line1, found.first, msg_show_width);
    text_centre(line2, found.second, msg_show_width);
    os::display_uni(line1, line2);
}

void show_title(std::uint16_t number) {
    const char* text = look_up(number, false).first;
    if (!text) return;
    char line[msg_slot_size + show_title_width];
    text_centre(line, text, show_title_width);
    os::display_small(line, 0, 0, 0);
}

int text_width(const char* text) {
    int visible = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (!os::IsDiakritSign(*p)) ++visible;
    }
    return visible;
}

int text_centre(char* destination, const char* text, std::uint8_t width) {
    const int visible = text_width(text);
    const std::size_t length = std::strlen(text);
    const int lead = visible < width ? (width - visible) / 2 : 0;
    // Moved before the blanks go in, so that a text may be centred in place.
    std::memmove(destination + lead, text, length);
    std::memset(destination, ' ', static_cast<std::size_t>(lead));
    char* end = destination + lead + length;
    if (lead + visible < width) {
        const int trail = width - lead - visible;
        std::memset(end, ' ', static_cast<std::size_t>(trail));
        end += trail;
    }
    *end = 0;
    return static_cast<int>(length);
}

}  // namespace app
