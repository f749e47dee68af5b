// The glyph tables built from the font pictures.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "display_coding.h"
#include "fonts.h"

namespace {

using mirtel::Font;
using mirtel::kFonts;

const uint8_t* glyph(const Font& f, int code) {
    return f.glyphs + 2 +
           mirtel::coding::glyph_index(static_cast<uint8_t>(code)) * f.bytes_per_glyph;
}

int pages(const Font& f) {
    return 1 << f.page_shift;
}

bool last_column_lit(const Font& f, const uint8_t* image) {
    for (int p = 0; p < pages(f); ++p)
        if (image[p * f.width + f.width - 1]) return true;
    return false;
}

// Lit rows of an image, top first, as runs separated by blank rows.
int lit_runs(const Font& f, const uint8_t* image) {
    int runs = 0;
    bool previous = false;
    for (int row = 0; row < pages(f) * 8; ++row) {
        bool lit = false;
        for (int c = 0; c < f.width; ++c)
            if (image[(row / 8) * f.width + c] >> (row % 8) & 1) lit = true;
        if (lit && !previous) ++runs;
        previous = lit;
    }
    return runs;
}

// Every glyph and sign image, read from its dot picture here and turned into
// column bytes (bit 0 the top dot of a page), equals the table's bytes.
TEST(FontTables, EveryImageHoldsTheBytesOfItsPicture) {
    const char* const files[3] = {"mid.txt", "small.txt", "tiny.txt"};
    for (int font = 0; font < 3; ++font) {
        SCOPED_TRACE(files[font]);
        const Font& f = kFonts[font];
        EXPECT_EQ(f.glyphs[0], f.width);
        EXPECT_EQ(f.glyphs[1], 1 << f.page_shift);
        std::ifstream in(std::string(SOURCE_DIR) + "/emulator/fonts/" + files[font]);
        ASSERT_TRUE(in);
        std::string line;
        int images = 0;
        while (std::getline(in, line)) {
            const uint8_t* table = nullptr;
            unsigned code = 0, number = 0;
            char placement[8] = {};
            if (std::sscanf(line.c_str(), "glyph 0x%2x", &code) == 1)
                table = glyph(f, static_cast<int>(code));
            else if (std::sscanf(line.c_str(), "sign %7s %u", placement, &number) == 2)
                table = (std::string(placement) == "upper" ? f.upper_signs : f.lower_signs) +
                        (number - 1) * f.bytes_per_glyph;
            if (!table) continue;
            std::vector<uint8_t> bytes(f.bytes_per_glyph, 0);
            for (int row = 0; row < pages(f) * 8; ++row) {
                ASSERT_TRUE(std::getline(in, line)) << code << " " << number;
                for (int c = 0; c < f.width; ++c)
                    if (line[c] == '@') bytes[(row / 8) * f.width + c] |= 1 << (row % 8);
            }
            EXPECT_EQ(std::vector<uint8_t>(table, table + f.bytes_per_glyph), bytes)
                << line << " code " << std::hex << code << " sign " << number;
            ++images;
        }
        EXPECT_EQ(images, 160 + 2 * 10);
    }
}

TEST(FontTables, KnownGlyphBytes) {
    struct Case {
        int font;
        int code;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {mirtel::kFontSmall, 'A', {0x7C, 0x12, 0x11, 0x12, 0x7C, 0x00}},
        {mirtel::kFontSmall, '0', {0x3E, 0x51, 0x49, 0x45, 0x3E, 0x00}},
        {mirtel::kFontSmall, '!', {0x00, 0x00, 0x4F, 0x00, 0x00, 0x00}},
        {mirtel::kFontTiny, 'A', {0x78, 0x14, 0x7C, 0x00}},
        {mirtel::kFontMid,
         'A',
         {0xF0, 0xF8, 0x9C, 0x8C, 0x9C, 0xF8, 0xF0, 0x00, 0x3F, 0x3F, 0x01, 0x01, 0x01, 0x3F, 0x3F,
          0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "font " << c.font << " code " << c.code);
        const uint8_t* g = glyph(kFonts[c.font], c.code);
        EXPECT_EQ(std::vector<uint8_t>(g, g + c.bytes.size()), c.bytes);
    }
}

// Cyrillic letters drawn like Latin ones share their pictures; finding them
// there checks the order of the table on both Cyrillic ranges.
TEST(FontTables, CyrillicLettersSitAtTheirCodes) {
    const int pairs[][2] = {{0x80, 'A'}, {0x8D, 'H'}, {0x92, 'T'}, {0x95, 'X'},
                            {0xA0, 'a'}, {0xAE, 'o'}, {0xE0, 'p'}, {0xE5, 'x'}};
    for (int id : {mirtel::kFontMid, mirtel::kFontSmall, mirtel::kFontTiny}) {
        const Font& f = kFonts[id];
        for (const auto& pair : pairs) {
            const uint8_t* cyrillic = glyph(f, pair[0]);
            const uint8_t* latin = glyph(f, pair[1]);
            EXPECT_EQ(std::vector<uint8_t>(cyrillic, cyrillic + f.bytes_per_glyph),
                      std::vector<uint8_t>(latin, latin + f.bytes_per_glyph))
                << "font " << id << " code " << pair[0];
        }
    }
}

// Glyphs of the mid-size and small fonts and the signs of all three keep the
// last column blank, so letters set side by side never touch.
TEST(FontTables, LastColumnStaysBlank) {
    for (int id : {mirtel::kFontMid, mirtel::kFontSmall, mirtel::kFontTiny}) {
        const Font& f = kFonts[id];
        if (id != mirtel::kFontTiny) {
            for (int i = 0; i < 160; ++i)
                EXPECT_FALSE(last_column_lit(f, f.glyphs + 2 + i * f.bytes_per_glyph))
                    << "font " << id << " glyph " << i;
        }
        for (const uint8_t* signs : {f.lower_signs, f.upper_signs})
            for (int n = 0; n < 10; ++n)
                EXPECT_FALSE(last_column_lit(f, signs + n * f.bytes_per_glyph))
                    << "font " << id << " sign " << n + 1;
    }
}

TEST(FontTables, TinyUsesItsLastColumnOnlyInTenGlyphs) {
    const Font& f = kFonts[mirtel::kFontTiny];
    std::set<int> lit;
    for (int code = 0x20; code <= 0xEF; ++code)
        if (code < 0xB0 || code >= 0xE0)
            if (last_column_lit(f, glyph(f, code))) lit.insert(code);
    const std::set<int> expected = {'#', 'Q', '_', '~', 0x96, 0x99, 0x9E, 0xE6, 0xE9, 0xEE};
    EXPECT_EQ(lit, expected);
}

// i and j are stored without their dot: their dots form one unbroken run of
// rows. The dot sign of the lower-case table, added to them, stands apart.
TEST(FontTables, IAndJAreDotlessAndTakeTheDotSign) {
    for (int id : {mirtel::kFontMid, mirtel::kFontSmall, mirtel::kFontTiny}) {
        const Font& f = kFonts[id];
        for (int code : {'i', 'j'}) {
            SCOPED_TRACE(testing::Message() << "font " << id << " " << static_cast<char>(code));
            EXPECT_EQ(lit_runs(f, glyph(f, code)), 1);
            uint8_t dotted[32];
            const uint8_t* dot = f.lower_signs + 3 * f.bytes_per_glyph;
            for (int b = 0; b < f.bytes_per_glyph; ++b) dotted[b] = glyph(f, code)[b] | dot[b];
            EXPECT_EQ(lit_runs(f, dotted), 2);
        }
    }
}

}  // namespace
