// The coding flag, the conversions and the small text helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "diacritics.h"
#include "support/terminal.h"
#include "text.h"

using testing_support::Terminal;

namespace {

// The table holds both ends of each range: 0x80 to 0xBF are signs before FirstInit, 0xB0 to 0xDF
// and 0xF0 to 0xFF after it.
TEST(TextCoding, SignsFollowTheCodingFlag) {
    struct Case {
        uint8_t byte;
        int win, dos;
    } cases[] = {
        {0x41, 0, 0}, {0x7F, 0, 0}, {0x80, 1, 0}, {0xAF, 1, 0}, {0xB0, 1, 1}, {0xBF, 1, 1},
        {0xC0, 0, 1}, {0xDF, 0, 1}, {0xE0, 0, 0}, {0xEF, 0, 0}, {0xF0, 0, 1}, {0xFF, 0, 1},
    };
    Terminal t(false);
    for (const Case& c : cases) EXPECT_EQ(IsDiakritSign(c.byte), c.win) << int(c.byte);
    FirstInit();  // switches to DOS-866
    for (const Case& c : cases) EXPECT_EQ(IsDiakritSign(c.byte), c.dos) << int(c.byte);
}

TEST(TextCoding, ConversionsAreInverseAndIdleBeforeFirstInit) {
    Terminal t(false);
    for (unsigned b = 0; b < 256; ++b) {
        EXPECT_EQ(mirtel::WinToDisplayCode(uint8_t(b)), b);
        EXPECT_EQ(mirtel::DisplayToWinCode(uint8_t(b)), b);
    }
    FirstInit();
    struct {
        uint8_t win, dos;
    } pairs[] = {{0x41, 0x41}, {0xC0, 0x80}, {0xDF, 0x9F}, {0xE0, 0xA0}, {0xEF, 0xAF},
                 {0xF0, 0xE0}, {0xFF, 0xEF}, {0x80, 0xB0}, {0xA1, 0xD1}, {0xB0, 0xF0}};
    // Letters move down by 0x40 (0xC0 to 0x80) or, from 0xF0 up, by 0x10; signs move up by 0x30
    // (0xA1 to 0xD1) or, from 0xB0, by 0x40.
    for (auto p : pairs) {
        EXPECT_EQ(mirtel::WinToDisplayCode(p.win), p.dos) << int(p.win);
        EXPECT_EQ(mirtel::DisplayToWinCode(p.dos), p.win) << int(p.dos);
    }
    // Two codes sharing one display code could not both come back unchanged, so this also shows
    // that the mapping is one to one.
    for (unsigned b = 0; b < 256; ++b)
        EXPECT_EQ(mirtel::DisplayToWinCode(mirtel::WinToDisplayCode(uint8_t(b))), b) << b;
}

TEST(TextCoding, XlatTranslatesWhateverTheCoding) {
    const uint8_t in[] = {0x41, 0x9F, 0xA0, 0xA8, 0xB9, 0xB3, 0xC0, 0xEF, 0xF0, 0xFF, 0x0A};
    const uint8_t out[] = {0x41, 0x9F, 0x20, 0xF0, 0xFC, 0x69, 0x80, 0xAF, 0xE0, 0xEF, 0x0A};
    Terminal t(false);
    // The second pass runs after FirstInit and expects the same bytes, since xlat_win2dos must not
    // depend on the coding flag.
    for (int coding = 0; coding < 2; ++coding) {
        if (coding) FirstInit();
        uint8_t buffer[sizeof in + 1];
        std::memcpy(buffer, in, sizeof in);
        buffer[sizeof in] = 0xA8;  // past the length: stays
        EXPECT_EQ(xlat_win2dos(buffer, sizeof in), buffer + sizeof in);
        EXPECT_EQ(0, std::memcmp(buffer, out, sizeof out));
        EXPECT_EQ(buffer[sizeof in], 0xA8);
    }
    EXPECT_EQ(xlat_win2dos(nullptr, 5), nullptr);
}

// The text starts at 8 minus half its length, rounded down: five letters give 8 - 2 = 6 leading
// spaces and 5 trailing ones. A sign takes a position like a letter, and text past 16 is cut.
TEST(TextHelpers, StrcentrCentresInSixteenPositions) {
    struct Case {
        std::string text, out;
    } cases[] = {
        {"ABCDE", "      ABCDE     "},
        {"ABCD", "      ABCD      "},
        {"A", "        A       "},
        {"", "                "},
        {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOP"},
        {"a\xB0"
         "b",
         "       a\xB0"
         "b      "},
        {std::string(260, 'x'), std::string(16, 'x')},
    };
    for (const Case& c : cases) {
        // Sixteen positions and the terminator fill 17 bytes, so index 17 is a guard that shows a
        // write past the end.
        char out[18];
        std::memset(out, '#', sizeof out);
        strcentr(c.text.c_str(), out);
        EXPECT_EQ(std::string(out), c.out) << c.text;
        EXPECT_EQ(out[17], '#');
    }
}

TEST(TextHelpers, CountCellsAndStripSkipSigns) {
    Terminal t;
    const char* text =
        "Ab\xB0"
        "c\xF0";
    // The count n is in bytes, signs included: 3 covers A, b and a sign, hence 2 cells; 50 stops
    // at the terminator.
    struct {
        int n, cells;
    } counts[] = {{-1, 0}, {0, 0}, {2, 2}, {3, 2}, {4, 3}, {50, 3}};
    for (auto c : counts) EXPECT_EQ(mirtel::CountCells(text, c.n), c.cells) << c.n;

    // The size includes the terminator, so 3 leaves room for two letters.
    struct {
        int size, copied;
        const char* out;
    } strips[] = {{10, 3, "Abc"}, {3, 2, "Ab"}, {2, 1, "A"}, {1, 0, ""}};
    for (auto s : strips) {
        char out[10];
        std::memset(out, '#', sizeof out);
        EXPECT_EQ(mirtel::StripDiakritSigns(out, text, s.size), s.copied) << s.size;
        EXPECT_STREQ(out, s.out);
    }
    char untouched = '#';
    EXPECT_EQ(mirtel::StripDiakritSigns(&untouched, text, 0), 0);
    EXPECT_EQ(untouched, '#');
}

// Bit 0 is the top row. In the first case rows 2 and 3 are equal, so row 2 goes and the rows above
// it move down: 0x11, with bits 0 and 4, becomes 0x12.
TEST(TextHelpers, SquashFreesTheTopRow) {
    using Cell = std::array<uint8_t, 6>;
    struct Case {
        const char* what;
        Cell in, out;
    } cases[] = {
        {"equal rows: the upper one goes",
         {0x7C, 0x12, 0x11, 0x12, 0x7C, 0x00},
         {0x78, 0x14, 0x12, 0x14, 0x78, 0x00}},
        {"left pair at the top row",
         {0x41, 0x82, 0x04, 0x08, 0x10, 0x20},
         {0x40, 0x82, 0x04, 0x08, 0x10, 0x20}},
        {"right pair: the row below goes",
         {0x54, 0xA8, 0x03, 0x02, 0x02, 0x00},
         {0x54, 0xA8, 0x02, 0x00, 0x00, 0x00}},
        {"no row fits: unchanged",
         {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA},
         {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA}},
    };
    for (const Case& c : cases) {
        Cell cell = c.in;
        mirtel::SquashGlyph(cell.data(), 6);
        EXPECT_EQ(cell, c.out) << c.what;
    }
}

}  // namespace
