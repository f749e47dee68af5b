// The text calls: rows of text in the mid-size, small and tiny fonts, drawn
// cell by cell into display memory and repainted once at the end.
#include "text.h"

#include <cstring>

#include "diacritics.h"
#include "display.h"
#include "fonts.h"
#include "mirtel.h"

namespace mirtel {
namespace {

constexpr uint8_t kDotAbove = 0x07;
constexpr unsigned kUniLength = 32;
constexpr unsigned kSmall2Length = 43;

// One text call at a time (terminal thread): the working cell and the line
// buffers are reused by every call.
uint8_t g_cell[kWorkingCellSize];
char g_uni_line[kUniLength + 1];
char g_small2_line[kSmall2Length + 1];

unsigned bounded_length(const char* text, unsigned limit) {
    unsigned n = 0;
    while (n < limit && text[n]) ++n;
    return n;
}

uint8_t byte(unsigned value) {
    return static_cast<uint8_t>(value);
}

}  // namespace

uint8_t DrawTextCells(const char* text, uint8_t font, uint8_t end_cell, uint8_t row,
                      uint8_t start_cell, uint8_t inverse, uint8_t spacing) {
    if (!text || font > kFontTiny) return start_cell;
    const Font& f = kFonts[font];
    const uint8_t cell_width = byte(f.width + spacing);
    const unsigned cell_bytes = f.bytes_per_glyph + spacing;
    if (cell_bytes > kWorkingCellSize) return start_cell;
    const uint8_t page = byte(row << f.page_shift);
    uint8_t column = byte(start_cell * cell_width + spacing);
    uint8_t previous = ' ';
    uint8_t cell = start_cell;
    if (cell >= end_cell) return cell;

    // A text that begins with a sign draws it over a blank cell.
    std::memset(g_cell, 0, sizeof g_cell);
    const uint8_t* glyphs = f.glyphs + 2;
    const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
    for (;;) {
        const uint8_t c = *s++;
        if (!c) return cell;
        const bool sign_follows = is_sign(*s);
        const uint8_t* glyph = nullptr;
        if (is_sign(c)) {
            ApplyDiakritSign(g_cell, font, c, previous);
            if (sign_follows) continue;
        } else {
            previous = c;
            glyph = glyphs + glyph_index(c) * f.bytes_per_glyph;
            std::memcpy(g_cell, glyph, f.bytes_per_glyph);
            if (sign_follows) continue;  // the signs complete this cell
            if (c == 'i' || c == 'j') {
                apply_sign_code(g_cell, font, kDotAbove, c);
                glyph = nullptr;
            }
        }
        const uint8_t* out = g_cell;
        if (glyph && !spacing && !inverse) {
            out = glyph;
        } else {
            std::memset(g_cell + f.width, 0, spacing);
            if (inverse)
                for (unsigned i = 0; i < cell_bytes; ++i) g_cell[i] = byte(~g_cell[i]);
        }
        DisplayBitmap(page, column, cell_width, static_cast<unsigned short>(cell_bytes), out);
        column = byte(column + cell_width);
        if (++cell >= end_cell) return cell;
    }
}

void FillLineTail(uint8_t page, uint8_t column, uint8_t inverse) {
    if (page > 7 || column > 127) return;
    std::memset(display_memory() + page * 128 + column, inverse ? 0xFF : 0, 128u - column);
}

int CountCells(const char* text, int n) {
    if (!text || n <= 0) return 0;
    int cells = 0;
    for (int i = 0; i < n && text[i]; ++i)
        if (!is_sign(static_cast<uint8_t>(text[i]))) ++cells;
    return cells;
}

int StripDiakritSigns(char* destination, const char* source, int size) {
    if (!destination) return 0;
    if (size <= 1 || !source) {
        if (size >= 1) destination[0] = 0;
        return 0;
    }
    int n = 0;
    for (; *source && n < size - 1; ++source)
        if (!is_sign(static_cast<uint8_t>(*source))) destination[n++] = *source;
    destination[n] = 0;
    return n;
}

namespace {

// One text row of the small or tiny font: cell k covers columns
// width * k + lead ... ; a text of at least tail_bytes bytes clears (or
// lights) the rest of the row. The touched columns are repainted.
struct RowLayout {
    uint8_t font;
    uint8_t cells;
    unsigned width;
    unsigned lead;
    unsigned tail_bytes;
    uint8_t spacing;
};
constexpr RowLayout kSmallRow{
    .font = kFontSmall, .cells = 18, .width = 7, .lead = 1, .tail_bytes = 18, .spacing = 1};
constexpr RowLayout kSmall2Row{
    .font = kFontSmall, .cells = 21, .width = 6, .lead = 0, .tail_bytes = 21, .spacing = 0};
constexpr RowLayout kTinyRow{
    .font = kFontTiny, .cells = 32, .width = 4, .lead = 0, .tail_bytes = 25, .spacing = 0};

void draw_row(const RowLayout& l, const char* text, uint8_t row, uint8_t cell, uint8_t inverse) {
    unsigned reached = DrawTextCells(text, l.font, l.cells, row, cell, inverse, l.spacing);
    unsigned last = l.width * reached + l.lead - 1;
    if (bounded_length(text, l.tail_bytes) >= l.tail_bytes && l.width * reached < 128) {
        FillLineTail(row, byte(l.width * reached), inverse);
        last = 127;
    }
    RepaintRegion(row, row, byte(l.width * cell), byte(last));
}

}  // namespace

}  // namespace mirtel

