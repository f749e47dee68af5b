// Draws the three display fonts enlarged, for people to read them:
//
//   font_sheet [DIR [SCALE]]
//
// writes DIR/font_mid.png, DIR/font_small.png and DIR/font_tiny.png (DIR
// defaults to the current directory, SCALE, pixels per dot, to 4). Each sheet shows the 160 glyphs
// in code order (16 per row), the ten signs over a few capitals and small letters, and sample texts
// set as the display sets them.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "display_coding.h"
#include "fonts.h"
#include "png_writer.h"

namespace {

using mirtel::Font;
namespace coding = mirtel::coding;

int g_scale = 4;  // screen pixels per dot
constexpr int kGap = 2;
constexpr uint8_t kLit[3] = {24, 32, 40};
constexpr uint8_t kUnlit[3] = {200, 214, 170};
constexpr uint8_t kGrid[3] = {120, 120, 120};
constexpr uint8_t kPaper[3] = {255, 255, 255};

struct Canvas {
    int width;
    int height;
    std::vector<uint8_t> rgb;

    Canvas(int w, int h) : width(w), height(h), rgb(static_cast<size_t>(w) * h * 3, 255) {}

    void fill(int x, int y, int w, int h, const uint8_t (&colour)[3]) {
        for (int j = y; j < y + h && j < height; ++j)
            for (int i = x; i < x + w && i < width; ++i)
                for (int k = 0; k < 3; ++k)
                    rgb[(static_cast<size_t>(j) * width + i) * 3 + k] = colour[k];
    }
};

int pages(const Font& f) {
    return 1 << f.page_shift;
}

// One cell image: the font's bytes per glyph, laid out as a glyph.
struct Cell {
    uint8_t bytes[32] = {};
};

Cell glyph(const Font& f, uint8_t code) {
    Cell c;
    const uint8_t* g = f.glyphs + 2 + coding::glyph_index(code) * f.bytes_per_glyph;
    for (int i = 0; i < f.bytes_per_glyph; ++i) c.bytes[i] = g[i];
    return c;
}

void add_sign(const Font& f, Cell& c, bool upper, int number) {
    const uint8_t* s = (upper ? f.upper_signs : f.lower_signs) + (number - 1) * f.bytes_per_glyph;
    for (int i = 0; i < f.bytes_per_glyph; ++i) c.bytes[i] |= s[i];
}

// Draws a cell with its top left corner at (x, y), each dot scale pixels.
void draw_cell(Canvas& cv, const Font& f, const Cell& c, int x, int y, int scale) {
    for (int p = 0; p < pages(f); ++p)
        for (int col = 0; col < f.width; ++col)
            for (int bit = 0; bit < 8; ++bit) {
                bool lit = c.bytes[p * f.width + col] >> bit & 1;
                cv.fill(x + col * scale, y + (p * 8 + bit) * scale, scale, scale,
                        lit ? kLit : kUnlit);
            }
}

struct Sheet {
    const char* file;
    int font;
    int cell;  // display cell width in dots: glyph plus spacing
};

bool draw_sheet(const std::string& dir, const Sheet& sheet) {
    const Font& f = mirtel::kFonts[sheet.font];
    const int gw = f.width * g_scale;
    const int gh = pages(f) * 8 * g_scale;
    const int pitch_x = gw + kGap;
    const int pitch_y = gh + kGap;

    const std::vector<std::string> samples = {
        "АБВГДЕЖЗИЙКЛМНОП",     "РСТУФХЦЧШЩЪЫЬЭЮЯ",      "абвгдежзийклмноп",
        "рстуфхцчшщъыьэюя",     "Съешь же этих мягких",  "французских булок,",
        "да выпей чаю.",        "ГЛАВНОЕ МЕНЮ",          "1.Связь  2.Хосты",
        "Настройка соединения", "Quick brown fox jumps", "over the lazy dog.",
        "0123456789 #$%&*+-/=",
    };
    const char* caps = "ACELOZ";
    const char* smalls = "aceloz";
    const int demo_cells = 12 + 2;  // six capitals, six small letters, i and j

    const int table_w = 16 * pitch_x + kGap;
    const int table_h = 10 * pitch_y + kGap;
    const int demo_w = demo_cells * pitch_x + kGap;
    const int demo_h = 10 * pitch_y + kGap;
    const int text_w = 128 * g_scale;
    const int text_h = static_cast<int>(samples.size()) * pages(f) * 8 * g_scale;
    const int width = std::max(std::max(table_w, demo_w), text_w) + 2 * kGap;
    const int height = table_h + demo_h + text_h + 8 * kGap;
    Canvas cv(width, height);
    cv.fill(0, 0, width, height, kPaper);

    int y0 = kGap;
    cv.fill(kGap, y0, table_w, table_h, kGrid);
    for (unsigned i = 0; i < coding::kGlyphCount; ++i) {
        uint8_t code = coding::glyph_code(i);
        int x = kGap + kGap + (i % 16) * pitch_x;
        int y = y0 + kGap + (i / 16) * pitch_y;
        draw_cell(cv, f, glyph(f, code), x, y, g_scale);
    }

    // Signs 1 ... 10, one per row, over the capitals with the upper-case images
    // (the small font squashes a capital under a sign above it) and over the
    // small letters with the lower-case ones; then i and j with their dot.
    y0 += table_h + 3 * kGap;
    cv.fill(kGap, y0, demo_w, demo_h, kGrid);
    for (int n = 1; n <= 10; ++n) {
        int y = y0 + kGap + (n - 1) * pitch_y;
        bool above = coding::sign_above(n);
        for (int k = 0; k < 12; ++k) {
            bool upper = k < 6;
            Cell c = glyph(f, static_cast<uint8_t>(upper ? caps[k] : smalls[k - 6]));
            if (upper && above && sheet.font == mirtel::kFontSmall) {
                coding::squash_glyph(c.bytes, f.width);
                coding::squash_glyph(c.bytes, f.width);
            }
            add_sign(f, c, upper, n);
            draw_cell(cv, f, c, kGap + kGap + k * pitch_x, y, g_scale);
        }
        if (n <= 2) {
            Cell c = glyph(f, n == 1 ? 'i' : 'j');
            add_sign(f, c, false, 4);
            draw_cell(cv, f, c, kGap + kGap + 12 * pitch_x, y, g_scale);
        }
    }

    // Sample texts in display cells, cut at the display's width of 128 dots.
    y0 += demo_h + 3 * kGap;
    int line_h = pages(f) * 8 * g_scale;
    cv.fill(kGap, y0, text_w, text_h, kUnlit);
    for (size_t l = 0; l < samples.size(); ++l) {
        std::string text = coding::utf8_to_dos(samples[l]);
        for (size_t k = 0; k < text.size(); ++k) {
            int x = static_cast<int>(k) * sheet.cell + (sheet.cell - f.width);
            if (x + f.width > 128) break;
            Cell c = glyph(f, static_cast<uint8_t>(text[k]));
            if (text[k] == 'i' || text[k] == 'j') add_sign(f, c, false, 4);
            draw_cell(cv, f, c, kGap + x * g_scale, y0 + static_cast<int>(l) * line_h, g_scale);
        }
    }

    std::string path = dir + "/" + sheet.file;
    std::string error;
    if (!pw::write_png(path, width, height, cv.rgb.data(), &error)) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir = argc > 1 ? argv[1] : ".";
    if (argc > 2) g_scale = std::clamp(std::atoi(argv[2]), 1, 16);
    const Sheet sheets[3] = {{"font_mid.png", mirtel::kFontMid, 8},
                             {"font_small.png", mirtel::kFontSmall, 7},
                             {"font_tiny.png", mirtel::kFontTiny, 4}};
    bool ok = true;
    for (const Sheet& s : sheets) ok = draw_sheet(dir, s) && ok;
    return ok ? 0 : 1;
}
