// Start-up settings from Terminal.ini, and the program's start and end as a
// real process.
#include "startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/process.h"

using app::PriorityClass;
using testing_support::RunResult;
using testing_support::TempDir;

namespace {

// Checks the start-up settings on two levels. settings_from() writes a text to a Terminal.ini in a
// temporary folder and returns what the reader makes of it, which the table tests compare with the
// expected value. The last two tests start the real program through run_program and look at its
// exit code and standard error.
app::StartupSettings settings_from(const std::string& text) {
    TempDir dir;
    // The stream is a temporary that closes at the end of this statement, so the text is on the
    // disk before the next line reads it.
    std::ofstream(dir.file("Terminal.ini")) << text;
    return app::read_startup_settings(dir.file("Terminal.ini").c_str());
}

TEST(Startup, PriorityClassIsCutUpperCasedAndMatched) {
    struct Case {
        const char* ini;
        PriorityClass expected;
    };
    // In the first row the text after the name does not count, so "high ; busy machine" gives
    // High. "Real time" with a space matches no class and falls back to Normal, as do an empty
    // value, a missing key and a key in another section. The lower-case section and key show that
    // their case does not matter.
    const Case cases[] = {
        {"[Application]\nPriorityClass=high ; busy machine\n", PriorityClass::High},
        {"[Application]\nPriorityClass=Real time\n", PriorityClass::Normal},
        {"[Application]\nPriorityClass=realtime\n", PriorityClass::Realtime},
        {"[application]\npriorityclass=Idle;comment\n", PriorityClass::Idle},
        {"[Application]\nPriorityClass=\n", PriorityClass::Normal},
        {"[Application]\nPriorityClass=Normal\n", PriorityClass::Normal},
        {"[Other]\nPriorityClass=High\n", PriorityClass::Normal},
        {"", PriorityClass::Normal},
    };
    for (const Case& c : cases) EXPECT_EQ(settings_from(c.ini).priority, c.expected) << c.ini;
}

TEST(Startup, StackSizeDefaultsAndZero) {
    struct Case {
        const char* ini;
        unsigned expected;
    };
    // Zero, a missing key and a value that is no number all give 64; 200000 is taken as it stands.
    const Case cases[] = {
        {"[Application]\nTerminalStackSize=0\n", 64},
        {"[Application]\n", 64},
        {"[Application]\nTerminalStackSize=200000\n", 200000},
        {"[Application]\nTerminalStackSize=x\n", 64},
    };
    for (const Case& c : cases) EXPECT_EQ(settings_from(c.ini).stack_size, c.expected) << c.ini;
    EXPECT_EQ(app::read_startup_settings("/nonexistent/Terminal.ini").stack_size, 64u);
    // The reservation of 64 bytes is raised to what the terminal thread needs.
    EXPECT_GE(app::terminal_stack_bytes(64), 256u * 1024);
    // 8 MiB is above the minimum and comes back unchanged.
    EXPECT_EQ(app::terminal_stack_bytes(8u << 20), 8u << 20);
}

TEST(Startup, ClosingTheWindowEndsWithZero) {
    TempDir dir;
    std::ofstream(dir.file("Terminal.ini")) << "[Application]\nPriorityClass=Idle\n";
    // The script "-" is read from standard input, where the single word "close" arrives.
    RunResult r =
        testing_support::run_program(testing_support::korvant_path(), dir.path(),
                                     {"MIRTEL_FRONTEND=headless", "MIRTEL_SCRIPT=-"}, "close\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST(Startup, MissingHostServicesStopWithAMessage) {
    // The program, the emulator library and the file API without the host
    // services beside them.
    TempDir dir;
    namespace fs = std::filesystem;
    fs::copy_file(testing_support::korvant_path(), dir.file("korvant"));
    fs::copy_file(std::string(BIN_DIR) + "/libmirtel.so.1", dir.file("libmirtel.so.1"));
    fs::copy_file(std::string(BIN_DIR) + "/libranvik.so", dir.file("libranvik.so"));
    // The empty LD_LIBRARY_PATH replaces an inherited one, which could otherwise lead the loader
    // to a folder that holds the library left out here.
    RunResult r = testing_support::run_program(dir.file("korvant"), dir.path(),
                                               {"MIRTEL_FRONTEND=headless", "LD_LIBRARY_PATH="});
    EXPECT_NE(r.exit_code, 0);
    // A non-zero code alone could come from another failure, a time-out included, so the message
    // must name the library.
    EXPECT_NE(r.err.find("libpellisto.so"), std::string::npos) << r.err;
}

}  // namespace
