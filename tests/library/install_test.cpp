// The library as another terminal program's developer gets it: installed
// under a prefix, found with pkg-config and as a CMake package, the example
// program built against the installed copy and played with a key script.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// Runs a shell command; its output goes to log, which failures show.
int shell(const std::string& command, const std::string& log) {
    int status = std::system(("(" + command + ") >" + log + " 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Plays the example: the menu, Pay, a PIN, the receipt, back to the menu, Exit.
void play_example(const TempDir& dir, const std::string& program, const std::string& env) {
    const std::string run_dir = dir.file("run-" + fs::path(program).filename().string());
    fs::create_directories(run_dir);
    std::ofstream(run_dir + "/keys.txt")
        << "expect PAYMENT DEMO\nEnter\n1\n2\n3\n4\nEnter\nexpect Paid, thank you\nEnter\n"
           "expect 2.Exit\nDown\nEnter\n";
    const std::string log = run_dir + "/log.txt";
    EXPECT_EQ(shell("cd " + run_dir + " && " + env +
                        " MIRTEL_FRONTEND=headless MIRTEL_SCRIPT=keys.txt " + program,
                    log),
              0)
        << read_file(log);
    EXPECT_EQ(read_file(run_dir + "/Check.txt"), "PAID, PIN OF 4 DIGITS\r\n");
}

TEST(Install, ExampleBuildsAgainstTheInstalledLibrary) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "an outside program is built without the sanitizers";
#endif
    TempDir dir;
    const std::string prefix = dir.file("prefix");
    const std::string log = dir.file("log.txt");
    const std::string build = fs::path(BIN_DIR).parent_path().string();
    ASSERT_EQ(shell("cmake --install " + build + " --prefix " + prefix, log), 0) << read_file(log);

    // The library under its SONAME, with its modules beside it.
    std::string libdir;
    for (const auto& e : fs::recursive_directory_iterator(prefix))
        if (e.path().filename() == "libmirtel.so.1") libdir = e.path().parent_path().string();
    ASSERT_FALSE(libdir.empty());
    EXPECT_TRUE(fs::exists(prefix + "/include/mirtel.h"));
    EXPECT_TRUE(fs::exists(libdir + "/libmirtel_script.so"));
    EXPECT_EQ(
        shell("objdump -p " + libdir + "/libmirtel.so.1 | grep -q 'SONAME *libmirtel.so.1'", log),
        0);

    // pkg-config, and a plain compiler command built from what it says.
    const std::string pc = "PKG_CONFIG_PATH=" + libdir + "/pkgconfig pkg-config";
    ASSERT_EQ(shell(pc + " --cflags --libs mirtel", log), 0) << read_file(log);
    EXPECT_NE(read_file(log).find("-lmirtel"), std::string::npos) << read_file(log);
    const std::string source = std::string(SOURCE_DIR) + "/examples/terminal/terminal_demo.c";
    ASSERT_EQ(shell("cc -Wall -Werror " + source + " $(" + pc +
                        " --cflags --libs mirtel) -pthread -o " + dir.file("demo_pkgconfig"),
                    log),
              0)
        << read_file(log);
    play_example(dir, dir.file("demo_pkgconfig"), "LD_LIBRARY_PATH=" + libdir);

    // The CMake package.
    ASSERT_EQ(shell("cmake -S " + std::string(SOURCE_DIR) + "/examples/terminal -B " +
                        dir.file("example-build") + " -DCMAKE_PREFIX_PATH=" + prefix +
                        " && cmake --build " + dir.file("example-build"),
                    log),
              0)
        << read_file(log);
    play_example(dir, dir.file("example-build") + "/terminal_demo", "");
}

}  // namespace
