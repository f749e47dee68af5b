/*
 * Composes a grid of cells from the dots, the title and an optional box, and appends to a string
 * the escape sequences that update the terminal. The setters just store state; render does the
 * work, comparing what cell returns with shown_, its record of the last output. known_ tells
 * whether that record can be relied on: resize and forget clear it, and the next render clears the
 * screen and writes all cells. render updates the record as if its string had reached the
 * terminal, so a caller that loses output must call forget.
 */
#include "tty_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace pw {
namespace {

enum : uint8_t { kDefault, kLit, kUnlit };

constexpr uint32_t kUpperHalf = 0x2580;
constexpr uint32_t kLowerHalf = 0x2584;
constexpr uint32_t kFullBlock = 0x2588;
constexpr uint32_t kBrailleBlank = 0x2800;
// No cell of the layout has this value, so a comparison with it fails and the cell is written.
constexpr uint32_t kUnknown = 0xFFFFFFFF;
constexpr const char* kCloseHint = "Ctrl+Q: close";
constexpr const char* kBoxAnswer = "Enter: OK";

// Three bytes reach U+FFFF, enough for the box, block and braille characters used here: 0x2588
// becomes E2 96 88.
void utf8(std::string* out, uint32_t cp) {
    if (cp < 0x80) {
        *out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out += static_cast<char>(0xC0 | (cp >> 6));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out += static_cast<char>(0xE0 | (cp >> 12));
        *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Bytes of unknown coding shown as ASCII.
uint32_t printable(char c) {
    // One byte gives one cell, so string sizes serve as widths, and control bytes cannot move the
    // cursor.
    auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u < 0x7F ? u : '?';
}

void append_number(std::string* out, int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", n);
    *out += buf;
}

}  // namespace

TtyColours tty_colours(const char* term, const char* colorterm, const char* no_color) {
    // The order is the precedence: a non-empty NO_COLOR beats the rest, and COLORTERM beats TERM,
    // so xterm-256color with truecolor gives TrueColour.
    if (no_color && *no_color) return TtyColours::None;
    if (colorterm && (!std::strcmp(colorterm, "truecolor") || !std::strcmp(colorterm, "24bit")))
        return TtyColours::TrueColour;
    std::string t = term ? term : "";
    if (t.size() >= 7 && t.compare(t.size() - 7, 7, "-direct") == 0) return TtyColours::TrueColour;
    if (t.find("256color") != std::string::npos) return TtyColours::Palette256;
    return TtyColours::None;
}

void TtyScreen::resize(int columns, int rows) {
    columns_ = columns;
    rows_ = rows;
    known_ = false;
}

void TtyScreen::set_picture(const uint8_t* dots) {
    std::memcpy(dots_, dots, sizeof dots_);
}

void TtyScreen::set_box(const std::string& caption, const std::string& text, bool shown) {
    box_ = shown;
    box_count_ = 0;
    box_caption_.clear();
    if (!shown) return;
    // Four less than a line, so that the caption's width + 4 below stays within kBoxText and the
    // box within 124 columns, inside the 128 of the block picture.
    for (char c : caption.substr(0, TtyScreen::kBoxText - 4))
        box_caption_ += static_cast<char>(printable(c));
    std::string line;
    auto finish = [&] {
        if (box_count_ < kBoxLines) box_lines_[box_count_++] = line.substr(0, TtyScreen::kBoxText);
        line.clear();
    };
    for (char c : text) {
        if (c == '\n')
            finish();
        else if (c != '\r')
            line += static_cast<char>(printable(c));
    }
    // The last line has no newline to end it; empty text still gives one blank line.
    finish();
    size_t width = std::max(box_caption_.size() + 4, std::strlen(kBoxAnswer));
    for (int i = 0; i < box_count_; ++i) width = std::max(width, box_lines_[i].size());
    // Frame and blank take two columns on each side. A caption of 5 and a line of 7 give max(5 +
    // 4, 9, 7) + 4 = 13.
    box_width_ = static_cast<int>(width) + 4;
}

bool TtyScreen::box_cell(int row, int column, Cell* out) const {
    if (!box_) return false;
    // In the picture's rows and columns; the braille picture cuts long
    // lines and boxes.
    const int picture_rows = braille() ? 16 : 32;
    // The frame, a blank row and the answer take four rows, which leaves 28 lines of text in the
    // block picture and 12 in braille.
    const int count = std::min(box_count_, picture_rows - 4);
    const int width = std::min(box_width_, layout_columns());
    const int text = width - 4;
    int height = count + 4;
    // The 1 skips the title row: with 3 lines the height is 7, and the box starts at 1 + 25 / 2 =
    // 13 in the block picture.
    int top = 1 + (picture_rows - height) / 2;
    int left = (layout_columns() - width) / 2;
    int r = row - top, c = column - left;
    if (r < 0 || r >= height || c < 0 || c >= width) return false;
    int last_row = height - 1, last_column = width - 1;
    const int caption = std::min(static_cast<int>(box_caption_.size()), text - 2);
    uint32_t ch = ' ';
    if (r == 0 || r == last_row) {
        ch = 0x2500;
        if (c == 0) ch = r == 0 ? 0x250C : 0x2514;
        if (c == last_column) ch = r == 0 ? 0x2510 : 0x2518;
        int at = c - 2;
        if (r == 0 && caption > 0 && at >= 0 && at < caption + 2)
            ch = (at == 0 || at == caption + 1) ? ' '
                                                : static_cast<unsigned char>(box_caption_[at - 1]);
    } else if (c == 0 || c == last_column) {
        ch = 0x2502;
    } else if (r <= count) {
        const std::string& line = box_lines_[r - 1];
        int at = c - 2;
        if (at >= 0 && at < std::min(static_cast<int>(line.size()), text))
            ch = static_cast<unsigned char>(line[at]);
    } else if (r == last_row - 1) {
        int len = static_cast<int>(std::strlen(kBoxAnswer));
        int at = c - (width - len) / 2;
        if (at >= 0 && at < len) ch = static_cast<unsigned char>(kBoxAnswer[at]);
    }
    *out = Cell{ch, kDefault, kDefault};
    return true;
}

TtyScreen::Cell TtyScreen::picture_cell(int row, int column) const {
    bool top = dots_[(2 * row) * 128 + column] != 0;
    bool bottom = dots_[(2 * row + 1) * 128 + column] != 0;
    // The glyph stays the same and the colours carry the dots: foreground the upper one,
    // background the lower.
    if (colours_ != TtyColours::None)
        return Cell{kUpperHalf, top ? kLit : kUnlit, bottom ? kLit : kUnlit};
    // Without colours the unlit dots take the terminal's foreground, so the
    // display stands out as a bright panel with dark dots, as the real one.
    uint32_t ch = ' ';
    if (!top && !bottom) ch = kFullBlock;
    if (!top && bottom) ch = kUpperHalf;
    if (top && !bottom) ch = kLowerHalf;
    return Cell{ch, kDefault, kDefault};
}

// The eight dots of a braille cell, 2 wide and 4 high, from the top left.
TtyScreen::Cell TtyScreen::braille_cell(int row, int column) const {
    static constexpr uint8_t kBit[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
    uint32_t bits = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 2; ++x)
            if (dots_[(4 * row + y) * 128 + 2 * column + x]) bits |= kBit[y][x];
    if (colours_ != TtyColours::None) return Cell{kBrailleBlank + bits, kLit, kUnlit};
    return Cell{kBrailleBlank + bits, kDefault, kDefault};
}

bool TtyScreen::braille() const {
    // A fixed choice holds at any size; where it does not fit, render shows the size message.
    if (picture_ != TtyPicture::Fit) return picture_ == TtyPicture::Braille;
    return columns_ < kColumns || rows_ < kRows;
}

int TtyScreen::layout_columns() const {
    return braille() ? kBrailleColumns : kColumns;
}

// The braille picture keeps its close key where the terminal has a row for it.
int TtyScreen::layout_rows() const {
    if (!braille()) return kRows;
    return rows_ > kBrailleRows ? kBrailleRows + 1 : kBrailleRows;
}

bool TtyScreen::fits() const {
    return columns_ >= layout_columns() && rows_ >= (braille() ? kBrailleRows : kRows);
}

TtyScreen::Cell TtyScreen::cell(int row, int column) const {
    Cell boxed;
    if (box_cell(row, column, &boxed)) return boxed;
    if (braille() && row >= 1 && row <= 16) return braille_cell(row - 1, column);
    if (!braille() && row >= 1 && row <= 32) return picture_cell(row - 1, column);
    const std::string text = row == 0 ? title_ : std::string(kCloseHint);
    // A title longer than the layout gets a negative start and loses both ends: of 70 characters
    // in 64 columns, the first three and last three are cut.
    int at = column - (layout_columns() - static_cast<int>(text.size())) / 2;
    uint32_t ch = at >= 0 && at < static_cast<int>(text.size()) ? printable(text[at]) : ' ';
    return Cell{ch, kDefault, kDefault};
}

void TtyScreen::colour(std::string* out, bool foreground, uint8_t which) const {
    if (which == kDefault) {
        *out += foreground ? "\x1b[39m" : "\x1b[49m";
        return;
    }
    // Cells carry kLit and kUnlit only when there are colours, so the else branch below is the
    // 256-colour case.
    bool lit = which == kLit;
    if (colours_ == TtyColours::TrueColour) {
        *out += foreground ? "\x1b[38;2;" : "\x1b[48;2;";
        *out += lit ? "0;0;0m" : "160;208;112m";
    } else {
        // The nearest colours of the 256-colour cube.
        *out += foreground ? "\x1b[38;5;" : "\x1b[48;5;";
        *out += lit ? "16m" : "149m";
    }
}

void TtyScreen::render_small(std::string* out) {
    if (known_) return;
    // shown_ is not filled here. That works because the picture can start to fit only through
    // resize, which clears known_, so the first full picture begins with a cleared screen.
    known_ = true;
    std::string lines[3];
    lines[0] = "This terminal is " + std::to_string(columns_) + " x " + std::to_string(rows_) +
               " characters.";
    const bool blocks = picture_ == TtyPicture::Blocks;
    lines[1] = "The display needs at least " + std::to_string(blocks ? kColumns : kBrailleColumns) +
               " x " + std::to_string(blocks ? kRows : kBrailleRows) + ".";
    lines[2] = "Enlarge the terminal, or press Ctrl+Q to close.";
    *out += "\x1b[0m\x1b[2J";
    for (int i = 0; i < 3 && i < rows_; ++i) {
        *out += "\x1b[";
        append_number(out, i + 1);
        *out += ";1H";
        *out += lines[i].substr(0, static_cast<size_t>(std::max(columns_, 0)));
    }
}

void TtyScreen::render(std::string* out) {
    if (!fits()) {
        render_small(out);
        return;
    }
    if (!known_) {
        *out += "\x1b[0m\x1b[2J";
        for (auto& row : shown_)
            for (Cell& c : row) c = Cell{kUnknown, kDefault, kDefault};
        known_ = true;
    }
    const int columns = layout_columns(), rows = layout_rows();
    // An 80 x 24 terminal gets braille with 18 rows: x0 = 8 and y0 = 3, so cell 0, 0 lands on row
    // 4, column 9, as the terminal counts from 1.
    int x0 = (columns_ - columns) / 2, y0 = (rows_ - rows) / 2;
    int at_row = -1, at_column = -1;
    // Relies on the terminal having default colours at this point; the reset at the end of render
    // keeps that true for the next call.
    uint8_t fg = kDefault, bg = kDefault;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            Cell want = cell(r, c);
            if (want == shown_[r][c]) continue;
            // Writing a cell moves the cursor one column on, so a run of changed neighbours needs
            // one cursor move. The initial -1 matches no cell and forces the first move.
            if (r != at_row || c != at_column) {
                *out += "\x1b[";
                append_number(out, y0 + r + 1);
                *out += ';';
                append_number(out, x0 + c + 1);
                *out += 'H';
            }
            if (want.fg != fg) colour(out, true, fg = want.fg);
            if (want.bg != bg) colour(out, false, bg = want.bg);
            utf8(out, want.ch);
            shown_[r][c] = want;
            at_row = r;
            at_column = c + 1;
        }
    if (fg != kDefault || bg != kDefault) *out += "\x1b[0m";
}

}  // namespace pw
