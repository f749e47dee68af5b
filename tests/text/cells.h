// Cells of display memory and the font images they should hold.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fonts.h"

namespace text_test {

using Bytes = std::vector<uint8_t>;
using Display = std::array<uint8_t, 1024>;

inline const mirtel::Font& font(uint8_t f) {
    return mirtel::kFonts[f];
}

// The glyph of a DOS-866 letter.
inline Bytes glyph(uint8_t f, uint8_t code) {
    unsigned index = code < 0x20 ? 0x20 : code >= 0xE0 ? code - 0x50u : code - 0x20u;
    const uint8_t* g = font(f).glyphs + 2 + index * font(f).bytes_per_glyph;
    return Bytes(g, g + font(f).bytes_per_glyph);
}

// Sign image 1 ... 10 of the lower- or upper-case table.
inline Bytes sign(uint8_t f, bool upper, unsigned number) {
    const uint8_t* s = (upper ? font(f).upper_signs : font(f).lower_signs) +
                       (number - 1) * font(f).bytes_per_glyph;
    return Bytes(s, s + font(f).bytes_per_glyph);
}

inline Bytes operator|(Bytes a, const Bytes& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) a[i] |= b[i];
    return a;
}

inline Bytes inverted(Bytes a) {
    for (uint8_t& b : a) b = static_cast<uint8_t>(~b);
    return a;
}

// The glyph-sized image at a column of a text row of the font.
inline Bytes cell_at(const Display& d, uint8_t f, unsigned row, unsigned column) {
    const unsigned pages = 1u << font(f).page_shift;
    Bytes out;
    for (unsigned p = 0; p < pages; ++p)
        for (unsigned c = 0; c < font(f).width; ++c)
            out.push_back(d[(row * pages + p) * 128 + column + c]);
    return out;
}

inline Bytes page_bytes(const Display& d, unsigned page, unsigned first, unsigned last) {
    return Bytes(d.begin() + page * 128 + first, d.begin() + page * 128 + last + 1);
}

// A readable UTF-8 text (ASCII and the Russian letters) in DOS-866 bytes.
inline std::string dos(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        uint8_t c = static_cast<uint8_t>(utf8[i]);
        if (c < 0x80 || i + 1 >= utf8.size()) {
            out += static_cast<char>(c);
            continue;
        }
        unsigned u = ((c & 0x1F) << 6) | (static_cast<uint8_t>(utf8[++i]) & 0x3F);
        if (u >= 0x410 && u < 0x440)
            out += static_cast<char>(0x80 + (u - 0x410));
        else if (u >= 0x440 && u < 0x450)
            out += static_cast<char>(0xE0 + (u - 0x440));
        else
            out += '?';
    }
    return out;
}

}  // namespace text_test
