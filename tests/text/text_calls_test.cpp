// The text calls, drawn through the real window thread, read back from
// display memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "cells.h"
#include "support/terminal.h"
#include "text.h"

using namespace text_test;
using testing_support::Terminal;

namespace {

using TextCall = void (*)(const char*, unsigned char, unsigned char, unsigned char);

// A text call and where its cell 0 lies on the row it is given.
struct Call {
    const char* name;
    TextCall call;
    uint8_t font;
    uint8_t row;
    // Cell k starts at first_column + k * cell_width: cell 1 of display_small starts at 1 + 7 = 8.
    unsigned first_column;
    // This is the step between cells, which can exceed the glyph width: display_small sets glyphs
    // of 6 columns 7 apart.
    unsigned cell_width;
};

// The two small calls share a font but differ in start column and step, so each has its own entry.
// The row counts in units of the font's height: mid row 1 covers pages 2 and 3.
const Call kCalls[] = {
    {"display_mid", display_mid, mirtel::kFontMid, 1, 0, 8},
    {"display_small_2", display_small_2, mirtel::kFontSmall, 3, 0, 6},
    {"display_small", display_small, mirtel::kFontSmall, 4, 1, 7},
    {"display_tiny", display_tiny, mirtel::kFontTiny, 5, 0, 4},
};

// The paint count once the window thread has painted all it was asked to:
// a paint may still be under way when a repaint request returns.
unsigned settled_paints(const Terminal& t) {
    unsigned n = t.paints();
    // Two equal readings 100 ms apart count as settled. There is no time limit, so the loop ends
    // only once painting pauses for that long.
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        unsigned m = t.paints();
        if (m == n) return n;
        n = m;
    }
}

// Turns a cell image left to right. A last column that is blank on all pages is the gap between
// letters and stays in place: in a small glyph columns 0 to 4 swap about column 2 and column 5
// keeps still. Without such a gap the full width is reversed.
Bytes mirrored(Bytes cell, uint8_t f) {
    const unsigned w = font(f).width, pages = 1u << font(f).page_shift;
    bool last_blank = true;
    // All pages are looked at before any is reversed, because the two halves of a mid glyph must
    // turn about the same column.
    for (unsigned p = 0; p < pages; ++p) last_blank = last_blank && cell[p * w + w - 1] == 0;
    for (unsigned p = 0; p < pages; ++p)
        std::reverse(cell.begin() + p * w, cell.begin() + p * w + w - (last_blank ? 1 : 0));
    return cell;
}

// Small capital A with two dot rows freed at the top.
const Bytes kSquashedA = {0x70, 0x28, 0x24, 0x28, 0x70, 0x00};

struct SignCase {
    const char* what;
    std::string text;  // DOS-866; cell 1 always holds an 'x'
    // A function and not a fixed image, because the same case is drawn in three fonts and each has
    // its own glyphs and signs.
    std::function<Bytes(uint8_t font)> cell0;
};

