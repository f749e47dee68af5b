// The program keeps its settings: a "CSET" in the run folder is loaded at
// start and saved at the end, and closing the window leaves it whole.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "Common/SvRAM.h"
#include "app/main_loop.h"
#include "app/os.h"
#include "support/keys.h"
#include "support/process.h"
#include "support/settings_writer.h"
#include "support/terminal.h"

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

// The main loop in a child process working in dir: the operator leaves the
// main menu and confirms the end. The exit code, or -1 after 30 s.
int confirm_end(const TempDir& dir) {
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.path().c_str()) != 0 || !os::bind()) _exit(120);
        new testing_support::Terminal;  // the window thread; the process ends with it
        // The keys come from a detached thread: the process ends before it could be joined.
        std::thread([] {
            for (unsigned key : {testing_support::vk::kCancel, testing_support::vk::kEnter})
                if (MirtelWaitIdle(testing_support::kIdleWaitMs)) MirtelPostKey(key, 0);
        }).detach();
        app::main_loop();
    }
    for (int i = 0; i < 3000; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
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
    // program switches itself off.
    EXPECT_EQ(confirm_end(dir), 0);
    EXPECT_NE(inode_of(dir.file("CSET")), before);  // written anew
    EXPECT_EQ(bytes_of(dir.file("CSET")), cset);
}

TEST(KorvantSettings, NoFileGivesAFirstSaveOfVersion7) {
    TempDir dir;
    EXPECT_EQ(confirm_end(dir), 0);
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

// Whatever is planted at the old temporary name (here a folder) neither
// stops a save nor is touched by it.
TEST(KorvantSettings, APlantedTemporaryNameDoesNotStopTheSave) {
    TempDir dir;
    std::ofstream(dir.file("CSET"), std::ios::binary) << std::string("\x07\x00", 2);
    std::filesystem::create_directory(dir.file(".CSET.tmp"));
    EXPECT_EQ(confirm_end(dir), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file("Check.txt")));
    EXPECT_GT(bytes_of(dir.file("CSET")).size(), 2u);
    EXPECT_TRUE(std::filesystem::is_directory(dir.file(".CSET.tmp")));
}

// A folder named CSET: nothing can be loaded, and the first save cannot
// write the file, which is the fatal error with its own exit code; the
// folder stays.
TEST(KorvantSettings, AFolderInThePlaceOfTheSettingsFileIsFatal) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("CSET"));
    EXPECT_EQ(confirm_end(dir), app::kExitFatalError);
    EXPECT_EQ(bytes_of(dir.file("Check.txt")), "FATAL\r\nERROR:00000001/FFFFFFFF\r\n");
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("CSET")));
}

}  // namespace
