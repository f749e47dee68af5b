// What the terminal front-end shows, as character cells, and the escape
// sequences that bring the terminal from what it shows to that:
//
//   row  0        the title, centred
//   rows 1 .. 32  the 128 x 64 dots, two dot rows per cell with half blocks
//   row  33       the close key
//
// centred in the terminal. A message box is drawn over the picture. A
// terminal too small for the 128 x 34 cells gets a message naming the size
// instead. Only cells that changed are written.
#pragma once

#include <cstdint>
#include <string>

namespace pw {

enum class TtyColours { None, Palette256, TrueColour };

// From TERM, COLORTERM and NO_COLOR (any may be null).
TtyColours tty_colours(const char* term, const char* colorterm, const char* no_color);

class TtyScreen {
  public:
    static constexpr int kColumns = 128;
    static constexpr int kRows = 34;
    // A message box holds this many lines of this many characters.
    static constexpr int kBoxLines = 28;
    static constexpr int kBoxText = 120;

    explicit TtyScreen(TtyColours colours) : colours_(colours) {}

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

  private:
    struct Cell {
        uint32_t ch = 0;
        uint8_t fg = 0, bg = 0;  // kDefault, kLit, kUnlit
        bool operator==(const Cell&) const = default;
    };

    Cell cell(int row, int column) const;
    Cell picture_cell(int row, int column) const;
    bool box_cell(int row, int column, Cell* out) const;
    void colour(std::string* out, bool foreground, uint8_t which) const;
    void render_small(std::string* out);

    TtyColours colours_;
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
