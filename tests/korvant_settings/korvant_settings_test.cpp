// The program keeps its settings: a "CSET" in the run folder is loaded at
// start and saved at the end, and closing the window leaves it whole.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/process.h"
#include "support/settings_writer.h"

using testing_support::RunResult;
using testing_support::TempDir;

namespace {

std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ino_t inode_of(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

RunResult run_korvant(const TempDir& dir, const std::string& script) {
    return testing_support::run_program(testing_support::korvant_path(), dir.path(),
                                        {"MIRTEL_FRONTEND=headless", "MIRTEL_SCRIPT=-"}, script);
}

TEST(KorvantSettings, ASettingsFileIsKeptAcrossARun) {
    TempDir dir;
    const std::string cset =
        testing_support::SettingsWriter().write(testing_support::sample_settings(7));
    std::ofstream(dir.file("CSET"), std::ios::binary) << cset;
    const ino_t before = inode_of(dir.file("CSET"));
    // Leave the main menu and confirm the end: the settings are saved and the
    // program switches itself off (before the script's pause ends).
    RunResult r = run_korvant(dir, "wait\nEsc\nEnter\nsleep 5000\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(inode_of(dir.file("CSET")), before);  // written anew
    EXPECT_EQ(bytes_of(dir.file("CSET")), cset);
}

TEST(KorvantSettings, NoFileGivesAFirstSaveOfVersion7) {
    TempDir dir;
    RunResult r = run_korvant(dir, "wait\nEsc\nEnter\nsleep 5000\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string cset = bytes_of(dir.file("CSET"));
    // Version 7, delay 3, off, 00:00:00 ... 23:59:59, interval 2, 3 calls,
    // series 1, limit by calls, suspension 1, no connections.
    EXPECT_EQ(cset, std::string("\x07\x00\x03\x00\x00\x00\x00\x00\x17\x3B\x3B\x02\x00\x00\x00\x03"
                                "\x01\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00",
                                28));
}

TEST(KorvantSettings, ClosingTheWindowLeavesAValidFile) {
    TempDir dir;
    const std::string cset =
        testing_support::SettingsWriter().write(testing_support::sample_settings(7));
    std::ofstream(dir.file("CSET"), std::ios::binary) << cset;
    RunResult r = run_korvant(dir, "wait\nclose\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(bytes_of(dir.file("CSET")), cset);
    RunResult dump = testing_support::run_program(
        "/bin/sh", dir.path(), {},
        std::string("exec '") + BIN_DIR + "/korvant-settings' dump CSET\n");
    EXPECT_EQ(dump.exit_code, 0) << dump.err;
}

// A settings file that cannot be written (a folder in the place of the file
// the save writes first) is a fatal error: shown, printed, and the program
// ends with exit code 0; the previous file stays.
TEST(KorvantSettings, ASaveThatCannotOpenItsFileIsFatal) {
    TempDir dir;
    std::ofstream(dir.file("CSET"), std::ios::binary) << std::string("\x07\x00", 2);
    std::filesystem::create_directory(dir.file(".CSET.tmp"));
    RunResult r = run_korvant(dir, "wait\nEsc\nEnter\nsleep 8000\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(bytes_of(dir.file("Check.txt")), "FATAL\r\nERROR:00000001/FFFFFFFF\r\n");
    EXPECT_EQ(bytes_of(dir.file("CSET")), std::string("\x07\x00", 2));
}

}  // namespace