using namespace mirtel;

extern "C" {

void display_mid(const char* text, unsigned char row, unsigned char cell, unsigned char inverse) {
    if (!text) return;
    unsigned reached = DrawTextCells(text, kFontMid, 16, row, cell, inverse, 0);
    RepaintRegion(byte(2 * row), byte(2 * row + 1), byte(8 * cell), byte(8 * reached - 1));
}

void display_uni(const char* text1, const char* text2) {
    const char* texts[2] = {text1, text2};
    for (unsigned i = 0; i < 2; ++i) {
        if (!texts[i]) continue;
        // Signs take no cell, so 32 bytes are kept for the 16 cells; the
        // blank fill rewrites every cell of the row.
        unsigned n = bounded_length(texts[i], kUniLength);
        std::memcpy(g_uni_line, texts[i], n);
        std::memset(g_uni_line + n, ' ', kUniLength - n);
        g_uni_line[kUniLength] = 0;
        DrawTextCells(g_uni_line, kFontMid, 16, byte(1 + i), 0, 0, 0);
    }
    RepaintRegion(2, 5, 0, 127);
}

void display_small(const char* text, unsigned char row, unsigned char cell, unsigned char inverse) {
    if (!text) return;
    draw_row(kSmallRow, text, row, cell, inverse);
}

void display_small_2(const char* text, unsigned char row, unsigned char cell,
                     unsigned char inverse) {
    if (!text) return;
    // The first two rows start two cells in, where a leading indent of up
    // to two blanks is dropped instead.
    if (row < 2 && cell < 2) {
        cell = byte(cell + 2);
        for (unsigned i = 0; i < 2 && *text == ' '; ++i) ++text;
    }
    // Longer texts are cut to the line buffer.
    unsigned n = bounded_length(text, kSmall2Length);
    std::memcpy(g_small2_line, text, n);
    g_small2_line[n] = 0;
    draw_row(kSmall2Row, g_small2_line, row, cell, inverse);
}

void display_tiny(const char* text, unsigned char row, unsigned char cell, unsigned char inverse) {
    if (!text) return;
    draw_row(kTinyRow, text, row, cell, inverse);
}

void strcentr(const char* text, char* out) {
    if (!out) return;
    std::memset(out, ' ', 16);
    out[16] = 0;
    if (!text) return;
    unsigned n = bounded_length(text, 16);
    std::memcpy(out + 8 - n / 2, text, n);
}

}  // extern "C"
