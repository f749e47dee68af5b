// Text coding, drawing text rows in the display fonts, and the text helpers
// the menus, editors and printer share.
#pragma once

#include <cstdint>

namespace mirtel {

// ---- text_coding.cpp -------------------------------------------------------

// The coding flag: 0 = Windows-1251 (at start), 1 = DOS-866 (after FirstInit).
int text_coding();
void set_text_coding(int dos866);

// Windows-1251 to the display coding and back, for bytes 0x80 and above;
// both return the byte unchanged while the coding flag is 0.
uint8_t WinToDisplayCode(uint8_t byte);
uint8_t DisplayToWinCode(uint8_t byte);

// True if the byte is a diacritic sign under the current coding flag.
bool is_sign(uint8_t byte);

// Index 0 ... 159 of a letter's glyph in the font tables, under the current
// coding flag (codes below 0x20 take the glyph of the at sign).
unsigned glyph_index(uint8_t letter);

// ---- text.cpp ----------------------------------------------------------------

// Draws text in cells of the font (font width + spacing columns) from
// start_cell on the row, until the text ends or end_cell is reached; signs
// take no cell. Returns the cell after the last one drawn.
uint8_t DrawTextCells(const char* text, uint8_t font, uint8_t end_cell, uint8_t row,
                      uint8_t start_cell, uint8_t inverse, uint8_t spacing);

// Clears (or, inverted, lights) display memory of the page from the column
// to the right edge, without marking the display changed.
void FillLineTail(uint8_t page, uint8_t column, uint8_t inverse);

// The number of cells the first n bytes of text take (stops at its zero).
int CountCells(const char* text, int n);

// Copies source without its signs into destination (size bytes, zero
// included); returns the number of bytes copied.
int StripDiakritSigns(char* destination, const char* source, int size);

}  // namespace mirtel
