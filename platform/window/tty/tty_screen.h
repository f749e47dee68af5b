// What the terminal front-end shows, as character cells, and the escape
// sequences that bring the terminal from what it shows to that. Two
// pictures: half blocks where the terminal has room for them, braille in a
// smaller one:
//
//   blocks (128 x 34 cells)           braille (64 x 17 cells, 18 with the hint)
//   row  0        the title, centred  row  0        the title, centred
//   rows 1 .. 32  1 x 2 dots a cell   rows 1 .. 16  2 x 4 dots a cell
//   row  33       the close key       row  17       the close key, if there is room
//
// centred in the terminal. A braille cell raises the dots that are lit:
//
//   dots   1 4      bits  0x01 0x08     U+2800 + bits
//          2 5            0x02 0x10
//          3 6            0x04 0x20
//          7 8            0x40 0x80
//
// A message box is drawn over the picture. A terminal too small for either
// gets a message naming the size instead. Only cells that changed are
// written.
#pragma once

#include <cstdint>
#include <string>

namespace pw {

enum class TtyColours { None, Palette256, TrueColour };
// Which picture: the larger that fits, or the one MIRTEL_TTY asks for.
enum class TtyPicture { Fit, Blocks, Braille };

// From TERM, COLORTERM and NO_COLOR (any may be null).
TtyColours tty_colours(const char* term, const char* colorterm, const char* no_color);

class TtyScreen {
  public:
    static constexpr int kColumns = 128;
    static constexpr int kRows = 34;
    // A message box holds this many lines of this many characters.
    static constexpr int kBoxLines = 28;
    static constexpr int kBoxText = 120;

    static constexpr int kBrailleColumns = 64;
    static constexpr int kBrailleRows = 17;

    explicit TtyScreen(TtyColours colours, TtyPicture picture = TtyPicture::Fit)
        : colours_(colours), picture_(picture) {}

    // A new terminal size: everything is written anew.
    void resize(int columns, int rows);
    // The terminal was cleared or its contents are unknown.
    void forget() { known_ = false; }
    void set_title(const std::string& title) { title_ = title; }
    // 128 x 64 dots, 1 = lit.
    void set_picture(const uint8_t* dots);
    // A box over the picture; an empty caption and text remove it.
    void set_box(const std::string& caption, const std::string& text, bool shown);
    // Appends what brings the terminal up to date.
    void render(std::string* out);

    // Whether the braille picture is the one shown at the present size.
    bool braille() const;

  private:
    struct Cell {
        uint32_t ch = 0;
        uint8_t fg = 0, bg = 0;  // kDefault, kLit, kUnlit
        bool operator==(const Cell&) const = default;
    };

    Cell cell(int row, int column) const;
    Cell picture_cell(int row, int column) const;
    Cell braille_cell(int row, int column) const;
    // The picture's size in cells: the layout shown at the present size.
    int layout_columns() const;
    int layout_rows() const;
    bool fits() const;
    bool box_cell(int row, int column, Cell* out) const;
    void colour(std::string* out, bool foreground, uint8_t which) const;
    void render_small(std::string* out);

    TtyColours colours_;
    TtyPicture picture_;
    int columns_ = 0, rows_ = 0;
    bool known_ = false;
    std::string title_;
    uint8_t dots_[128 * 64] = {};
    bool box_ = false;
    std::string box_caption_;
    std::string box_lines_[kBoxLines];
    int box_count_ = 0;
    int box_width_ = 0;
    Cell shown_[kRows][kColumns];
};

}  // namespace pw
