// The build-time converter refuses a faulty source with file and line, and
// writes nothing then.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/process.h"

namespace {

namespace fs = std::filesystem;

// Runs the compile_messages program as a child process on small sources and checks its exit
// status, its messages and the C++ file it generates. A run writes src.txt into the fixture's
// temporary directory and names messages.cpp beside it as the output. The cases of the refusing
// test share one directory, so no case may leave an output file behind.
class Converter : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(temp_.path().empty());
        dir_ = temp_.path();
    }

    // Runs the converter on the source text; its exit status and messages.
    int run(const std::string& source, std::string& messages) {
        // The unnamed stream is closed at the end of this statement, so the whole source is on
        // disk before the converter starts; binary mode keeps the bytes and line ends as given.
        std::ofstream(dir_ / "src.txt", std::ios::binary) << source;
        // Standard error is joined to standard output because popen reads just the latter.
        const std::string cmd = std::string(BIN_DIR "/compile_messages ") +
                                (dir_ / "src.txt").string() + " " + out().string() + " 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) return -1;
        char buf[512];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) messages.append(buf, n);
        // This is the wait status from pclose, not the bare exit code; the tests only compare it
        // with 0.
        return pclose(p);
    }
    fs::path out() const { return dir_ / "messages.cpp"; }

    testing_support::TempDir temp_;
    fs::path dir_;
};

TEST_F(Converter, RefusesFaultsWithFileAndLine) {
    struct Case {
        const char* source;
        const char* where;
        const char* what;
    };
    const Case cases[] = {
        {"1 \"a\"\n# note\n1 \"b\"\n", "src.txt:3:", "twice"},
        {"1465 \"a\"\n", "src.txt:1:", "outside"},
        {"99999999999 \"a\"\n", "src.txt:1:", "outside"},
        {"\n2 \"\xCA\x83\"\n", "src.txt:2:", "Windows-1251"},  // ʃ
        {"2 \"\xFF\"\n", "src.txt:1:", "UTF-8"},
        {"2 \"open\n", "src.txt:1:", "quote"},
        {"2 <0F>\"a\"\n", "src.txt:1:", "control byte"},
        {"2 \"a\" /\n", "src.txt:1:", "line is expected"},
        {"2 \"a\" b\n", "src.txt:1:", "after the message"},
        {"2 \"a\tb\"\n", "src.txt:1:", "control character"},
        {"2 \"a\\n\"\n", "src.txt:1:", "escape"},
        {"x \"a\"\n", "src.txt:1:", "number"},
        {"3\"a\"\n", "src.txt:1:", "blank"},
    };
    for (const Case& c : cases) {
        std::string messages;
        EXPECT_NE(run(c.source, messages), 0) << c.source;
        EXPECT_NE(messages.find(c.where), std::string::npos) << c.source << messages;
        EXPECT_NE(messages.find(c.what), std::string::npos) << c.source << messages;
        EXPECT_FALSE(fs::exists(out())) << c.source;
    }
}

TEST_F(Converter, AcceptsTheNotation) {
    std::string messages;
    EXPECT_EQ(run("# comment\n\n  7  <0E>\"a\\\"b\\\\/ \" / \"Да\"<0D>\r\n1464 \"\"\n", messages),
              0)
        << messages;
    std::ifstream in(out());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // In the generated literal the quote is octal 042 and the backslash 134. The slash inside the
    // quotes stays text, while the one outside becomes the zero byte between the two lines. "Да"
    // appears as its Windows-1251 bytes 304 and 340.
    EXPECT_NE(text.find("\"\\016a\\042b\\134/ \\000\\304\\340\\015\""), std::string::npos) << text;
}

}  // namespace
