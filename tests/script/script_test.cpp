// The headless key-script driver, through the real program.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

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
    const Case cases[] = {
        {"# a comment\n\nsleep 1\nFrobnicate\n", "script line 4: unknown word \"Frobnicate\""},
        {"sleep\n", "script line 1: sleep needs a number"},
        {"Alt+Nothing\n", "script line 1: unknown word \"Alt+Nothing\""},
        {"png /nonexistent/dir/x.png\n", "script line 1: /nonexistent/dir/x.png"},
        {"sleep 99999999999\n", "script line 1: sleep takes at most"},
        {"wait\nEsc\nwait\nEnter\nEsc\n", "script line 5: the program ended before this word"},
        {"wait\nclose\nEsc\n", "script line 3: the program ended before this word"},
        {"wait\nexpect\n", "script line 2: expect needs a text"},
        {"expect # a comment is no text\n", "script line 1: expect needs a text"},
        {"expect within\n", "script line 1: expect within needs a number"},
        {"expect within soon Menu\n", "script line 1: expect within needs a number"},
        {"expect within 99999999999 Menu\n", "script line 1: expect within takes at most"},
        {"expect gone within 10\n", "script line 1: expect needs a text"},
        {"wait ahead\n", "script line 1: ahead needs a key"},
        {"cut Frobnicate\n", "script line 1: unknown key \"Frobnicate\""},
        {"VK256\n", "script line 1: unknown word \"VK256\""},
        // Control characters and bytes that are not UTF-8 reach no terminal.
        {"Вниз\x1b[2J\xff\n", "script line 1: unknown word \"Вниз\\x1B[2J\\xFF\""},
        {"cut \x07"
         "Bell\n",
         "script line 1: unknown key \"\\x07Bell\""},
    };
    for (const Case& c : cases) {
        TempDir dir;
        RunResult r = run_script(dir, c.script);
        EXPECT_EQ(r.exit_code, 1) << c.script;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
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

// A script is read whole before it plays: one without end stops at a limit
// far above any real script, at once and with little memory.
TEST(Script, EndlessScriptsStopAtALimit) {
    struct Case {
        const char* how;
        const char* feed;
        const char* message;
    };
    const Case cases[] = {
        {"endless words", "yes wait", "a script holds at most 1048576 words"},
        {"endless comments", "yes '# a long comment'",
         "a script is at most 16 MiB (16777216 bytes)"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        RunResult r = testing_support::run_program(
            "/bin/sh", dir.path(), {"MIRTEL_FRONTEND=headless", "MIRTEL_SCRIPT=-"}, "", 20000,
            {"-c", std::string(c.feed) + " | '" + testing_support::korvant_path() + "'"});
        EXPECT_EQ(r.exit_code, 1) << c.how << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.how << "\n" << r.err;
    }
}

TEST(Script, HeadlessWithoutAScriptEndsAtOnce) {
    TempDir dir;
    RunResult r = testing_support::run_program(testing_support::korvant_path(), dir.path(),
                                               {"MIRTEL_FRONTEND=headless", "MIRTEL_SCRIPT="});
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_NE(r.err.find("no key can reach the terminal"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("CSET")));
}

// expect watches the screen for a time: it passes as soon as the text is
// there, reads Latin and Cyrillic look-alikes as the same letters, and fails
// naming the time it waited.
TEST(Script, ExpectWatchesTheScreenForATime) {
    struct Case {
        const char* script;
        int exit_code;
        const char* message;
    };
    const Case cases[] = {
        {"expect НАСТР. ПОДКЛЮЧ.\nwait\nexpect within 100 4.Выход\n", 0, ""},
        // The title typed with Latin letters where they look alike.
        {"expect HACTP. ПOДKЛЮЧ.\nexpect 1.Пoдключeния\n", 0, ""},
        {"expect within 300 Нет такого\n", 1,
         "script line 1: expected \"Нет такого\" on the screen within 300 ms"},
        {"wait\nexpect gone within 200 4.Выход\n", 1,
         "script line 2: \"4.Выход\" still on the screen within 200 ms"},
        // The highlighted item is marked.
        {"Down\nexpect ▶ 2.Инкассация\nexpect 1.Подключения\n", 0, ""},
        {"Down\nexpect within 300 ▶ 1.Подключения\n", 1, "within 300 ms"},
        // The finish question replaces the menu.
        {"wait\nEsc\nexpect gone 4.Выход\nexpect Завершить\nBackspace\n", 0, ""},
    };
    for (const Case& c : cases) {
        TempDir dir;
        RunResult r = run_script(dir, c.script);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.script << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.script << r.err;
    }
}

// Another terminal program: the PIN entry tests for a key before it first
// draws, and blinks its prompt between its two texts every two seconds.
TEST(Script, ThePinEntryIsSeenDrawnAndItsBlinkWatched) {
    const std::string demo = std::string(BIN_DIR) + "/terminal_demo";
    for (int run = 0; run < 3; ++run) {
        TempDir dir;
        RunResult r = testing_support::run_program(
            demo, dir.path(), {"MIRTEL_FRONTEND=headless", "MIRTEL_SCRIPT=-"},
            "Enter\nscreen\nexpect Enter PIN\nEsc\nwait\nEsc\n");
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        // The screen word saw the entry drawn: its second line, not the menu.
        EXPECT_NE(r.out.find("\nPIN:\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("2.Exit"), std::string::npos) << r.out;
    }
    TempDir dir;
    RunResult r = testing_support::run_program(
        demo, dir.path(), {"MIRTEL_FRONTEND=headless", "MIRTEL_SCRIPT=-"},
        "Enter\nexpect Enter PIN\nexpect gone Enter PIN\nexpect PIN\nexpect Enter PIN\n"
        "1 2 3 4 Enter\nexpect Оплачено\nEnter\nwait\nEsc\n");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    std::ifstream receipt(dir.file("Check.txt"));
    std::string line;
    std::getline(receipt, line);
    EXPECT_EQ(line, "PAID, PIN OF 4 DIGITS\r");
}

// A recording is made for its owner alone (it holds what was typed); one
// that cannot be made stops the program before anything happens.
TEST(Script, RecordingsAreTheOwnersAlone) {
    TempDir dir;
    std::ofstream(dir.file("script.txt")) << "Down\nVK186\n";
    RunResult r = testing_support::run_program(
        testing_support::korvant_path(), dir.path(),
        {"MIRTEL_FRONTEND=headless", "MIRTEL_SCRIPT=script.txt", "MIRTEL_RECORD=session.txt"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(stat(dir.file("session.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::ifstream in(dir.file("session.txt"));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\nDown\n"), std::string::npos) << text;
    // A key the terminal has no code for had no effect: it is left out.
    EXPECT_EQ(text.find("VK186"), std::string::npos) << text;

    // A file that is there, also behind a link, is emptied and made the
    // owner's alone.
    std::filesystem::create_symlink("old.txt", dir.file("link.txt"));
    for (const char* name : {"old.txt", "link.txt"}) {
        std::ofstream old(dir.file("old.txt"));
        for (int i = 0; i < 500; ++i) old << "OLD CONTENTS\n";
        old.close();
        ASSERT_EQ(chmod(dir.file("old.txt").c_str(), 0644), 0);
        r = testing_support::run_program(testing_support::korvant_path(), dir.path(),
                                         {"MIRTEL_FRONTEND=headless", "MIRTEL_SCRIPT=script.txt",
                                          std::string("MIRTEL_RECORD=") + name});
        ASSERT_EQ(r.exit_code, 0) << name << r.err;
        ASSERT_EQ(lstat(dir.file("old.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
        std::ifstream again(dir.file("old.txt"));
        std::string recorded((std::istreambuf_iterator<char>(again)),
                             std::istreambuf_iterator<char>());
        EXPECT_EQ(recorded.find("OLD CONTENTS"), std::string::npos) << name;
        EXPECT_NE(recorded.find("\nDown\n"), std::string::npos) << name << recorded;
    }

    r = testing_support::run_program(testing_support::korvant_path(), dir.path(),
                                     {"MIRTEL_FRONTEND=headless", "MIRTEL_SCRIPT=script.txt",
                                      "MIRTEL_RECORD=" + dir.file("no/such/folder/x.txt")});
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_NE(r.err.find("cannot record the session"), std::string::npos) << r.err;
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
