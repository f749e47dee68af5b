// What the display's text coding and glyphs are, in one place for the
// library, the fonts' generator, the recogniser, the tools and the tests:
// DOS-866 <-> Unicode <-> Windows-1251, the display translation table, which
// bytes are diacritic signs, where a letter's glyph sits in the font tables,
// the sign numbers and the squash that frees the top rows of a small capital.
// Everything here is constexpr and keeps no state.
#pragma once

#include <cstdint>
#include <string>

namespace mirtel::coding {

// ---- Code pages ----------------------------------------------------------

// Windows-1251 to DOS-866 for bytes 0x80 and above; the letters land on their
// DOS-866 codes and every Windows-1251 sign byte on the DOS-866 sign byte of
// the same sign code.
constexpr uint8_t win_to_dos(uint8_t b) {
    if (b < 0x80) return b;
    if (b < 0xB0) return static_cast<uint8_t>(b + 0x30);
    if (b < 0xC0) return static_cast<uint8_t>(b + 0x40);
    if (b < 0xF0) return static_cast<uint8_t>(b - 0x40);
    return static_cast<uint8_t>(b - 0x10);
}

// DOS-866 to Windows-1251, the exact inverse of win_to_dos.
constexpr uint8_t dos_to_win(uint8_t b) {
    if (b < 0x80) return b;
    if (b < 0xB0) return static_cast<uint8_t>(b + 0x40);
    if (b < 0xE0) return static_cast<uint8_t>(b - 0x30);
    if (b < 0xF0) return static_cast<uint8_t>(b + 0x10);
    return static_cast<uint8_t>(b - 0x40);
}

// Windows-1251 0xA0 ... 0xBF on the display: the letters outside the
// alphabet, marks and symbols land on their nearest display character.
inline constexpr uint8_t kWinA0ToDisplay[32] = {
    0x20, 0xF6, 0xF7, 0xFE, 0xFD, 0x83, 0x7C, 0x15, 0xF0, 0x63, 0xF2, 0x11, 0x2D, 0x2D, 0x72, 0xF4,
    0xF8, 0xFE, 0x49, 0x69, 0x27, 0xA3, 0x14, 0x27, 0xF1, 0xFC, 0xF3, 0x10, 0xFE, 0xFE, 0xFE, 0xF5,
};

// The display translation of one Windows-1251 byte (bytes below 0xA0 stay).
constexpr uint8_t win_to_dos_display(uint8_t b) {
    if (b < 0xA0) return b;
    if (b < 0xC0) return kWinA0ToDisplay[b - 0xA0];
    if (b < 0xF0) return static_cast<uint8_t>(b - 0x40);
    return static_cast<uint8_t>(b - 0x10);
}

// Diacritic signs: DOS-866 0xB0 ... 0xDF and 0xF0 ... 0xFF, Windows-1251
// 0x80 ... 0xBF.
constexpr bool is_sign_dos(uint8_t b) {
    return (b >= 0xB0 && b <= 0xDF) || b >= 0xF0;
}
constexpr bool is_sign_win(uint8_t b) {
    return b >= 0x80 && b <= 0xBF;
}

// The character a DOS-866 code shows, as a Unicode code point; 0 for the
// box-drawing and sign bytes, which have no glyph of their own.
constexpr char32_t dos_to_unicode(uint8_t c) {
    if (c < 0x7F) return c;
    if (c == 0x7F) return 0x2302;                           // the house sign of the DOS code page
    if (c < 0xB0) return 0x0410 + (c - 0x80);               // А ... п
    if (c >= 0xE0 && c < 0xF0) return 0x0440 + (c - 0xE0);  // р ... я
    if (c == 0xF0) return 0x0401;                           // Ё
    if (c == 0xF1) return 0x0451;                           // ё
    return 0;
}

// The DOS-866 code of a Unicode character; 0 where it has none.
constexpr uint8_t unicode_to_dos(char32_t u) {
    if (u < 0x7F) return static_cast<uint8_t>(u);
    if (u == 0x2302) return 0x7F;
    if (u >= 0x0410 && u <= 0x043F) return static_cast<uint8_t>(0x80 + (u - 0x0410));
    if (u >= 0x0440 && u <= 0x044F) return static_cast<uint8_t>(0xE0 + (u - 0x0440));
    if (u == 0x0401) return 0xF0;
    if (u == 0x0451) return 0xF1;
    return 0;
}

// ---- UTF-8 ------------------------------------------------------------------

inline void append_utf8(std::string& out, char32_t u) {
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

// The code point at text[i] (advancing i past it); U+FFFD for a malformed
// sequence, which takes one byte.
constexpr char32_t next_utf8(const std::string& text, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b = byte(i);
    const size_t n = b < 0x80             ? 1
                     : (b & 0xE0) == 0xC0 ? 2
                     : (b & 0xF0) == 0xE0 ? 3
                     : (b & 0xF8) == 0xF0 ? 4
                                          : 0;
    if (n == 0 || i + n > text.size()) return ++i, 0xFFFD;
    char32_t u = n == 1 ? b : b & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return ++i, 0xFFFD;
        u = (u << 6) | (byte(i + k) & 0x3F);
    }
    i += n;
    return u;
}

// A UTF-8 text as DOS-866 bytes; characters without a code become `missing`.
inline std::string utf8_to_dos(const std::string& text, char missing = '?') {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        uint8_t c = unicode_to_dos(next_utf8(text, i));
        out += c ? static_cast<char>(c) : missing;
    }
    return out;
}

