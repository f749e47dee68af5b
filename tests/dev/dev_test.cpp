// ./dev run needs and builds only what running needs (and all of it); each
// other command adds only the packages it uses. The script runs from a copy, with stand-ins for
// dpkg-query, apt-get, id and cmake that record what they were asked; and the product configures on
// a machine without GoogleTest, Google Benchmark and SDL.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"

namespace {

using testing_support::RunResult;
using testing_support::TempDir;

namespace fs = std::filesystem;

// A file that does not exist reads as an empty text. A check that something is absent would then
// pass by itself, so the tests also look for something that must be present.
std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_tool(const std::string& path, const std::string& body) {
    // The temporary stream closes here, so the script is fully written before it is made
    // executable and run.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
}

// Runs the copied ./dev with the command; nothing is installed (dpkg-query
// knows no package) and the user id is `uid`.
RunResult run_dev(const TempDir& dir, const std::string& command, int uid) {
    fs::copy_file(SOURCE_DIR "/dev", dir.file("dev"), fs::copy_options::overwrite_existing);
    fs::create_directories(dir.file("fake"));
    // A failing dpkg-query makes each package look absent, so the script asks for everything it
    // needs.
    write_tool(dir.file("fake/dpkg-query"), "exit 1");
    // Appending keeps the arguments of several calls in one log, and the log comes into being only
    // with the first call. The fake cmake builds nothing, so the tests run as root judge by the
    // logs and not by the exit code.
    write_tool(dir.file("fake/apt-get"), "echo \"$@\" >> '" + dir.file("apt.log") + "'");
    write_tool(dir.file("fake/cmake"), "echo \"$@\" >> '" + dir.file("cmake.log") + "'");
    write_tool(dir.file("fake/id"), "echo " + std::to_string(uid));
    const char* path = std::getenv("PATH");
    return testing_support::run_program(
        "/bin/bash", dir.path(), {"PATH=" + dir.file("fake") + ":" + (path ? path : "/usr/bin")},
        "", 20000, {dir.file("dev"), command});
}

bool has(const std::string& text, const std::string& word) {
    return (" " + text + " ").find(" " + word + " ") != std::string::npos;
}

// What each command installs and what it must leave out: running needs no
// test library, the tests no benchmark library and no clang, and clang comes
// under names every supported Debian release has.
TEST(Dev, EachCommandInstallsWhatItUsesAndNothingElse) {
    struct Case {
        const char* command;
        std::vector<std::string> installs, leaves_out;
        const char* builds;  // a word of its cmake lines
    };
    const Case cases[] = {
        {"run",
         {"cmake", "libsdl2-dev", "nlohmann-json3-dev"},
         {"libgtest-dev", "libbenchmark-dev", "xvfb", "xdotool", "tmux", "clang"},
         "--target product"},
        {"test",
         {"libsdl2-dev", "libgtest-dev", "xvfb", "xdotool", "tmux", "dpkg-dev"},
         {"libbenchmark-dev", "clang", "libclang-rt-dev"},
         "MIRTEL_TESTS=ON"},
        {"fuzz",
         {"clang", "libclang-rt-dev"},
         {"libgtest-dev", "libclang-rt-14-dev"},
         "KORVANT_FUZZ=ON"},
        {"bench", {"libbenchmark-dev", "xvfb"}, {"clang", "xdotool", "tmux"}, "MIRTEL_TESTS=ON"},
        {"package",
         {"dpkg-dev", "file", "libsdl2-dev"},
         {"libgtest-dev", "clang"},
         "--target product"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        run_dev(dir, c.command, 0);
        const std::string apt = read_file(dir.file("apt.log"));
        std::string install;
        std::istringstream in(apt);
        for (std::string line; std::getline(in, line);) {
            // Every apt-get run waits for the lock other runs hold.
            EXPECT_NE(line.find("-o DPkg::Lock::Timeout=300"), std::string::npos)
                << c.command << ": " << line;
            if (line.find(" install ") != std::string::npos) install += line + " ";
        }
        for (const std::string& p : c.installs)
            EXPECT_TRUE(has(install, p)) << c.command << " does not install " << p << ": " << apt;
        for (const std::string& p : c.leaves_out)
            EXPECT_FALSE(has(install, p)) << c.command << " installs " << p << ": " << apt;
        EXPECT_NE(read_file(dir.file("cmake.log")).find(c.builds), std::string::npos)
            << c.command << ": " << read_file(dir.file("cmake.log"));
    }
}

// bench/run, which ./dev bench ends in: every benchmark headless, in a session
// without the terminal, standard input from /dev/null; the goals counted,
// a failing benchmark among the missed ones, exit code 1 when any is missed.
TEST(Dev, BenchmarksRunAwayFromTheTerminalAndCountTheGoals) {
    TempDir dir;
    fs::create_directories(dir.file("bin"));
    // Reports where it ran: the front-end asked for, whether it still has a
    // terminal to open, what its standard input is.
    write_tool(dir.file("bin/bench_a"),
               "echo \"frontend=$MIRTEL_FRONTEND\"\n"
               "if (exec 3<>/dev/tty) 2>/dev/null; then echo tty=yes; else echo tty=no; fi\n"
               "echo \"input=$(readlink /proc/self/fd/0)\"\n"
               "echo '  first figure   1 us   goal <= 2 us   met'\n"
               "echo '  second figure  3 us   goal <= 2 us   MISSED'");
    write_tool(dir.file("bin/bench_b"), "echo '  third figure  1 us  goal <= 2 us  met'; exit 3");
    // Started in a terminal (script(1) gives it one, as its controlling terminal).
    RunResult r = testing_support::run_program(
        "/usr/bin/script", dir.path(), {"MIRTEL_FRONTEND=tty"}, "", 20000,
        {"-qec", "bash " SOURCE_DIR "/bench/run " + dir.file("bin"), "/dev/null"});
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("frontend=headless"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("tty=no"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("input=/dev/null"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("bench_b"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n2 met, 2 missed"), std::string::npos) << r.out;

    fs::remove(dir.file("bin/bench_a"));
    fs::remove(dir.file("bin/bench_b"));
    write_tool(dir.file("bin/bench_c"), "echo '  a figure  1 us  goal <= 2 us  met'");
    r = testing_support::run_program("/bin/bash", dir.path(), {}, "", 20000,
                                     {SOURCE_DIR "/bench/run", dir.file("bin")});
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\n1 met, 0 missed\n"), std::string::npos) << r.out;
}

TEST(Dev, NonRootUserIsToldTheCommandToRunAsRoot) {
    TempDir dir;
    RunResult r = run_dev(dir, "run", 1000);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("As root"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("apt-get install -y cmake"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("sudo"), std::string::npos) << r.err;
    // The fake apt-get would have created the log, so its absence proves that nothing was
    // installed.
    EXPECT_FALSE(fs::exists(dir.file("apt.log")));
}

TEST(Dev, ProductConfiguresWithoutTestLibrariesAndSdl) {
    TempDir dir;
    fs::create_directories(dir.file("pkgconfig"));
    RunResult r = testing_support::run_program(
        "/usr/bin/cmake", dir.path(), {"PKG_CONFIG_LIBDIR=" + dir.file("pkgconfig")}, "", 60000,
        {"-S", SOURCE_DIR, "-B", dir.file("build"), "-G", "Unix Makefiles",
         "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON", "-DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    std::string cache = read_file(dir.file("build/CMakeCache.txt"));
    EXPECT_NE(cache.find("MIRTEL_TESTS:BOOL=OFF"), std::string::npos);
    RunResult targets =
        testing_support::run_program("/usr/bin/cmake", dir.path(), {}, "", 60000,
                                     {"--build", dir.file("build"), "--target", "help"});
    EXPECT_NE(targets.out.find("product"), std::string::npos) << targets.out;
    // ./dev run's target builds every program the README names for running.
    std::string product;
    std::istringstream rules(read_file(dir.file("build/CMakeFiles/Makefile2")));
    for (std::string line; std::getline(rules, line);)
        if (line.rfind("CMakeFiles/product.dir/all:", 0) == 0) product += line + "\n";
    for (const char* target : {"/korvant.dir/", "/korvant-settings.dir/", "/port-emulator.dir/",
                               "/pellisto.dir/", "/mirtel_script.dir/", "/man_pages.dir/"})
        EXPECT_NE(product.find(target), std::string::npos) << target << "\n" << product;
    EXPECT_EQ(targets.out.find("mirtel_sdl"), std::string::npos);
    EXPECT_EQ(targets.out.find("test_"), std::string::npos);
}

}  // namespace
