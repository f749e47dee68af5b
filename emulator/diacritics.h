// Diacritic signs drawn into the working cell of a text call: the sign
// images, the mirror, and squashing a small capital under a sign above it.
#pragma once

#include <cstdint>

namespace mirtel {

// The image of the character being drawn, in glyph layout.
constexpr unsigned kWorkingCellSize = 32;

// Adds the sign byte (display coding) to the working cell of the font; the
// previous letter chooses the lower- or upper-case placement.
void ApplyDiakritSign(uint8_t* cell, uint8_t font, uint8_t sign, uint8_t previous_letter);

// As ApplyDiakritSign with a sign code (0x00 ... 0x3F) and the previous
// letter already in Windows-1251.
void apply_sign_code(uint8_t* cell, uint8_t font, uint8_t code, uint8_t previous_win);

// Frees the top dot row of a one-page glyph of that width by taking out the
// row whose loss shows least, and moving the rows above it down.
void SquashGlyph(uint8_t* cell, uint8_t width);

// Mirrors the glyph left to right (its blank last column stays last).
void mirror_cell(uint8_t* cell, uint8_t font);

}  // namespace mirtel
