// Start-up settings from Terminal.ini, and the program's start and end as a
// real process.
#include "startup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "profile.h"
#include "support/child_process.h"
#include "support/process.h"

using app::PriorityClass;
using testing_support::RunResult;
using testing_support::TempDir;

namespace {

// The stream is a temporary that ends with its statement, so the text is flushed and closed before
// the settings are read back. The settings are returned by value and outlive the folder.
app::StartupSettings settings_from(const std::string& text) {
    TempDir dir;
    std::ofstream(dir.file("Terminal.ini")) << text;
    return app::read_startup_settings(dir.file("Terminal.ini").c_str());
}

// Whatever follows a semicolon is dropped, then the blanks around the value, and the rest must
// match a class name whole, in upper or lower case: "high ; busy machine" becomes HIGH. Section
// and key names ignore case as well.
TEST(Startup, PriorityClassIsCutUpperCasedAndMatched) {
    struct Case {
        const char* ini;
        PriorityClass expected;
    };
    // "Real time" shows that a blank inside the value is kept: it is not REALTIME, so it falls
    // back to Normal, as do an empty value, a key in another section and an empty file.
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

// Zero, a missing key, text and a negative number all give the default of 64, so a caller never
// sees 0 or a wrapped negative in the unsigned field. A leading plus sign is accepted.
TEST(Startup, StackSizeDefaultsAndZero) {
    struct Case {
        const char* ini;
        unsigned expected;
    };
    const Case cases[] = {
        {"[Application]\nTerminalStackSize=0\n", 64},
        {"[Application]\n", 64},
        {"[Application]\nTerminalStackSize=200000\n", 200000},
        {"[Application]\nTerminalStackSize=x\n", 64},
        {"[Application]\nTerminalStackSize=-1\n", 64},
        {"[Application]\nTerminalStackSize=+300000\n", 300000},
    };
    for (const Case& c : cases) EXPECT_EQ(settings_from(c.ini).stack_size, c.expected) << c.ini;
    // A file that cannot be opened counts like one without the key, so starting without
    // Terminal.ini is no error.
    EXPECT_EQ(app::read_startup_settings("/nonexistent/Terminal.ini").stack_size, 64u);
    // The reservation of 64 bytes is raised to what the terminal thread needs.
    EXPECT_GE(app::terminal_stack_bytes(64), 256u * 1024);
    // 8 MiB lies between the floor and the ceiling and must pass through unchanged. The ceiling
    // checked next is 256 MiB, or 268435456 bytes.
    EXPECT_EQ(app::terminal_stack_bytes(8u << 20), 8u << 20);
    // A huge setting asks for no gigabytes.
    EXPECT_LE(app::terminal_stack_bytes(4000000000u), 256u << 20);
}

// The size passed counts the closing zero, as for a C buffer: 5 leaves room for "0123". The
// default is cut by the same rule, so "dflt" with size 3 gives "df". Blanks and the quotes around
// a value are removed before the cut.
TEST(Startup, ProfileValuesAreCutAtTheBufferAndSignsRead) {
    TempDir dir;
    std::ofstream(dir.file("t.ini")) << "[A]\nText=  \"0123456789\"  \nPlus=+42x\nMinus=-7\n";
    std::string path = dir.file("t.ini");
    EXPECT_EQ(app::profile_string("a", "text", "", 5, path.c_str()), "0123");
    EXPECT_EQ(app::profile_string("A", "Text", "", 64, path.c_str()), "0123456789");
    EXPECT_EQ(app::profile_string("A", "Missing", "dflt", 3, path.c_str()), "df");
    // Reading stops at the first character that is no digit, so "+42x" gives 42.
    EXPECT_EQ(app::profile_int("A", "Plus", 0, path.c_str()), 42);
    EXPECT_EQ(app::profile_int("A", "Minus", 0, path.c_str()), -7);
    EXPECT_EQ(app::profile_int("A", "Missing", 9, path.c_str()), 9);
}

// The nice value of every thread of a process: the thread id with it.
std::vector<std::pair<int, int>> thread_nice_values(pid_t pid) {
    std::vector<std::pair<int, int>> out;
    std::error_code ec;
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    // With ec passed, a process that is already gone gives an empty loop instead of an exception.
    // The caller then gets an empty list, which its check for three threads turns down.
    for (const auto& e : std::filesystem::directory_iterator(tasks, ec)) {
        // Read with read(2): a thread that has just ended fails the read
        // (ESRCH), which a file stream would throw for.
        std::string stat;
        int fd = open((e.path() / "stat").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char buf[1024];
        ssize_t n = read(fd, buf, sizeof buf);
        close(fd);
        if (n <= 0) continue;
        stat.assign(buf, static_cast<size_t>(n));
        // The thread name stands in parentheses and may itself hold blanks or a closing
        // parenthesis, so the last one marks its end. This variable hides the function close()
        // from here on, which is why the descriptor is closed above.
        size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        // Skipping two characters passes the parenthesis and the blank after it, so the first word
        // read is the state.
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        // After the name: state is field 3, nice field 19.
        for (int i = 3; i < 19 && fields >> field;) ++i;
        // The loop took the sixteen fields 3 to 18, so the next number is field 19. If the line
        // ends early, the read fails and the thread is left out.
        int nice = 0;
        if (fields >> nice) out.push_back({std::atoi(e.path().filename().c_str()), nice});
    }
    return out;
}

// The expected values are the class's value with 2 taken off for the window thread and 2 added for
// the terminal thread, held within -20 to 19. Idle gives 19 - 2 = 17 and 19 + 2, held at 19;
// Realtime gives -22, held at -20, and -18.
TEST(Startup, PriorityClassReachesEveryThread) {
    struct Case {
        const char* priority;
        int process, window, terminal;  // nice values
        bool needs_root;
    };
    const Case cases[] = {
        {"Idle", 19, 17, 19, false},
        {"Normal", 0, -2, 2, true},
        {"High", -10, -12, -8, true},
        {"Realtime", -20, -20, -18, true},
    };
    for (const Case& c : cases) {
        // Linux normally lets an ordinary user set no nice value below 0, and Normal already needs
        // -2 for its window thread. Without root, Idle is the one case that runs.
        if (c.needs_root && geteuid() != 0) continue;
        TempDir dir;
        std::ofstream(dir.file("Terminal.ini")) << "[Application]\nPriorityClass=" << c.priority;
        // The long sleep keeps the program alive while its threads are looked at. The test ends it
        // with a signal and does not wait for the script to reach its close.
        std::ofstream(dir.file("keys.txt")) << "wait\nsleep 20000\nclose\n";
        testing_support::ChildProcess korvant(
            {testing_support::korvant_path()},
            {"MIRTEL_FRONTEND=headless", "MIRTEL_SCRIPT=keys.txt"}, dir.path(), -1, true);
        pid_t pid = korvant.pid();
        // The window thread is the process's first; the terminal thread is
        // the one with its own offset; the script driver's thread, which the
        // window thread starts as its loop begins, shares the window thread's
        // value. Any other thread (a sanitizer's) has the class's value if it
        // was started before the setting was read, else its starter's.
        auto expected = [&] {
            // The list is taken afresh on every call, because threads start and change their
            // values one after another. A false result can simply mean that they have not settled
            // yet.
            auto threads = thread_nice_values(pid);
            // The three are the window, terminal and script driver threads.
            if (threads.size() < 3) return false;
            int terminal = 0, like_window = 0;
            for (auto [tid, nice] : threads) {
                // On Linux the first thread of a process has the process id as its own id.
                if (tid == pid) {
                    if (nice != c.window) return false;
                } else if (nice == c.terminal && terminal == 0) {
                    // One thread may be taken as the terminal thread. For Normal, the values -2, 2
                    // and -2 pass; a second thread at 2 matches neither -2 nor 0 and fails the
                    // check.
                    ++terminal;
                } else if (nice == c.window) {
                    ++like_window;
                } else if (nice != c.process) {
                    return false;
                }
            }
            // Where an offset is swallowed by the limit, the thread's value equals the class's and
            // a count could not tell them apart, so none is demanded: the terminal thread under
            // Idle (19), the window's companions under Realtime (-20).
            return (terminal == 1 || c.terminal == c.process) &&
                   (like_window >= 1 || c.window == c.process);
        };
        EXPECT_TRUE(testing_support::eventually(expected)) << c.priority;
        // The process is ended and waited for before its folder goes out of scope. How it exits is
        // not checked here.
        kill(pid, SIGTERM);
        korvant.wait_for();
    }
}

// The dash has the script read from standard input, so the single line "close" is the whole run.
TEST(Startup, ClosingTheWindowEndsWithZero) {
    TempDir dir;
    std::ofstream(dir.file("Terminal.ini")) << "[Application]\nPriorityClass=Idle\n";
    RunResult r =
        testing_support::run_program(testing_support::korvant_path(), dir.path(),
                                     {"MIRTEL_FRONTEND=headless", "MIRTEL_SCRIPT=-"}, "close\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

// Asking for information ends with 0 and a wrong command line with 2. A second argument is refused
// even when both are valid alone, as "--version --help" shows. A null pointer leaves that stream
// unchecked.
TEST(Startup, ArgumentsHelpAndVersion) {
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        const char* out;  // expected on standard output, or null
        const char* err;  // expected on standard error, or null
    };
    const Case cases[] = {
        {{"--help"}, 0, "MIRTEL_FRONTEND", nullptr},
        {{"--version"}, 0, "korvant 6.06.73983.0025", nullptr},
        {{"--frobnicate"},
         2,
         nullptr,
         "korvant: unknown argument \"--frobnicate\"\nusage: korvant"},
        {{"--help", "extra"}, 2, nullptr, "korvant: unexpected argument \"extra\"\nusage: korvant"},
        {{"--version", "--help"}, 2, nullptr, "unexpected argument \"--help\""},
    };
    for (const Case& c : cases) {
        TempDir dir;
        RunResult r = testing_support::run_program(testing_support::korvant_path(), dir.path(),
                                                   {"MIRTEL_FRONTEND=headless"}, "", 10000, c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.args[0];
        if (c.out) {
            EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
        }
        if (c.err) {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        }
    }
    // The help names what a user needs: front-ends, files, exit codes.
    TempDir dir;
    // No front-end or script is named for this run, since the help has to work before a user knows
    // about either.
    RunResult help = testing_support::run_program(testing_support::korvant_path(), dir.path(), {},
                                                  "", 10000, {"--help"});
    for (const char* word :
         {"sdl", "tty", "headless", "MIRTEL_SCRIPT", "PELLISTO_CLOCK", "Terminal.ini",
          "[Operator] Apn, Account", "CSTM", "Check.txt", "Exit codes"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    // Korvant declares no saved data area: it never writes Terminal.sgd.
    EXPECT_EQ(help.out.find("Terminal.sgd"), std::string::npos);
}

// The message must name both things that were looked for and the setting that does without them.
// The exit code is the one used for a wrong command line.
TEST(Startup, NoDisplayNoTerminalNoScriptSaysSoAndExitsTwo) {
    TempDir dir;
    RunResult r = testing_support::run_program(
        testing_support::korvant_path(), dir.path(),
        {"DISPLAY=", "WAYLAND_DISPLAY=", "MIRTEL_FRONTEND=", "MIRTEL_SCRIPT="}, "", 10000);
    EXPECT_EQ(r.exit_code, 2) << r.err;
    for (const char* word : {"no display", "no terminal", "MIRTEL_FRONTEND=headless"})
        EXPECT_NE(r.err.find(word), std::string::npos) << r.err;
}

// Opening a FIFO for reading normally blocks until a writer comes, and none does here, so that
// case shows that the start does not wait on it. The other two run the program with stack sizes
// whose limits are tested above as plain functions. Each run must still reach its close and end
// with 0.
TEST(Startup, BadStartupFilesHaveADefinedOutcome) {
    struct Case {
        const char* how;
        const char* ini;  // written as Terminal.ini, or null for a FIFO
    };
    const Case cases[] = {
        {"Terminal.ini a FIFO", nullptr},
        {"stack -1", "[Application]\nTerminalStackSize=-1\n"},
        {"stack huge", "[Application]\nTerminalStackSize=4000000000\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        if (c.ini)
            std::ofstream(dir.file("Terminal.ini")) << c.ini;
        else
            ASSERT_EQ(mkfifo(dir.file("Terminal.ini").c_str(), 0600), 0);
        RunResult r = testing_support::run_program(testing_support::korvant_path(), dir.path(),
                                                   {"MIRTEL_FRONTEND=headless", "MIRTEL_SCRIPT=-"},
                                                   "wait\nclose\n", 10000);
        EXPECT_EQ(r.exit_code, 0) << c.how << "\n" << r.err;
    }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The sanitizers reserve more address space than the limit below allows.
TEST(Startup, TerminalThreadThatCannotBeMadeSaysWhy) {
    // The stack asked for, 250000000 bytes, is within the 256 MiB ceiling but more than the
    // address space granted below.
    TempDir dir;
    std::ofstream(dir.file("Terminal.ini")) << "[Application]\nTerminalStackSize=250000000\n";
    // The shell counts this limit in KiB, so 200000 is 204800000 bytes: enough to load the
    // program, too little for the stack. With exec the program takes the shell's place, keeps the
    // limit and hands its own exit code to the test.
    RunResult r = testing_support::run_program(
        "/bin/sh", dir.path(), {"MIRTEL_FRONTEND=headless", "MIRTEL_SCRIPT=-"}, "wait\nclose\n",
        10000, {"-c", "ulimit -v 200000; exec '" + testing_support::korvant_path() + "'"});
    EXPECT_EQ(r.exit_code, 255) << r.err;
    EXPECT_NE(r.err.find("the terminal thread cannot be started"), std::string::npos) << r.err;
}
#endif

// The clock must be a real calendar date with a full time and nothing after it. 2024 is a leap
// year and 2026 is not, which decides the two dates of February 29. The 1899 entry is well formed
// and is refused for its year.
TEST(Startup, FixedClockThatNamesNoDateAndTimeIsRefused) {
    struct Case {
        const char* clock;
        bool accepted;
    };
    const Case cases[] = {
        {"2024-02-29 23:59:59", true},  {"2026-02-29 10:00:00", false},
        {"2026-04-31 10:00:00", false}, {"2026-13-01 00:00:00", false},
        {"2026-01-01 24:00:00", false}, {"2026-01-01 10:60:00", false},
        {"2026-01-01 10:00", false},    {"2026-01-01 10:00:00 and more", false},
        {"yesterday", false},           {"1899-12-31 23:59:59", false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        RunResult r = testing_support::run_program(testing_support::korvant_path(), dir.path(),
                                                   {"MIRTEL_FRONTEND=headless", "MIRTEL_SCRIPT=-",
                                                    std::string("PELLISTO_CLOCK=") + c.clock},
                                                   "wait\nclose\n", 10000);
        // An accepted clock lets the script run to its close and end with 0; a refused one ends
        // with 2, and the message must name the variable to correct.
        EXPECT_EQ(r.exit_code, c.accepted ? 0 : 2) << c.clock << "\n" << r.err;
        if (!c.accepted) {
            EXPECT_NE(r.err.find("PELLISTO_CLOCK"), std::string::npos) << r.err;
        }
    }
}

// The two libraries are copied along so that the missing one named in the message is
// libpellisto.so and not one of them. The exit code is checked only for not being 0.
TEST(Startup, MissingHostServicesStopWithAMessage) {
    // The program, the emulator library and the file API without the host
    // services beside them.
    TempDir dir;
    namespace fs = std::filesystem;
    fs::copy_file(testing_support::korvant_path(), dir.file("korvant"));
    fs::copy_file(std::string(BIN_DIR) + "/libmirtel.so.1", dir.file("libmirtel.so.1"));
    fs::copy_file(std::string(BIN_DIR) + "/libranvik.so", dir.file("libranvik.so"));
    RunResult r = testing_support::run_program(dir.file("korvant"), dir.path(),
                                               {"MIRTEL_FRONTEND=headless", "LD_LIBRARY_PATH="});
    EXPECT_NE(r.exit_code, 0);
    EXPECT_NE(r.err.find("libpellisto.so"), std::string::npos) << r.err;
}

}  // namespace
