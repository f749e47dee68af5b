// The three display fonts, as glyph tables in display-memory layout.
#pragma once

#include <cstdint>

namespace mirtel {

// glyphs: two header bytes (width, pages), then 160 glyphs of bytes_per_glyph
// bytes, each the width bytes of its top page, then (two-page fonts) those of
// the bottom page; one byte per column, bit 0 the top dot, 1 = lit.
// lower_signs / upper_signs: the ten sign images (numbers 1 ... 10 at index
// 0 ... 9), each stored like a glyph; the upper-case images sit higher.
struct Font {
    const uint8_t* glyphs;
    const uint8_t* lower_signs;
    const uint8_t* upper_signs;
    uint8_t page_shift;  // pages per glyph as a power of two
    uint8_t width;       // columns per glyph
    uint8_t bytes_per_glyph;
};

enum FontId { kFontMid = 0, kFontSmall = 1, kFontTiny = 2 };

extern const Font kFonts[3];

}  // namespace mirtel