// Sign numbers do not follow the low digit of the code: 0xB0 is image 1, 0xB6 is 3, 0xBA is 5,
// 0xC0 is 6, 0xC1 is 7 and 0xD0 is 8. Image 4 is the dot that i and j get when no sign above
// replaces it. Images are joined with OR, so the order of two signs makes no difference to the
// expected cell.
const SignCase kSignCases[] = {
    {"lone i gets its dot", "ix", [](uint8_t f) { return glyph(f, 'i') | sign(f, false, 4); }},
    {"lone j gets its dot", "jx", [](uint8_t f) { return glyph(f, 'j') | sign(f, false, 4); }},
    {"i with acute, no dot", "i\xB0x", [](uint8_t f) { return glyph(f, 'i') | sign(f, false, 1); }},
    {"0xF1 draws nothing", "b\xF1x", [](uint8_t f) { return glyph(f, 'b'); }},
    {"0xF0 mirrors", "b\xF0x", [](uint8_t f) { return mirrored(glyph(f, 'b'), f); }},
    {"sign mirrored with the letter", "b\xB0\xF0x",
     [](uint8_t f) { return mirrored(glyph(f, 'b') | sign(f, false, 1), f); }},
    {"two signs on one letter", "e\xB0\xC0x",
     [](uint8_t f) { return glyph(f, 'e') | sign(f, false, 1) | sign(f, false, 6); }},
    {"small capital squashed under a sign above", "A\xB0x",
     [](uint8_t f) {
         // The other two fonts keep the capital as it is and lay the sign over it.
         return (f == mirtel::kFontSmall ? kSquashedA : glyph(f, 'A')) | sign(f, true, 1);
     }},
    {"small letter not squashed", "a\xB0x",
     [](uint8_t f) { return glyph(f, 'a') | sign(f, false, 1); }},
    {"sign below never squashes", "A\xC0x",
     [](uint8_t f) { return glyph(f, 'A') | sign(f, true, 6); }},
    {"Cyrillic a takes the lower-case table", "\xA0\xBAx",
     [](uint8_t f) { return glyph(f, 0xA0) | sign(f, false, 5); }},
    {"Cyrillic pe takes the lower-case table", "\xAF\xB6x",
     [](uint8_t f) { return glyph(f, 0xAF) | sign(f, false, 3); }},
    {"Cyrillic er takes the lower-case table", "\xE0\xC1x",
     [](uint8_t f) { return glyph(f, 0xE0) | sign(f, false, 7); }},
    {"Cyrillic capital takes the upper-case table", "\x8F\xC1x",
     [](uint8_t f) { return glyph(f, 0x8F) | sign(f, true, 7); }},
    {"a leading sign sits on a blank cell", "\xD0x", [](uint8_t f) { return sign(f, true, 8); }},
    {"line feed drawn as the at sign", "\nx", [](uint8_t f) { return glyph(f, '@'); }},
};

// The other tests take most expected images from the font tables themselves, so a wrong table
// would go unnoticed there. These literal bytes tie the tables down. Bytes run left to right, bit
// 0 is the top dot, and a mid glyph lists its upper page before its lower one.
TEST(TextCalls, FontsHoldTheirKnownGlyphs) {
    EXPECT_EQ(glyph(mirtel::kFontSmall, 'A'), (Bytes{0x7C, 0x12, 0x11, 0x12, 0x7C, 0x00}));
    EXPECT_EQ(glyph(mirtel::kFontTiny, 'A'), (Bytes{0x78, 0x14, 0x7C, 0x00}));
    EXPECT_EQ(glyph(mirtel::kFontMid, 'A'),
              (Bytes{0xF0, 0xF8, 0x9C, 0x8C, 0x9C, 0xF8, 0xF0, 0x00, 0x3F, 0x3F, 0x01, 0x01, 0x01,
                     0x3F, 0x3F, 0x00}));
}

TEST(TextCalls, SignsAndDotsCompleteOneCell) {
    Terminal t;
    for (const Call& c : kCalls)
        for (const SignCase& s : kSignCases)
            for (uint8_t inverse = 0; inverse < 2; ++inverse) {
                SCOPED_TRACE(std::string(c.name) + ": " + s.what + (inverse ? ", inverted" : ""));
                ClearScreen();
                c.call(s.text.c_str(), c.row, 0, inverse);
                Display d = t.display();
                // The x behind the letter shows that signs take up no cell: however many codes
                // follow the letter, x must land in cell 1.
                Bytes want = s.cell0(c.font), x = glyph(c.font, 'x');
                // Inversion applies to the finished cell, after letter and signs are joined.
                if (inverse) want = inverted(want), x = inverted(x);
                EXPECT_EQ(cell_at(d, c.font, c.row, c.first_column), want);
                EXPECT_EQ(cell_at(d, c.font, c.row, c.first_column + c.cell_width), x);
            }
}

