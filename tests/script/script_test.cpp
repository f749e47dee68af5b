// The headless key-script driver, through the real program.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "support/process.h"

using testing_support::RunResult;
using testing_support::TempDir;

namespace {

// Writes a key script into a temporary folder, runs korvant on it with the headless front-end and
// judges the run by its exit code, its output streams and the files it leaves. The stream that
// writes the script is a temporary, so the file is flushed and closed before the program starts.
// The missing-file and standard-input tests call run_program themselves, because they need another
// MIRTEL_SCRIPT value.
RunResult run_script(const TempDir& dir, const std::string& script) {
    std::ofstream(dir.file("script.txt")) << script;
    return testing_support::run_program(
        testing_support::korvant_path(), dir.path(),
        {"MIRTEL_FRONTEND=headless", "MIRTEL_SCRIPT=" + dir.file("script.txt")});
}

TEST(Script, BadScriptsEndWithOneNamingTheLine) {
    struct Case {
        const char* script;
        const char* message;
    };
    // Comments and blank lines count towards the line number: in the first script the unknown word
    // is the fourth line, after a comment, an empty line and a sleep. In the last two the words
    // are all valid, but Enter at the confirmation or close ends the program with an Esc still to
    // play.
    const Case cases[] = {
        {"# a comment\n\nsleep 1\nFrobnicate\n", "script line 4: unknown word \"Frobnicate\""},
        {"sleep\n", "script line 1: sleep needs a number"},
        {"Alt+Nothing\n", "script line 1: unknown word \"Alt+Nothing\""},
        {"png /nonexistent/dir/x.png\n", "script line 1: /nonexistent/dir/x.png"},
        {"sleep 99999999999\n", "script line 1: sleep takes at most"},
        {"wait\nEsc\nwait\nEnter\nEsc\n", "script line 5: the program ended before this word"},
        {"wait\nclose\nEsc\n", "script line 3: the program ended before this word"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        RunResult r = run_script(dir, c.script);
        EXPECT_EQ(r.exit_code, 1) << c.script;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Nothing creates missing.txt in this new folder, so the script cannot be opened.
    TempDir dir;
    RunResult r = testing_support::run_program(
        testing_support::korvant_path(), dir.path(),
        {"MIRTEL_FRONTEND=headless", "MIRTEL_SCRIPT=" + dir.file("missing.txt")});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("cannot read"), std::string::npos) << r.err;
}

TEST(Script, WholeScriptCheckedBeforeAnyWordActs) {
    TempDir dir;
    RunResult r = run_script(dir, "wait\npng shot.png\nEsc\nFrobnicate\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("script line 4: unknown word"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("shot.png")));
}

TEST(Script, KeyNamesAndWordsWithoutRegardToCase) {
    TempDir dir;
    // Clear at the confirmation leads back to the menu, Enter ends the program.
    RunResult r = run_script(dir,
                             "WAIT\nesc\nWait\nEXPECT Завершить\nBACKSPACE\n"
                             "expect ПОДКЛЮЧ.\nalt+x ESC\nexpect Завершить\nnumenter\n");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
}

TEST(Script, UnreadableStandardInputFailsTheRun) {
    struct Case {
        const char* how;
        const char* redirect;
        const char* message;
    };
    // A closed descriptor and a folder both fail at the read; /dev/zero never reaches its end, so
    // only a length limit can stop that read.
    const Case cases[] = {
        {"closed", "<&-", "cannot read standard input"},
        {"a folder", "< /", "cannot read standard input"},
        {"endless", "< /dev/zero", "longer than 4096 bytes"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // The shell is there for the redirection. With exec korvant takes the shell's place, so
        // the exit code is the program's own.
        RunResult r = testing_support::run_program(
            "/bin/sh", dir.path(), {"MIRTEL_FRONTEND=headless", "MIRTEL_SCRIPT=-"}, "", 20000,
            {"-c", "exec '" + testing_support::korvant_path() + "' " + c.redirect});
        EXPECT_EQ(r.exit_code, 1) << c.how << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.how << "\n" << r.err;
    }
}

TEST(Script, ScreenPrintsTheDisplayInAFrame) {
    TempDir dir;
    RunResult r = run_script(dir, "wait screen # the main menu\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // 32 rows of two dots each between the frame's sides: the title bar's
    // first row fully lit, the menu's bottom row blank.
    std::string lit_row = "│", blank_row = "│" + std::string(128, ' ') + "│\n";
    // The block is several bytes in UTF-8, so it is appended as a string; the fill constructor
    // used for the spaces takes a single char.
    for (int i = 0; i < 128; ++i) lit_row += "█";
    lit_row += "│\n";
    size_t rows = 0;
    // Matching the newline with the bar counts left sides only, so each row counts once. The first
    // row counts too, as the frame's top line precedes it.
    for (size_t at = r.out.find("\n│"); at != std::string::npos; at = r.out.find("\n│", at + 1))
        ++rows;
    EXPECT_EQ(rows, 32u) << r.out;
    EXPECT_NE(r.out.find(lit_row), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(blank_row), std::string::npos) << r.out;
    // A search backwards from position 0 can match only there, so this asks whether the output
    // starts with the corner.
    EXPECT_EQ(r.out.rfind("┌", 0), 0u);
}

TEST(Script, PngWritesTheWindowPicture) {
    TempDir dir;
    RunResult r = run_script(dir, "wait\npng shot.png\n");
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // libpng needs the version set before the header is read. The format is chosen after that and
    // before the buffer is sized: 256 x 128 x 3 = 98304 bytes.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, dir.file("shot.png").c_str()));
    EXPECT_EQ(image.width, 256u);
    EXPECT_EQ(image.height, 128u);
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    // The main menu: its title bar lit (black) in the top left corner, the
    // bottom right corner unlit (the pale green of the window).
    EXPECT_EQ(rgb[0], 0);
    EXPECT_EQ(rgb[1], 0);
    EXPECT_EQ(rgb[2], 0);
    EXPECT_EQ(rgb[rgb.size() - 3], 160);
    EXPECT_EQ(rgb[rgb.size() - 2], 208);
    EXPECT_EQ(rgb[rgb.size() - 1], 112);
}

}  // namespace
