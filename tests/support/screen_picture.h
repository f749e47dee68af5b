// What the "screen" words of a key script print, read back: the text read
// off each screen, and the last picture as dots.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "script_output.h"

namespace testing_support {

// The text read off the screen by every "screen" word of a run, in order:
// the lines after each picture's frame.
inline std::vector<std::vector<std::string>> screen_texts(const std::string& out) {
    std::vector<std::vector<std::string>> texts;
    for (mirtel::script_output::Screen& s : mirtel::script_output::screens(out))
        texts.push_back(std::move(s.text));
    return texts;
}

// The last screen picture a "screen" word printed: 64 rows of 128 dots.
using Dots = std::vector<std::array<bool, 128>>;

inline Dots last_picture(const std::string& out) {
    std::vector<mirtel::script_output::Screen> screens = mirtel::script_output::screens(out);
    Dots dots;
    if (screens.empty()) return dots;
    const std::string side = mirtel::script_output::kFrameSide;
    for (const std::string& row : screens.back().picture) {
        std::array<bool, 128> top{}, bottom{};
        size_t x = 0;
        // Skip the frame, then one character per column: blank or a block
        // (3 bytes, the last telling which halves are lit).
        for (size_t i = side.size(); i < row.size() && x < 128;) {
            if (row[i] == ' ') {
                ++i, ++x;
                continue;
            }
            unsigned char last = static_cast<unsigned char>(row[i + 2]);
            top[x] = last == 0x88 || last == 0x80;     // █ ▀
            bottom[x] = last == 0x88 || last == 0x84;  // █ ▄
            i += 3, ++x;
        }
        dots.push_back(top);
        dots.push_back(bottom);
    }
    return dots;
}

inline bool any_lit(const Dots& d, int x0, int x1, int y0, int y1) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (d[y][x]) return true;
    return false;
}

// The menu's highlight bar fills column 3 of its display row.
inline int highlighted_row(const Dots& d) {
    for (int row = 2; row < 8; ++row)
        if (d[8 * row][3] && d[8 * row + 7][3]) return row;
    return -1;
}

}  // namespace testing_support
