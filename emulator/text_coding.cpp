// The display's text coding: the coding flag, the conversions between
// Windows-1251 and DOS-866, the display translation table, which bytes are
// diacritic signs, and where a letter's glyph sits in the font tables.
#include <cstddef>

#include "mirtel.h"
#include "text.h"

namespace mirtel {
namespace {

int g_coding = 0;

// Windows-1251 0xA0 ... 0xBF on the display: the letters outside the
// alphabet, marks and symbols land on their nearest display character.
constexpr uint8_t kWinA0[32] = {
    0x20, 0xF6, 0xF7, 0xFE, 0xFD, 0x83, 0x7C, 0x15, 0xF0, 0x63, 0xF2, 0x11, 0x2D, 0x2D, 0x72, 0xF4,
    0xF8, 0xFE, 0x49, 0x69, 0x27, 0xA3, 0x14, 0x27, 0xF1, 0xFC, 0xF3, 0x10, 0xFE, 0xFE, 0xFE, 0xF5,
};

constexpr unsigned kAtSignGlyph = 0x40 - 0x20;

}  // namespace

int text_coding() {
    return g_coding;
}
void set_text_coding(int dos866) {
    g_coding = dos866 ? 1 : 0;
}

uint8_t WinToDisplayCode(uint8_t b) {
    if (!g_coding || b < 0x80) return b;
    if (b < 0xB0) return static_cast<uint8_t>(b + 0x30);
    if (b < 0xC0) return static_cast<uint8_t>(b + 0x40);
    if (b < 0xF0) return static_cast<uint8_t>(b - 0x40);
    return static_cast<uint8_t>(b - 0x10);
}

uint8_t DisplayToWinCode(uint8_t b) {
    if (!g_coding || b < 0x80) return b;
    if (b < 0xB0) return static_cast<uint8_t>(b + 0x40);
    if (b < 0xE0) return static_cast<uint8_t>(b - 0x30);
    if (b < 0xF0) return static_cast<uint8_t>(b + 0x10);
    return static_cast<uint8_t>(b - 0x40);
}

uint8_t win_to_dos_display(uint8_t b) {
    if (b < 0xA0) return b;
    if (b < 0xC0) return kWinA0[b - 0xA0];
    if (b < 0xF0) return static_cast<uint8_t>(b - 0x40);
    return static_cast<uint8_t>(b - 0x10);
}

bool is_sign(uint8_t b) {
    if (g_coding) return (b >= 0xB0 && b <= 0xDF) || b >= 0xF0;
    return b >= 0x80 && b <= 0xBF;
}

unsigned glyph_index(uint8_t c) {
    if (!g_coding) c = win_to_dos_display(c);
    if (c < 0x20) return kAtSignGlyph;
    if (c < 0xB0) return c - 0x20u;
    if (c >= 0xE0 && c < 0xF0) return c - 0x50u;
    return kAtSignGlyph;  // a sign byte has no glyph; never looked up
}

uint8_t glyph_code(unsigned index) {
    if (index < 144) return static_cast<uint8_t>(index + 0x20);
    if (index < 160) return static_cast<uint8_t>(index + 0x50);
    return 0x40;
}

}  // namespace mirtel

extern "C" {

int IsDiakritSign(unsigned char byte) {
    return mirtel::is_sign(byte) ? 1 : 0;
}

unsigned char* xlat_win2dos(unsigned char* buffer, unsigned length) {
    if (!buffer) return buffer;
    for (unsigned i = 0; i < length; ++i) buffer[i] = mirtel::win_to_dos_display(buffer[i]);
    return buffer + length;
}

}  // extern "C"
