// The library as another terminal program's developer gets it: installed
// under a prefix, found with pkg-config and as a CMake package, the example
// program built against the installed copy (its Russian texts compiled for the
// display's code page) and played with a key script, the port emulator
// program installed beside it; and the product as an operator installs it.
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
    const std::string run_dir =
        dir.file("run-" + fs::path(program).parent_path().filename().string());
    fs::create_directories(run_dir);
    std::ofstream(run_dir + "/keys.txt")
        << "expect PAYMENT DEMO\nEnter\n1\n2\n3\n4\nEnter\nexpect Оплачено\nEnter\n"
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

    // pkg-config: the example's Makefile, which gives the program the
    // library's folder as its run path, so that it starts without
    // LD_LIBRARY_PATH.
    const std::string pc = "PKG_CONFIG_PATH=" + libdir + "/pkgconfig pkg-config";
    ASSERT_EQ(shell(pc + " --cflags --libs mirtel", log), 0) << read_file(log);
    EXPECT_NE(read_file(log).find("-lmirtel"), std::string::npos) << read_file(log);
    const std::string example = std::string(SOURCE_DIR) + "/examples/terminal/";
    fs::create_directories(dir.file("make"));
    for (const char* f : {"terminal_demo.c", "Makefile"})
        fs::copy_file(example + f, dir.file("make/") + f);
    ASSERT_EQ(shell("PKG_CONFIG_PATH=" + libdir + "/pkgconfig make -C " + dir.file("make"), log), 0)
        << read_file(log);
    play_example(dir, dir.file("make/terminal_demo"), "");

    // The CMake package.
    ASSERT_EQ(shell("cmake -S " + std::string(SOURCE_DIR) + "/examples/terminal -B " +
                        dir.file("example-build") + " -DCMAKE_PREFIX_PATH=" + prefix +
                        " && cmake --build " + dir.file("example-build"),
                    log),
              0)
        << read_file(log);
    play_example(dir, dir.file("example-build") + "/terminal_demo", "");

    // The port emulator program comes along: a program of the installed copy
    // opens a virtual port served by it, found through PATH.
    const std::string bin = prefix + "/bin";
    ASSERT_TRUE(fs::exists(bin + "/port-emulator"));
    std::ofstream(dir.file("virtual.c"))
        << "#include <mirtel.h>\n"
           "int main(void) {\n"
           "    FirstInit();\n"
           "    MirtelConfigurePort(0, 2, \"port-emulator --tcp 0\");\n"
           "    return RS_Init(0, 9600, 8, 0) == 0 ? 0 : 1;\n"
           "}\n";
    ASSERT_EQ(shell("cc -Wall -Werror " + dir.file("virtual.c") + " $(" + pc +
                        " --cflags --libs mirtel) -pthread -o " + dir.file("virtual"),
                    log),
              0)
        << read_file(log);
    EXPECT_EQ(shell("PATH=" + bin + ":/usr/bin:/bin LD_LIBRARY_PATH=" + libdir +
                        " MIRTEL_FRONTEND=headless " + dir.file("virtual"),
                    log),
              0)
        << read_file(log);
    EXPECT_NE(read_file(log).find("127.0.0.1:"), std::string::npos) << read_file(log);

    // A program that only declares a saved area keeps the library under
    // --as-needed, and its area survives from one run to the next.
    std::ofstream(dir.file("saved.c")) << "#include <mirtel.h>\n"
                                          "#include <stdio.h>\n"
                                          "MIRTEL_SVDATA unsigned char runs[4];\n"
                                          "MIRTEL_SIDATA unsigned char other[2];\n"
                                          "int main(void) {\n"
                                          "    printf(\"%u\\n\", runs[0]++);\n"
                                          "    return other[0];\n"
                                          "}\n";
    ASSERT_EQ(
        shell("cc -Wall -Wextra -Werror -Wl,--as-needed " + dir.file("saved.c") + " $(" + pc +
                  " --cflags --libs mirtel) -Wl,-rpath," + libdir + " -o " + dir.file("saved"),
              log),
        0)
        << read_file(log);
    EXPECT_EQ(shell("readelf -d " + dir.file("saved") + " | grep -q 'NEEDED.*libmirtel.so.1'", log),
              0);
    fs::create_directories(dir.file("saved-run"));
    for (const char* expected : {"0\n", "1\n", "2\n"}) {
        EXPECT_EQ(shell("cd " + dir.file("saved-run") + " && " + dir.file("saved"), log), 0)
            << read_file(log);
        EXPECT_EQ(read_file(log), expected);
    }
    EXPECT_TRUE(fs::exists(dir.file("saved-run/Terminal.sgd")));
}

// The product under a prefix of the operator's: the programs with their man
// pages and the guide, running from the installed copy alone (its private
// libraries found from where the program lies).
TEST(Install, ProductRunsFromTheInstalledTree) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "an installed copy is used without the sanitizers' runtime";
#endif
    TempDir dir;
    const std::string prefix = dir.file("prefix");
    const std::string log = dir.file("log.txt");
    const std::string build = fs::path(BIN_DIR).parent_path().string();
    ASSERT_EQ(shell("cmake --install " + build + " --prefix " + prefix, log), 0) << read_file(log);
    for (const char* f :
         {"bin/korvant", "bin/korvant-settings", "bin/port-emulator", "share/man/man1/korvant.1",
          "share/man/man1/korvant-settings.1", "share/man/man1/port-emulator.1",
          "share/doc/korvant/operator-guide.md", "share/doc/korvant/pictures/main-menu.png"})
        EXPECT_TRUE(fs::exists(prefix + "/" + f)) << f;
    // Moved elsewhere, it still finds its libraries.
    const std::string moved = dir.file("moved");
    fs::rename(prefix, moved);
    fs::create_directories(dir.file("run"));
    EXPECT_EQ(shell("cd " + dir.file("run") +
                        " && printf 'expect Подключения\\nEsc\\nexpect "
                        "Завершить\\nEnter\\n' | MIRTEL_FRONTEND=headless MIRTEL_SCRIPT=- " +
                        moved + "/bin/korvant && " + moved + "/bin/korvant-settings dump CSET",
                    log),
              0)
        << read_file(log);
    EXPECT_NE(read_file(log).find("\"version\": 7"), std::string::npos) << read_file(log);
    // Each man page says what its program's --help says, line by line (the
    // section titles in capitals).
    for (const char* program : {"korvant", "korvant-settings", "port-emulator"}) {
        ASSERT_EQ(shell(moved + "/bin/" + program + " --help", log), 0) << program;
        const std::string help = read_file(log);
        std::string page;
        std::istringstream roff(read_file(moved + "/share/man/man1/" + program + ".1"));
        for (std::string line; std::getline(roff, line);) {
            for (size_t at; (at = line.find("\\-")) != std::string::npos;) line.erase(at, 1);
            for (size_t at; (at = line.find("\\e")) != std::string::npos;)
                line.replace(at, 2, "\\");
            page += line + "\n";
        }
        EXPECT_NE(page.find(std::string(".TH ")), std::string::npos) << page;
        std::istringstream lines(help);
        for (std::string line; std::getline(lines, line);) {
            if (line.empty() || line.back() == ':') continue;
            std::string words = line.rfind("usage: ", 0) == 0 ? line.substr(7) : line;
            words.erase(0, words.find_first_not_of(' '));
            EXPECT_NE(page.find(words), std::string::npos) << program << ": " << words;
        }
    }
}

}  // namespace
