// The recogniser's look-up tables: every image a glyph of a font can take on
// the display (bare, or with each sign above or below it), with what it may
// read as. Made at build time from the fonts by recognise_tablegen.
#pragma once

#include <cstdint>

namespace mirtel {

// A cell image of up to 16 bytes (one byte per column and page, in glyph
// layout), packed little-endian into two words.
struct CellKey {
    uint64_t lo = 0, hi = 0;
    constexpr bool operator<(const CellKey& o) const { return lo != o.lo ? lo < o.lo : hi < o.hi; }
    constexpr bool operator==(const CellKey& o) const = default;
};

constexpr CellKey make_cell_key(const uint8_t* bytes, unsigned n, bool invert) {
    CellKey k;
    for (unsigned i = 0; i < n && i < 16; ++i) {
        uint64_t b = invert ? static_cast<uint8_t>(~bytes[i]) : bytes[i];
        if (i < 8)
            k.lo |= b << (8 * i);
        else
            k.hi |= b << (8 * (i - 8));
    }
    return k;
}

// What a cell image may be. Glyphs are shared now and then: a Latin and a
// Cyrillic letter, a capital and its small letter, a digit and a letter.
// One DOS-866 code of each kind, 0 where there is none; [0] capitals, [1] small.
struct Reading {
    uint8_t other = 0;  // a digit, a mark or the blank
    uint8_t latin[2] = {};
    uint8_t cyrillic[2] = {};

    constexpr void add(uint8_t c) {
        uint8_t* slot = &other;
        if (c >= 'A' && c <= 'Z') slot = &latin[0];
        if (c >= 'a' && c <= 'z') slot = &latin[1];
        if (c >= 0x80 && c < 0xA0) slot = &cyrillic[0];
        if (c >= 0xA0) slot = &cyrillic[1];
        if (!*slot || c == ' ') *slot = c;
    }
    constexpr bool blank() const { return other == ' '; }
    constexpr bool has_latin() const { return latin[0] || latin[1]; }
    constexpr bool has_cyrillic() const { return cyrillic[0] || cyrillic[1]; }
    constexpr bool letter() const { return has_latin() || has_cyrillic(); }
    // 1 capital, -1 small, 0 either or no letter.
    constexpr int letter_case() const {
        bool upper = latin[0] || cyrillic[0], lower = latin[1] || cyrillic[1];
        return upper == lower ? 0 : upper ? 1 : -1;
    }
};

struct RecogniserEntry {
    CellKey key;
    Reading reading;
};

// Where a key's look-up starts in a font's index (a power of two in size).
constexpr uint32_t cell_key_slot(const CellKey& k, uint32_t mask) {
    uint64_t h = (k.lo ^ (k.hi * 0x9E3779B97F4A7C15ull)) * 0xFF51AFD7ED558CCDull;
    return static_cast<uint32_t>(h >> 40) & mask;
}

// One font's images, sorted by key, the font's cell geometry, and an index
// into the images by key: open addressing from cell_key_slot on, one past the
// entry's position in each used slot, 0 in a free one; never full.
struct RecogniserFont {
    const RecogniserEntry* entries;
    unsigned count;
    uint8_t width;       // columns per glyph
    uint8_t page_shift;  // pages per glyph as a power of two
    const uint16_t* index;
    uint32_t index_mask;
};

// Mid-size, small and tiny font, in the order of the font tables.
extern const RecogniserFont kRecogniserFonts[3];

}  // namespace mirtel
