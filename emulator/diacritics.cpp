// Diacritic signs over and under letters, the mirror, and the squash that
// makes room above a small capital.
#include "diacritics.h"

#include <algorithm>

#include "fonts/fonts.h"
#include "text.h"

namespace mirtel {
namespace {

constexpr uint8_t kMirror = 0x30;
constexpr uint8_t kLastImageCode = 0x2F;
constexpr uint8_t kFirstSignBelow = 0x10;

bool lower_case(uint8_t win_letter) {
    return win_letter >= 0xE0 || (win_letter >= 'a' && win_letter <= 'z');
}

}  // namespace

unsigned sign_number(uint8_t code) {
    switch (code) {
        case 0x00:
            return 1;  // acute
        case 0x05:
            return 2;  // macron
        case 0x06:
            return 3;  // diaeresis
        case 0x07:
            return 4;  // dot above
        case 0x0A:
            return 5;  // caron
        case 0x0B:
            return 10;  // double acute
        case 0x10:
            return 6;  // ogonek
        case 0x11:
            return 7;  // comma below
        case 0x20:
            return 8;  // stroke
        case 0x21:
            return 9;  // bar
        default:
            return 0;
    }
}

void ApplyDiakritSign(uint8_t* cell, uint8_t font, uint8_t sign, uint8_t previous_letter) {
    uint8_t win_sign = DisplayToWinCode(sign);
    if (win_sign < 0x80) return;
    apply_sign_code(cell, font, static_cast<uint8_t>(win_sign - 0x80),
                    DisplayToWinCode(previous_letter));
}

void apply_sign_code(uint8_t* cell, uint8_t font, uint8_t code, uint8_t previous_win) {
    if (font > kFontTiny) return;
    if (code == kMirror) {
        mirror_cell(cell, font);
        return;
    }
    if (code > kLastImageCode) return;
    unsigned number = sign_number(code);
    if (!number) return;
    const Font& f = kFonts[font];
    bool lower = lower_case(previous_win);
    if (font == kFontSmall && !lower && code < kFirstSignBelow) {
        SquashGlyph(cell, f.width);
        SquashGlyph(cell, f.width);
    }
    const uint8_t* image =
        (lower ? f.lower_signs : f.upper_signs) + (number - 1) * f.bytes_per_glyph;
    for (unsigned i = 0; i < f.bytes_per_glyph && i < kWorkingCellSize; ++i) cell[i] |= image[i];
}

void SquashGlyph(uint8_t* cell, uint8_t width) {
    if (width < 3 || width > 8) return;
    uint8_t mask[8] = {};
    for (unsigned r = 0; r < 8; ++r)
        for (unsigned j = 0; j < width; ++j)
            if ((cell[j] >> r) & 1) mask[r] |= static_cast<uint8_t>(1u << j);

    int remove = -1;
    for (int r = 0; r < 7 && remove < 0; ++r)
        if (mask[r] == mask[r + 1]) remove = r;
    // Rows that differ only at an edge of a stroke: take out the one whose
    // loss keeps the stroke's shape.
    const unsigned left_pair = 3;
    const unsigned right_pair = (1u << (width - 2)) + (1u << (width - 3));
    for (int r = 0; r < 7 && remove < 0; ++r) {
        unsigned d = mask[r] ^ mask[r + 1];
        unsigned test = 0;
        if (d == left_pair)
            test = 1;
        else if (d == right_pair)
            test = 1u << (width - 2);
        else if (r > 0 && (d == (1u << (width - 2)) || d == 1))
            test = d;
        if (test) remove = (mask[r] & test) ? r : r + 1;
    }
    if (remove < 0) return;

    const unsigned keep = (1u << remove) - 1;
    for (unsigned j = 0; j < width; ++j) {
        unsigned b = cell[j];
        b = (b & keep) | ((b >> (remove + 1)) << remove);
        cell[j] = static_cast<uint8_t>(b << 1);
    }
}

void mirror_cell(uint8_t* cell, uint8_t font) {
    if (font > kFontTiny) return;
    const Font& f = kFonts[font];
    const unsigned pages = 1u << f.page_shift;
    unsigned w = f.width;
    bool last_blank = true;
    for (unsigned p = 0; p < pages; ++p)
        if (cell[p * f.width + f.width - 1]) last_blank = false;
    if (last_blank) --w;
    for (unsigned p = 0; p < pages; ++p) std::reverse(cell + p * f.width, cell + p * f.width + w);
}

}  // namespace mirtel