TEST(TextCalls, MacronBarAndDoubleAcuteAsDrawn) {
    // A sign that leads the text sits on a blank cell, in its capital form:
    // the column bytes of its picture.
    struct Case {
        uint8_t font;
        const char* what;
        const char* text;
        // Written out by hand and not taken from sign(), so that the sign tables are checked as
        // well as the drawing.
        Bytes cell;
    };
    const Case cases[] = {
        {mirtel::kFontMid,
         "macron",
         "\xB5x",
         {0x00, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}},
        {mirtel::kFontMid,
         "bar",
         "\xD1x",
         {0xFC, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0, 0, 0, 0, 0, 0, 0}},
        {mirtel::kFontMid,
         "double acute",
         "\xBBx",
         {0x00, 0x00, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}},
        {mirtel::kFontSmall, "macron", "\xB5x", {0x00, 0x01, 0x01, 0x01, 0x00, 0x00}},
        {mirtel::kFontSmall, "bar", "\xD1x", {0x7F, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {mirtel::kFontSmall, "double acute", "\xBBx", {0x00, 0x02, 0x01, 0x02, 0x01, 0x00}},
        {mirtel::kFontTiny, "macron", "\xB5x", {0x01, 0x01, 0x01, 0x00}},
        {mirtel::kFontTiny, "bar", "\xD1x", {0x7C, 0x00, 0x00, 0x00}},
        {mirtel::kFontTiny, "double acute", "\xBBx", {0x03, 0x00, 0x03, 0x00}},
    };
    Terminal t;
    for (const Call& c : kCalls)
        for (const Case& s : cases) {
            // The small cases run twice, once for each call that uses the small font.
            if (s.font != c.font) continue;
            ClearScreen();
            c.call(s.text, c.row, 0, 0);
            EXPECT_EQ(cell_at(t.display(), c.font, c.row, c.first_column), s.cell)
                << c.name << ": " << s.what;
        }
}

TEST(TextCalls, DotAndSignsAreVisible) {
    for (uint8_t f = 0; f < 3; ++f) {
        // If the dot fell wholly on dots of the letter, the joined image would equal the plain one
        // and the cell comparisons could not tell whether it was drawn.
        EXPECT_NE(glyph(f, 'i') | sign(f, false, 4), glyph(f, 'i'));
        EXPECT_NE(sign(f, false, 1), Bytes(font(f).bytes_per_glyph, 0));
    }
    // The small font makes room above a capital by squashing it instead.
    EXPECT_NE(sign(mirtel::kFontMid, false, 1), sign(mirtel::kFontMid, true, 1));
}

// On rows 0 and 1, with start cell 0 or 1, a text that begins with a blank starts two cells
// further on and loses up to two blanks. Three blanks and AB from cell 0 leave cells 0 and 1
// untouched, draw the third blank in cell 2 and keep A in cell 3. With a single blank the A moves
// from cell 1 to cell 2. Row 2, row 7 and start cell 2 show the plain behaviour.
TEST(TextCalls, SmallTwoDropsLeadingBlanksOnTheFirstTwoRows) {
    struct Case {
        uint8_t row, cell;
        const char* text;
        const char* cells;  // cells 0 ... 6: '.' untouched, else the character
    } cases[] = {
        {0, 0, "   AB", ".. AB.."}, {1, 1, "   AB", "... AB."}, {0, 0, " AB", "..AB..."},
        {2, 0, "   AB", "   AB.."}, {0, 2, "   AB", "..   AB"}, {7, 1, "   AB", ".   AB."},
    };
    Terminal t;
    // 42 columns are the seven cells checked. A cell that still holds 0x55 was not written,
    // whereas a drawn blank would have replaced the pattern.
    const uint8_t pattern[42] = {0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55,
                                 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55,
                                 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55,
                                 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("row ") + std::to_string(c.row) + " cell " +
                     std::to_string(c.cell) + " \"" + c.text + "\"");
        ClearScreen();
        DisplayBitmap(c.row, 0, 42, 42, pattern);
        display_small_2(c.text, c.row, c.cell, 0);
        Display d = t.display();
        for (unsigned k = 0; k < 7; ++k) {
            Bytes want = c.cells[k] == '.' ? Bytes(6, 0x55) : glyph(mirtel::kFontSmall, c.cells[k]);
            EXPECT_EQ(cell_at(d, mirtel::kFontSmall, c.row, 6 * k), want) << "cell " << k;
        }
    }
}

TEST(TextCalls, UniRewritesWholeRowsAndKeepsANullOne) {
    Terminal t;
    // Sixteen digits fill the row to column 127, so any cell that is not rewritten still shows its
    // digit.
    display_mid("1111111111111111", 1, 0, 0);
    display_mid("2222222222222222", 2, 0, 0);
    // A null text leaves its row alone, while the short text is padded with blanks over all
    // sixteen cells.
    display_uni(nullptr, "AB");
    Display d = t.display();
    for (unsigned k = 0; k < 16; ++k) {
        EXPECT_EQ(cell_at(d, mirtel::kFontMid, 1, 8 * k), glyph(mirtel::kFontMid, '1'));
        EXPECT_EQ(cell_at(d, mirtel::kFontMid, 2, 8 * k), glyph(mirtel::kFontMid, k == 0   ? 'A'
                                                                                  : k == 1 ? 'B'
                                                                                           : ' '));
    }
    display_uni("C", nullptr);
    d = t.display();
    EXPECT_EQ(cell_at(d, mirtel::kFontMid, 1, 0), glyph(mirtel::kFontMid, 'C'));
    EXPECT_EQ(cell_at(d, mirtel::kFontMid, 1, 8), glyph(mirtel::kFontMid, ' '));
    EXPECT_EQ(cell_at(d, mirtel::kFontMid, 2, 0), glyph(mirtel::kFontMid, 'A'));

    // The paints of the earlier calls must be over before counting, or a late one would be blamed
    // on the call with two nulls.
    unsigned paints = settled_paints(t);
    display_uni(nullptr, nullptr);
    EXPECT_EQ(t.display(), d);
    EXPECT_EQ(settled_paints(t), paints);
}

// A row prefilled with 0x55, then a text of n letters 'A' drawn from cell 0.
Display draw_over_pattern(Terminal& t, TextCall call, uint8_t row, unsigned n, uint8_t inverse) {
    uint8_t pattern[128];
    std::fill(std::begin(pattern), std::end(pattern), 0x55);
    ClearScreen();
    DisplayBitmap(row, 0, 128, 128, pattern);
    // The text has no leading blank, so display_small_2 starts at the cell it is given on any row.
    std::string text(n, 'A');
    call(text.c_str(), row, 0, inverse);
    return t.display();
}

TEST(TextCalls, LongTextsClearTheRestOfTheRow) {
    // The cases stand on both sides of the length from which the rest of the row is cleared: 25
    // bytes for tiny, 18 for small and 21 for small_2. One byte less leaves the pattern in place.
    // A tiny text of 32 letters ends at column 128 and has no rest, and 40 letters are cut to
    // those 32 cells.
    struct Case {
        TextCall call;
        const char* name;
        uint8_t row;
        unsigned length;
        uint8_t inverse;
        // The tail follows from these: first_column + cells * cell_width, for example 1 + 18 * 7 =
        // 127 for the full small row.
        unsigned first_column, cell_width, cells;  // where the letters go
        unsigned tail;                             // first column after the letters
        // An int, so that -1 stays distinct from the byte 0xFF, which an inverted text really
        // leaves in the tail.
        int tail_byte;     // what lies from there to column 127; -1 = untouched
        int column0_byte;  // what column 0 holds; -1 = the first letter
    } cases[] = {
        {display_tiny, "tiny", 0, 24, 0, 0, 4, 24, 96, -1, -1},
        {display_tiny, "tiny", 7, 25, 0, 0, 4, 25, 100, 0x00, -1},
        {display_tiny, "tiny", 3, 25, 1, 0, 4, 25, 100, 0xFF, -1},
        {display_tiny, "tiny", 2, 32, 0, 0, 4, 32, 128, -1, -1},
        {display_tiny, "tiny", 6, 40, 1, 0, 4, 32, 128, -1, -1},
        {display_small, "small", 3, 18, 0, 1, 7, 18, 127, 0x00, 0x55},
        {display_small, "small", 0, 18, 1, 1, 7, 18, 127, 0xFF, 0x55},
        {display_small, "small", 5, 17, 0, 1, 7, 17, 120, -1, 0x55},
        {display_small_2, "small_2", 4, 21, 0, 0, 6, 21, 126, 0x00, -1},
        {display_small_2, "small_2", 5, 20, 1, 0, 6, 20, 120, -1, -1},
    };
    Terminal t;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " row " + std::to_string(c.row) + ", " +
                     std::to_string(c.length) + " bytes" + (c.inverse ? ", inverted" : ""));
        Display d = draw_over_pattern(t, c.call, c.row, c.length, c.inverse);
        Bytes a = glyph(c.call == display_tiny ? mirtel::kFontTiny : mirtel::kFontSmall, 'A');
        if (c.inverse) a = inverted(a);
        // The assertion stops at the first wrong cell; a shifted row would otherwise report up to
        // 32 of them.
        for (unsigned k = 0; k < c.cells; ++k)
            ASSERT_EQ(Bytes(d.begin() + c.row * 128 + c.first_column + k * c.cell_width,
                            d.begin() + c.row * 128 + c.first_column + k * c.cell_width + a.size()),
                      a)
                << "cell " << k;
        // True for display_small, whose seventh column belongs to no glyph and must take the
        // background of the text, lit when inverted.
        if (c.cell_width > a.size()) {
            EXPECT_EQ(d[c.row * 128 + c.first_column + a.size()], c.inverse ? 0xFF : 0x00);
        }
        for (unsigned col = c.tail; col < 128; ++col)
            EXPECT_EQ(d[c.row * 128 + col], c.tail_byte < 0 ? 0x55 : c.tail_byte)
                << "column " << col;
        // display_small starts at column 1 and leaves column 0 as it was, even when it clears the
        // tail.
        if (c.column0_byte >= 0) {
            EXPECT_EQ(d[c.row * 128], c.column0_byte);
        }
    }
}

