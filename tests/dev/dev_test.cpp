// ./dev run needs and builds only what running needs; ./dev test adds the
// test packages. The script runs from a copy, with stand-ins for dpkg-query,
// apt-get, id and cmake that record what they were asked; and the product
// configures on a machine without GoogleTest, Google Benchmark and SDL.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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

const char* const kTestPackages[] = {"libgtest-dev", "libbenchmark-dev", "xvfb", "xdotool", "tmux"};

TEST(Dev, RunInstallsAndBuildsOnlyWhatRunningNeeds) {
    TempDir dir;
    run_dev(dir, "run", 0);
    std::string apt = read_file(dir.file("apt.log"));
    EXPECT_NE(apt.find("install"), std::string::npos) << apt;
    EXPECT_NE(apt.find("libsdl2-dev"), std::string::npos) << apt;
    for (const char* p : kTestPackages) EXPECT_EQ(apt.find(p), std::string::npos) << p;
    std::string cmake = read_file(dir.file("cmake.log"));
    EXPECT_NE(cmake.find("--target product"), std::string::npos) << cmake;
    EXPECT_EQ(cmake.find("MIRTEL_TESTS=ON"), std::string::npos) << cmake;
}

TEST(Dev, TestAddsTheTestPackages) {
    TempDir dir;
    run_dev(dir, "test", 0);
    std::string apt = read_file(dir.file("apt.log"));
    for (const char* p : kTestPackages) EXPECT_NE(apt.find(p), std::string::npos) << p;
    EXPECT_NE(read_file(dir.file("cmake.log")).find("MIRTEL_TESTS=ON"), std::string::npos);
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
    // This runs the real cmake by its full path. PKG_CONFIG_LIBDIR replaces the default search
    // folders of pkg-config, so the empty folder hides an installed SDL; the two DISABLE switches
    // make find_package act as if the test libraries were absent.
    RunResult r = testing_support::run_program(
        "/usr/bin/cmake", dir.path(), {"PKG_CONFIG_LIBDIR=" + dir.file("pkgconfig")}, "", 60000,
        {"-S", SOURCE_DIR, "-B", dir.file("build"), "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON",
         "-DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    std::string cache = read_file(dir.file("build/CMakeCache.txt"));
    EXPECT_NE(cache.find("MIRTEL_TESTS:BOOL=OFF"), std::string::npos);
    // The help target only lists what can be built, so nothing is compiled here.
    RunResult targets =
        testing_support::run_program("/usr/bin/cmake", dir.path(), {}, "", 60000,
                                     {"--build", dir.file("build"), "--target", "help"});
    EXPECT_NE(targets.out.find("product"), std::string::npos) << targets.out;
    EXPECT_EQ(targets.out.find("mirtel_sdl"), std::string::npos);
    EXPECT_EQ(targets.out.find("test_"), std::string::npos);
}

}  // namespace