// ---- Glyphs --------------------------------------------------------------------

// The fonts hold 160 glyphs: DOS-866 0x20 ... 0xAF, then 0xE0 ... 0xEF.
inline constexpr unsigned kGlyphCount = 160;
inline constexpr unsigned kSignCount = 10;
inline constexpr unsigned kAtSignGlyph = 0x40 - 0x20;

// Whether a DOS-866 code has a glyph of its own.
constexpr bool has_glyph(uint8_t c) {
    return (c >= 0x20 && c < 0xB0) || (c >= 0xE0 && c < 0xF0);
}

// Index of a DOS-866 code's glyph; codes without a glyph take the at sign's.
constexpr unsigned glyph_index(uint8_t c) {
    if (c >= 0x20 && c < 0xB0) return c - 0x20u;
    if (c >= 0xE0 && c < 0xF0) return c - 0x50u;
    return kAtSignGlyph;
}

// The DOS-866 code whose glyph has that index.
constexpr uint8_t glyph_code(unsigned index) {
    if (index < 144) return static_cast<uint8_t>(index + 0x20);
    if (index < kGlyphCount) return static_cast<uint8_t>(index + 0x50);
    return 0x40;
}

// ---- Signs ---------------------------------------------------------------------

inline constexpr uint8_t kMirrorCode = 0x30;
inline constexpr uint8_t kLastImageCode = 0x2F;
inline constexpr uint8_t kFirstSignBelow = 0x10;

// The sign number (1 ... 10) a sign code (0x00 ... 0x3F) draws, 0 for none.
constexpr unsigned sign_number(uint8_t code) {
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

// Sign numbers drawn above the letter (the others sit below or across it).
constexpr bool sign_above(unsigned number) {
    return number <= 5 || number == 10;
}

// A letter in Windows-1251 that takes the lower-case sign placement:
// Cyrillic а ... я and Latin a ... z.
constexpr bool lower_case_win(uint8_t win_letter) {
    return win_letter >= 0xE0 || (win_letter >= 'a' && win_letter <= 'z');
}

// Frees the top dot row of a one-page glyph of that width (3 ... 8) by taking
// out the row whose loss shows least and moving the rows above it down.
constexpr void squash_glyph(uint8_t* cell, uint8_t width) {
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

}  // namespace mirtel::coding
