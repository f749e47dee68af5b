// Reading text back off display memory: every text row is cut into the cells
// of each grid the text calls use, and each cell is looked up among the
// glyphs of its font, plain or inverted, bare or with a sign on it.
#include "recognise.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "display_coding.h"
#include "recognise_table.h"

namespace mirtel {
namespace {

const Reading* find(const RecogniserFont& font, const CellKey& k) {
    for (uint32_t slot = cell_key_slot(k, font.index_mask);; slot = (slot + 1) & font.index_mask) {
        const unsigned at = font.index[slot];
        if (!at) return nullptr;
        if (font.entries[at - 1].key == k) return &font.entries[at - 1].reading;
    }
}

// The cell grids the text calls draw in.
struct Grid {
    uint8_t font;
    uint8_t first_column;
    uint8_t cell_width;  // glyph width plus blank spacing columns
    uint8_t cells;
};

enum : uint8_t { kMid = 0, kSmall = 1, kTiny = 2 };
constexpr Grid kMidGrid = {kMid, 0, 8, 16};
constexpr Grid kSmallGrids[] = {
    {kSmall, 0, 6, 21},  // display_small_2 and the menu rows
    {kSmall, 1, 7, 18},  // display_small
    {kTiny, 0, 4, 32},   // display_tiny
};

enum class Kind : uint8_t { kBlank, kKnown, kUnknown };

struct Cell {
    Kind kind = Kind::kBlank;
    Reading reading;
};

// A text row's cells, in place (no grid has more than 32).
struct Cells {
    Cell items[32];
    unsigned count = 0;
    const Cell* begin() const { return items; }
    const Cell* end() const { return items + count; }
    size_t size() const { return count; }
    const Cell& operator[](size_t i) const { return items[i]; }
};

struct Row {
    Cells cells;
    bool highlighted = false;
    bool lost = false;   // given up: it could not reach the row it was read against
    unsigned known = 0;  // cells that show a character other than a blank
    unsigned unknown = 0;
    bool holds_text() const { return !lost && known > 0 && known >= unknown; }
    bool better_than(const Row& o) const {
        if (lost) return false;
        return known != o.known ? known > o.known : unknown < o.unknown;
    }
};

// Display memory with room behind it, so that every cell is read a page's
// eight bytes at a time.
struct PaddedDisplay {
    uint8_t bytes[1024 + 8] = {};
};

uint64_t load_word(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;  // little-endian: the first column in the low byte
}

constexpr uint64_t low_bytes(unsigned n) {
    return n >= 8 ? ~0ull : (1ull << (8 * n)) - 1;
}

// Every byte of w blank (0) or full (0xFF).
constexpr bool blank_or_full(uint64_t w) {
    return w == ((w & 0x8080808080808080ull) >> 7) * 0xFF;
}

// Reads the cell into `cell`, which is blank when called.
void read_cell(const uint8_t* display, const Grid& g, unsigned page, unsigned column, Cell& cell) {
    static_assert(std::endian::native == std::endian::little, "cells load little-endian");
    const RecogniserFont& f = kRecogniserFonts[g.font];
    const unsigned pages = 1u << f.page_shift;
    const unsigned glyph_columns = std::min<unsigned>(f.width, g.cell_width);
    const unsigned spacing_columns = g.cell_width - glyph_columns;
    const uint64_t glyph_mask = low_bytes(glyph_columns);
    const uint64_t spacing_mask = low_bytes(spacing_columns);
    // The key's bytes, page after page, as make_cell_key lays them out.
    CellKey key;
    bool graphic = true;  // only blank and full columns: frames and bars
    bool spacing_plain = true, spacing_inverted = true;
    for (unsigned p = 0; p < pages; ++p) {
        const uint64_t w = load_word(display + (page + p) * 128 + column);
        graphic = graphic && blank_or_full(w & low_bytes(g.cell_width));
        const uint64_t spacing = glyph_columns < 8 ? (w >> (8 * glyph_columns)) & spacing_mask : 0;
        spacing_plain = spacing_plain && spacing == 0;
        spacing_inverted = spacing_inverted && spacing == spacing_mask;
        const uint64_t glyph = w & glyph_mask;
        const unsigned at = 8 * glyph_columns * p;  // bit offset in the key
        if (at < 64) {
            key.lo |= glyph << at;
            if (at) key.hi |= glyph >> (64 - at);
        } else {
            key.hi |= glyph << (at - 64);
        }
    }
    const unsigned n = std::min(16u, pages * glyph_columns);
    const CellKey all_lit{low_bytes(n), n > 8 ? low_bytes(n - 8) : 0};
    // Nothing drawn (plain, or inverted where the spacing is lit) reads as a
    // blank whatever the tables hold for it: no look-up. A fully lit cell
    // with plain spacing may be a glyph, so it is looked up.
    if (graphic && (spacing_plain ? key == CellKey{} : spacing_inverted && key == all_lit)) return;
    const Reading* r = nullptr;
    if (spacing_plain) r = find(f, key);
    if (!r && spacing_inverted) r = find(f, CellKey{~key.lo & all_lit.lo, ~key.hi & all_lit.hi});
    if (r && r->blank()) return;
    // Written member by member into the row in place: a cell put together
    // on the stack and copied whole costs a stalled load per cell.
    if (r) {
        cell.kind = Kind::kKnown;
        cell.reading = *r;
    } else if (!graphic) {
        cell.kind = Kind::kUnknown;
    }
}

// The row's cells, read until the row cannot reach `needed` known cells
// any more: a grid that has fallen behind another is not read to its end.
// Such a row is left incomplete and reports that it lost.
Row read_row(const uint8_t* display, const Grid& g, unsigned page, unsigned needed = 0) {
    Row row;
    for (unsigned i = 0; i < g.cells; ++i) {
        if (row.known + (g.cells - i) < needed) {
            row.lost = true;
            break;
        }
        Cell& c = row.cells.items[row.cells.count++];
        read_cell(display, g, page, g.first_column + i * g.cell_width, c);
        if (c.kind == Kind::kKnown) ++row.known;
        if (c.kind == Kind::kUnknown) ++row.unknown;
    }
    return row;
}

// Evidence for the script of letters that a Latin and a Cyrillic letter
// share: the letters around them that only one script has.
struct Evidence {
    int cyrillic = 0;
    int latin = 0;
    void add(const Cell& c) {
        if (c.kind != Kind::kKnown) return;
        const Reading& r = c.reading;
        if (r.has_cyrillic() && !r.has_latin() && !r.other)
            ++cyrillic;
        else if (r.has_latin() && !r.has_cyrillic())
            ++latin;
    }
    int lean() const { return cyrillic > latin ? 1 : latin > cyrillic ? -1 : 0; }
};

// A cell that can only be a letter.
bool surely_letter(const Cell& c) {
    return c.kind == Kind::kKnown && c.reading.letter() && !c.reading.other;
}

int case_of(const Cell& c) {
    return c.kind == Kind::kKnown ? c.reading.letter_case() : 0;
}

void append_utf8(std::string& out, uint8_t code) {
    char32_t u = coding::dos_to_unicode(code);
    coding::append_utf8(out, u ? u : U'?');
}

// The code of cell i of the word cells[start, end), chosen by the cells
// around it where its glyph is shared.
uint8_t resolve(const Cells& cells, size_t start, size_t i, size_t end, int lean) {
    const Reading& r = cells[i].reading;
    if (!r.letter()) return r.other;
    // A digit shaped like a letter (3 and З) is a letter only beside letters.
    if (r.other && !((i > start && surely_letter(cells[i - 1])) ||
                     (i + 1 < end && surely_letter(cells[i + 1]))))
        return r.other;
    bool cyrillic = r.has_latin() && r.has_cyrillic() ? lean > 0 : r.has_cyrillic();
    const uint8_t* cases = cyrillic ? r.cyrillic : r.latin;
    if (!cases[0] || !cases[1]) return cases[0] ? cases[0] : cases[1];
    // A capital and its small letter alike: the case of the nearest letter
    // in the word, else a capital only at the start of the word.
    for (size_t j = i; j-- > start;)
        if (int c = case_of(cells[j])) return cases[c > 0 ? 0 : 1];
    for (size_t j = i + 1; j < end; ++j)
        if (int c = case_of(cells[j])) return cases[c > 0 ? 0 : 1];
    return cases[i == start ? 0 : 1];
}

bool may_be_letter(const Cell& c) {
    return c.kind == Kind::kKnown && c.reading.letter();
}

std::string row_text(const Row& row, int screen_lean) {
    Evidence line;
    bool small_letters = false;
    for (const Cell& c : row.cells) {
        line.add(c);
        small_letters = small_letters || case_of(c) < 0;
    }
    const int line_lean = line.lean() ? line.lean() : screen_lean;
    // Capitals that both alphabets have are mostly Latin abbreviations (COM,
    // TCP, PPP) among small letters or on their own; a line in capitals
    // gives them its own alphabet.
    const int capitals_lean = small_letters || !line.lean() ? -1 : line.lean();
    std::string out;
    const size_t n = row.cells.size();
    for (size_t i = 0; i < n;) {
        const Cell& c = row.cells[i];
        if (!may_be_letter(c)) {
            if (c.kind == Kind::kBlank)
                out += ' ';
            else if (c.kind == Kind::kUnknown)
                out += '?';
            else
                append_utf8(out, c.reading.other);
            ++i;
            continue;
        }
        // A word: a run of cells that may be letters.
        const size_t start = i;
        size_t end = i;
        Evidence word;
        bool capitals = true;
        while (end < n && may_be_letter(row.cells[end])) {
            word.add(row.cells[end]);
            capitals = capitals && case_of(row.cells[end]) > 0;
            ++end;
        }
        int lean = word.lean();
        if (!lean) lean = capitals && end - start > 1 ? capitals_lean : line_lean;
        for (; i < end; ++i) append_utf8(out, resolve(row.cells, start, i, end, lean));
    }
    size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

// Cyrillic letters (DOS-866) to the Latin letter of the same case drawn
// alike in some font, else 0: from the recogniser's own readings.
struct LookAlikes {
    uint8_t latin[256] = {};
    LookAlikes() {
        for (const RecogniserFont& f : kRecogniserFonts)
            for (unsigned i = 0; i < f.count; ++i) {
                const Reading& r = f.entries[i].reading;
                for (int c = 0; c < 2; ++c)
                    if (r.latin[c] && r.cyrillic[c] && !latin[r.cyrillic[c]])
                        latin[r.cyrillic[c]] = r.latin[c];
            }
    }
};

// The menu's highlight bar on a page: the inverted item row runs from x = 3
// to x = 126 inside the frame lines at x = 0 and x = 127, leaving x = 1 and 2
// blank.
bool highlight_bar(const uint8_t* display, unsigned page) {
    const uint8_t* row = display + page * 128;
    for (unsigned x : {0u, 3u, 4u, 5u, 126u, 127u})
        if (row[x] != 0xFF) return false;
    return row[1] == 0 && row[2] == 0;
}

}  // namespace

std::string fold_lookalikes(const std::string& text) {
    static const LookAlikes kLookAlikes;
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const size_t start = i;
        const uint8_t dos = coding::unicode_to_dos(coding::next_utf8(text, i));
        if (dos >= 0x80 && kLookAlikes.latin[dos])
            out += static_cast<char>(kLookAlikes.latin[dos]);
        else
            out.append(text, start, i - start);
    }
    return out;
}

std::vector<std::string> recognise_text(const uint8_t screen_display[1024]) {
    PaddedDisplay padded;
    std::memcpy(padded.bytes, screen_display, 1024);
    const uint8_t* display = padded.bytes;
    std::vector<Row> rows;
    for (unsigned mid = 0; mid < 4; ++mid) {
        Row halves[2];
        for (unsigned h = 0; h < 2; ++h) {
            for (const Grid& g : kSmallGrids) {
                Row r = read_row(display, g, 2 * mid + h, halves[h].known);
                if (r.better_than(halves[h])) halves[h] = std::move(r);
            }
        }
        Row m = read_row(display, kMidGrid, 2 * mid, halves[0].known + halves[1].known);
        if (m.holds_text() && m.known >= halves[0].known + halves[1].known) {
            rows.push_back(std::move(m));
            continue;
        }
        for (unsigned h = 0; h < 2; ++h) {
            if (!halves[h].holds_text()) continue;
            halves[h].highlighted = highlight_bar(display, 2 * mid + h);
            rows.push_back(std::move(halves[h]));
        }
    }
    Evidence screen;
    for (const Row& r : rows)
        for (const Cell& c : r.cells) screen.add(c);
    std::vector<std::string> lines;
    for (const Row& r : rows) {
        std::string text = row_text(r, screen.lean());
        if (text.empty()) continue;
        lines.push_back(r.highlighted ? kHighlightMark + text : std::move(text));
    }
    return lines;
}

}  // namespace mirtel
