// Reading text back off display memory by matching cells against the fonts,
// and the screen as text: the form key scripts print and golden screens keep.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mirtel {

// Put before the text of a menu's highlighted (inverted) item.
inline const std::string kHighlightMark = "▶ ";

// One UTF-8 line per display text row that holds text; unknown cells show as
// a placeholder; the highlighted item of a menu starts with kHighlightMark.
std::vector<std::string> recognise_text(const uint8_t display[1024]);

// Display memory (pages of column bytes, 1 = lit) from the screen bitmap
// (rows of 16 bytes, MSB leftmost, 0 = lit): what a paint showed, in the form
// the recogniser reads.
void display_from_screen(const uint8_t screen[1024], uint8_t display[1024]);

// The text with every Cyrillic letter that some font draws like a Latin
// letter of the same case (О and O, р and p) turned into that Latin letter,
// so that two texts that look alike on the display compare equal.
std::string fold_lookalikes(const std::string& text);

// The picture (128 x 64 dots, one byte per dot, 1 = lit) as 32 lines of
// half-block characters in a frame, then the text read off display memory,
// one line each.
std::string format_screen(const uint8_t picture[128 * 64], const uint8_t display[1024]);

}  // namespace mirtel
