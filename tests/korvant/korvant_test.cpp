// The program from start to end: korvant runs as a child process in a
// temporary directory with the headless front-end, driven by a key script.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"

namespace {

using testing_support::RunResult;

// Runs korvant in a fresh folder with the key script.
RunResult run(const std::string& script) {
    testing_support::TempDir dir;
    std::ofstream(dir.file("keys.txt")) << script;
    return testing_support::run_program(testing_support::korvant_path(), dir.path(),
                                        {"MIRTEL_FRONTEND=headless", "MIRTEL_SCRIPT=keys.txt"});
}

// The last screen picture a "screen" word printed: 64 rows of 128 dots.
using Dots = std::vector<std::array<bool, 128>>;

Dots last_picture(const std::string& out) {
    std::vector<std::string> rows;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("┌", 0) == 0) rows.clear();
        if (line.rfind("│", 0) == 0) rows.push_back(line);
    }
    Dots dots;
    for (const std::string& row : rows) {
        std::array<bool, 128> top{}, bottom{};
        size_t x = 0;
        // Skip the frame, then one character per column: blank or a block
        // (3 bytes, the last telling which halves are lit).
        for (size_t i = std::string("│").size(); i < row.size() && x < 128;) {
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

bool any_lit(const Dots& d, int x0, int x1, int y0, int y1) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (d[y][x]) return true;
    return false;
}

// The menu's highlight bar fills column 3 of its display row.
int highlighted_row(const Dots& d) {
    for (int row = 2; row < 8; ++row)
        if (d[8 * row][3] && d[8 * row + 7][3]) return row;
    return -1;
}

constexpr const char* kMainMenuLooks =
    "expect ПОДКЛЮЧ.\n"
    "expect Подключения\n"
    "expect Инкассация\n"
    "expect Авторизация\n"
    "expect Выход\n";

TEST(Korvant, MainMenuAppearsAndClosingEndsWithZero) {
    RunResult r = run(std::string("wait\n") + kMainMenuLooks + "screen\nclose\n");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    Dots d = last_picture(r.out);
    ASSERT_EQ(d.size(), 64u) << r.out;
    EXPECT_EQ(highlighted_row(d), 2);
}

TEST(Korvant, CancelAndExitItemLeadToConfirmation) {
    for (const char* keys : {"Esc", "F4 Enter", "Down Down Down Enter"}) {
        RunResult r = run(std::string("wait\n") + keys +
                          "\nwait\nexpect Завершить\nexpect настройку?\nexpect 6.06.73983.0025\n"
                          "screen\nclose\n");
        EXPECT_EQ(r.exit_code, 0) << keys << "\n" << r.out << r.err;
        Dots d = last_picture(r.out);
        ASSERT_EQ(d.size(), 64u) << r.out;
        // Top row: nothing before cell 3 of the 6-dot cells, the version from there.
        EXPECT_FALSE(any_lit(d, 0, 17, 0, 7)) << keys;
        EXPECT_TRUE(any_lit(d, 18, 23, 0, 7)) << keys;
    }
}

TEST(Korvant, ItemsComeBackHighlightedAndConfirmationReturnsToFirst) {
    RunResult r =
        run("wait\nDown Enter\nwait\nEsc\nwait\nscreen\n"  // item 2's screen left: the menu again
            "Esc\nwait\nexpect Завершить\n1\n"             // any key but Enter: back to the menu
            "wait\nexpect ПОДКЛЮЧ.\nscreen\nclose\n");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    std::string out = r.out;
    size_t second = out.rfind("┌");
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(highlighted_row(last_picture(out.substr(0, second))), 3);
    EXPECT_EQ(highlighted_row(last_picture(out)), 2);
}

TEST(Korvant, EnterAtConfirmationEndsWithZero) {
    // Were the program still running after Enter, the expectation would fail
    // the script with exit code 1.
    RunResult r = run("wait\nEsc\nwait\nexpect Завершить\nEnter\nwait\nexpect no such text\n");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
}

TEST(Korvant, ClosingAtConfirmationEndsWithZero) {
    RunResult r = run("wait\nEsc\nwait\nexpect Завершить\nclose\n");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
}

}  // namespace