TEST(TextCalls, OverlongTextsAreCutToTheLineBuffers) {
    Terminal t;
    const uint8_t small = mirtel::kFontSmall, mid = mirtel::kFontMid;
    // 43 bytes reach the second letter; with one sign more it is cut off.
    std::string fits = "A" + std::string(41, '\xF1') + "B";
    // The code 0xF1 draws nothing and takes no cell but still uses a byte of the text. That makes
    // B the 43rd byte in one text and the 44th in the other, with cell 1 as its place in both.
    std::string cut = "A" + std::string(42, '\xF1') + "B";
    display_small_2(fits.c_str(), 3, 0, 0);
    EXPECT_EQ(cell_at(t.display(), small, 3, 6), glyph(small, 'B'));
    // The screen is not cleared first: the B of the text before still stands in cell 1, and this
    // call has to remove it.
    display_small_2(cut.c_str(), 3, 0, 0);
    EXPECT_EQ(cell_at(t.display(), small, 3, 0), glyph(small, 'A'));
    EXPECT_EQ(cell_at(t.display(), small, 3, 6), Bytes(6, 0));

    // The same check for display_uni, whose limit is 32 bytes: 1 + 30 + 1 fits and 1 + 31 + 1 does
    // not.
    fits = "A" + std::string(30, '\xF1') + "B";
    cut = "A" + std::string(31, '\xF1') + "B";
    display_uni(fits.c_str(), nullptr);
    EXPECT_EQ(cell_at(t.display(), mid, 1, 8), glyph(mid, 'B'));
    // With the screen dark beforehand, whatever cell 1 shows comes from the next call.
    ClearScreen();
    display_uni(cut.c_str(), nullptr);
    EXPECT_EQ(cell_at(t.display(), mid, 1, 0), glyph(mid, 'A'));
    EXPECT_EQ(cell_at(t.display(), mid, 1, 8), Bytes(16, 0));

    // Far more than a row or a buffer holds; column 120 is the last cell in both fonts, cell 20 of
    // the small one and cell 15 of the mid one.
    std::string huge(5000, 'Z');
    display_small_2(huge.c_str(), 6, 0, 1);
    display_uni(huge.c_str(), huge.c_str());
    Display d = t.display();
    EXPECT_EQ(cell_at(d, small, 6, 120), inverted(glyph(small, 'Z')));
    EXPECT_EQ(cell_at(d, mid, 2, 120), glyph(mid, 'Z'));
}

