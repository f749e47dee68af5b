// Reading back what the text calls drew.
#include "recognise.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cells.h"
#include "support/terminal.h"
#include "text.h"

using namespace text_test;
using testing_support::Terminal;
using Lines = std::vector<std::string>;

namespace {

// display() returns a copy by value. That temporary array lives until the full expression ends, so
// the pointer stays valid while the recogniser reads it.
Lines lines(const Terminal& t) {
    return mirtel::recognise_text(t.display().data());
}

using TextCall = void (*)(const char*, unsigned char, unsigned char, unsigned char);

TEST(Recognise, ReadsEveryFontPlainAndInverted) {
    struct Case {
        const char* name;
        TextCall call;
        const char* text;  // UTF-8
        uint8_t row, cell;
    } cases[] = {
        {"mid", display_mid, "Hello, 42!", 0, 0},
        {"mid", display_mid, "Связь по GSM", 3, 2},
        {"small_2", display_small_2, "Настройки GPRS", 4, 0},
        {"small_2", display_small_2, "  Индекс: 1234567890", 0, 0},
        {"small", display_small, "Ethernet 10/100", 6, 1},
        {"small", display_small, "Щука, жук и Юла", 7, 0},
        {"tiny", display_tiny, "IP 192.168.0.1 ok", 2, 3},
        {"tiny", display_tiny, "Цена: 99,50 руб.", 5, 0},
        {"tiny", display_tiny, "{[(<#$%&*+=>)]}", 1, 0},
    };
    // One window serves all the cases, since a process can make it only once.
    Terminal t;
    for (const Case& c : cases)
        for (uint8_t inverse = 0; inverse < 2; ++inverse) {
            SCOPED_TRACE(std::string(c.name) + " \"" + c.text + "\"" +
                         (inverse ? " inverted" : ""));
            // The cases use different rows, so text left from the previous one would come back as
            // an extra line.
            ClearScreen();
            c.call(dos(c.text).c_str(), c.row, c.cell, inverse);
            std::string want = c.text;
            // Leading blanks are not part of a line read back: "  Индекс: 1234567890" is expected
            // from "И" on. A case of blanks alone would make substr throw.
            want = want.substr(want.find_first_not_of(' '));
            EXPECT_EQ(lines(t), Lines{want});
        }
}

TEST(Recognise, LettersWithSignsReadAsTheBareLetter) {
    Terminal t;
    // 0xAF is п and 0xE0 is р; the sign bytes after the letters must leave no trace in the text.
    display_small_2("Cafe\xB0 i\xB0j \xAF\xB6\xE0\xC0", 3, 0, 0);
    // The literal is split because b and c are hex digits and would otherwise be taken into the
    // escape before them.
    display_mid(
        "A\xBA"
        "b\xF1"
        "c",
        2, 0, 1);
    // Each font counts rows in its own height, so row 2 of the taller font lies below row 3 of the
    // small one.
    EXPECT_EQ(lines(t), (Lines{"Cafe ij пр", "Abc"}));
}

// The rows are drawn out of order on purpose: the result follows their place on the screen, not
// the order of the calls.
TEST(Recognise, ReadsAScreenOfRowsInTheirOrder) {
    Terminal t;
    display_uni(dos("Введите сумму").c_str(), "12345.67");
    display_tiny("F1 - help", 7, 0, 0);
    display_small("Line one", 0, 0, 1);
    display_small_2(dos("Строка 2").c_str(), 1, 4, 0);
    EXPECT_EQ(lines(t), (Lines{"Line one", "Строка 2", "Введите сумму", "12345.67", "F1 - help"}));
}

TEST(Recognise, ReadsMenuRowsInsideTheFrame) {
    Terminal t;
    char title[33];
    // Blanks fill all 32 cells, so the inverted title runs on past its 12 letters; they must not
    // show up as trailing spaces.
    std::memset(title, ' ', 32);
    title[32] = 0;
    std::string t_text = dos("Главное меню");
    std::memcpy(title, t_text.data(), t_text.size());
    display_mid(title, 0, 0, 1);
    const char* items[] = {"1.Связь", "2.Ethernet", "3.Выход"};
    const uint8_t frame = 0xFF;
    for (unsigned i = 0; i < 3; ++i) {
        uint8_t row = static_cast<uint8_t>(2 + i), highlight = i == 1;
        std::string text = dos(items[i]);
        text.resize(20, ' ');
        mirtel::DrawTextCells(text.c_str(), mirtel::kFontSmall, 21, row, 1, highlight, 0);
        DisplayBitmap(row, 0, 1, 1, &frame);
        DisplayBitmap(row, 127, 1, 1, &frame);
        // Only "2.Ethernet", on row 3, gets the bar, and only that line is expected to start with
        // ▶.
        if (highlight) {
            const uint8_t bar[3] = {0xFF, 0xFF, 0xFF};
            DisplayBitmap(row, 3, 3, 3, bar);
            DisplayBitmap(row, 126, 1, 1, bar);
        }
    }
    // A ruled line just below the last item, which must add no line of text.
    uint8_t marker[128];
    std::memset(marker, 0x04, sizeof marker);
    marker[0] = marker[127] = 0x07;
    DisplayBitmap(5, 0, 128, 128, marker);
    RepaintRegion(2, 7, 0, 127);
    EXPECT_EQ(lines(t), (Lines{"Главное меню", "1.Связь", "▶ 2.Ethernet", "3.Выход"}));
}

// Some Latin and Russian letters share the same dots, so the neighbours decide. "COM-порт и PPP"
// needs both alphabets within one line.
TEST(Recognise, SharedGlyphsReadInTheAlphabetAroundThem) {
    const char* texts[] = {"COM-порт и PPP", "НАСТР. ПОДКЛЮЧ.", "TCP/IP",
                           "3.Выход",        "Связь с хостом",  "Порт 6"};
    Terminal t;
    for (const char* text : texts) {
        ClearScreen();
        display_small_2(dos(text).c_str(), 4, 0, 0);
        EXPECT_EQ(lines(t), Lines{text});
    }
}

TEST(Recognise, UnknownCellsShowAsPlaceholders) {
    Terminal t;
    display_small_2("AB CD", 3, 0, 0);
    const uint8_t odd[6] = {0x01, 0x7E, 0x03, 0x50, 0x2A, 0x00};
    // Cells are 6 columns wide here, so column 12 is cell 2, the blank between AB and CD.
    DisplayBitmap(3, 12, 6, 6, odd);
    const uint8_t picture[16] = {0x01, 0x7E, 0x03, 0x50, 0x2A, 0x11, 0x42, 0x99,
                                 0x01, 0x7E, 0x03, 0x50, 0x2A, 0x11, 0x42, 0x99};
    // Unknown dots with no readable character in their row give no line at all, rather than a row
    // of question marks.
    DisplayBitmap(6, 40, 16, 16, picture);
    EXPECT_EQ(lines(t), Lines{"AB?CD"});
}

TEST(Recognise, BlankScreenHoldsNoText) {
    Terminal t;
    EXPECT_EQ(lines(t), Lines{});
    uint8_t lit[1024];
    std::memset(lit, 0xFF, sizeof lit);
    // 1024 bytes at 128 a row cover all 8 rows. A fully lit screen looks like inverted blanks and
    // must also give an empty list.
    DisplayBitmap(0, 0, 128, 1024, lit);
    EXPECT_EQ(lines(t), Lines{});
}

}  // namespace
