// The program from start to end: korvant runs as a child process in a
// temporary directory with the headless front-end, driven by a key script.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/screen_picture.h"

namespace {

using testing_support::any_lit;
using testing_support::Dots;
using testing_support::highlighted_row;
using testing_support::last_picture;
using testing_support::RunResult;

// Runs korvant in a fresh folder with the key script.
RunResult run(const std::string& script) {
    testing_support::TempDir dir;
    std::ofstream(dir.file("keys.txt")) << script;
    return testing_support::run_program(testing_support::korvant_path(), dir.path(),
                                        {"MIRTEL_FRONTEND=headless", "MIRTEL_SCRIPT=keys.txt"});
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