TEST(TextCalls, StartCellBeyondTheRowDrawsNothing) {
    Terminal t;
    std::string text(40, 'W');
    // Something has to be on the screen, or a call that wrongly cleared it would pass unseen.
    display_mid("x", 0, 0, 0);
    Display before = t.display();
    unsigned paints = settled_paints(t);
    // The start cells are the first ones past each row: 16 for mid, 18 for small, 21 for small_2
    // and 32 for tiny.
    display_mid(text.c_str(), 0, 16, 1);
    display_small(text.c_str(), 1, 18, 0);
    display_small_2(text.c_str(), 2, 21, 0);
    display_tiny(text.c_str(), 3, 32, 1);
    // Cell 200 would begin at column 800, which cut to a byte is 32, a column inside the row. The
    // range has to be checked before any such narrowing.
    display_tiny(text.c_str(), 4, 200, 1);
    display_mid(text.c_str(), 4, 0, 1);  // pages 8 and 9 do not exist
    EXPECT_EQ(t.display(), before);
    EXPECT_EQ(settled_paints(t), paints);
}

TEST(TextCalls, RedrawingTheSameTextCausesNoRepaint) {
    Terminal t;
    // The small and tiny texts are long enough to clear the rest of the row too, so that step must
    // not cause a repaint either when nothing changes.
    struct {
        TextCall call;
        const char* text;
    } cases[] = {
        {display_mid, "Same text"},
        {display_small, "eighteen bytes ..."},
        {display_small_2, "  twenty-one bytes ..."},
        {display_tiny, "twenty-five bytes of text"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        unsigned before = settled_paints(t);
        c.call(c.text, 2, 0, 0);
        unsigned drawn = settled_paints(t);
        EXPECT_GT(drawn, before);
        c.call(c.text, 2, 0, 0);
        EXPECT_EQ(settled_paints(t), drawn);
        // Inverting the same text changes the dots, which shows that the count still reacts and
        // the equality above means something.
        c.call(c.text, 2, 0, 1);
        EXPECT_GT(settled_paints(t), drawn);
    }
}

TEST(TextCalls, DrawTextCellsReturnsTheCellReached) {
    Terminal t;
    struct Case {
        const char* text;
        // end is the first cell not to be drawn, and reached is the cell after the last one used.
        // Three letters from cell 2 give 5 whatever signs they carry, and abcdef from cell 1 with
        // end 4 stops at 4. An empty text or a start equal to end returns the start, while a lone
        // sign uses up one blank cell and gives 1.
        uint8_t font, end, start, spacing, reached;
    } cases[] = {
        {"abc", mirtel::kFontSmall, 21, 0, 0, 3},
        {"a\xB0\xB5"
         "bc",
         mirtel::kFontMid, 16, 2, 0, 5},
        {"abcdef", mirtel::kFontTiny, 4, 1, 0, 4},
        {"", mirtel::kFontSmall, 18, 5, 1, 5},
        {"abc", mirtel::kFontSmall, 18, 18, 1, 18},
        {"\xB0", mirtel::kFontMid, 16, 0, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mirtel::DrawTextCells(c.text, c.font, c.end, 3, c.start, 0, c.spacing), c.reached)
            << c.text;
}

}  // namespace
