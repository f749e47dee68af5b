// Diacritic signs over and under letters, the mirror, and the squash that
// makes room above a small capital.
#include "diacritics.h"

#include <algorithm>

#include "display_coding.h"
#include "fonts.h"
#include "text.h"

namespace mirtel {

void ApplyDiakritSign(uint8_t* cell, uint8_t font, uint8_t sign, uint8_t previous_letter) {
    uint8_t win_sign = DisplayToWinCode(sign);
    // Converted codes from 0x80 up carry the sign code in their low bits: 0x85 gives code 5.
    // Anything below 0x80 leaves the cell untouched.
    if (win_sign < 0x80) return;
    apply_sign_code(cell, font, static_cast<uint8_t>(win_sign - 0x80),
                    DisplayToWinCode(previous_letter));
}

void apply_sign_code(uint8_t* cell, uint8_t font, uint8_t code, uint8_t previous_win) {
    if (font > kFontTiny) return;
    if (code == coding::kMirrorCode) {
        mirror_cell(cell, font);
        return;
    }
    if (code > coding::kLastImageCode) return;
    unsigned number = coding::sign_number(code);
    if (!number) return;
    const Font& f = kFonts[font];
    bool lower = coding::lower_case_win(previous_win);
    // Two squashes free two dot rows above the small capital. They must come before the sign is
    // drawn, or its own rows would be squashed with the letter. Signs below leave the top alone.
    if (font == kFontSmall && !lower && code < coding::kFirstSignBelow) {
        SquashGlyph(cell, f.width);
        SquashGlyph(cell, f.width);
    }
    // Sign numbers start at 1 because 0 means no image, so sign 3 lies 2 * bytes_per_glyph into
    // the table.
    const uint8_t* image =
        (lower ? f.lower_signs : f.upper_signs) + (number - 1) * f.bytes_per_glyph;
    for (unsigned i = 0; i < f.bytes_per_glyph && i < kWorkingCellSize; ++i) cell[i] |= image[i];
}

void SquashGlyph(uint8_t* cell, uint8_t width) {
    coding::squash_glyph(cell, width);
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
    // Each byte is a column of eight dots, so reversing the byte order within a page mirrors it
    // without touching bits. With width 6 and a blank last column, only columns 0 to 4 swap.
    for (unsigned p = 0; p < pages; ++p) std::reverse(cell + p * f.width, cell + p * f.width + w);
}

}  // namespace mirtel
