// The receipt printer, writing Check.txt in a temporary working directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "mirtel.h"
#include "support/process.h"
#include "text.h"

namespace {

namespace fs = std::filesystem;

// Runs the printer calls against a fresh Check.txt and compares the file byte by byte. The printer
// opens that name in the current folder, so each test works inside its own temporary folder and
// goes back to the old one afterwards. A nonzero result means the call reached the file, zero that
// nothing was printed.
class Printer : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        old_ = fs::current_path();
        fs::current_path(dir_.path());
    }
    void TearDown() override { fs::current_path(old_); }
    static std::string check_file() {
        // Binary mode keeps each CR LF as it stands. A missing file also reads as "", so tests
        // that must tell the two apart ask fs::exists as well.
        std::ifstream in("Check.txt", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

  private:
    testing_support::TempDir dir_;
    fs::path old_;
};

std::string repeat(char c, size_t n) {
    return std::string(n, c);
}

TEST_F(Printer, LinesLeaveOutSignsAndKeep48Bytes) {
    // DOS-866: letters 0x80 ... 0xAF and 0xE0 ... 0xEF; signs (among them the
    // box-drawing bytes) 0xB0 ... 0xDF and 0xF0 ... 0xFF.
    const std::string letters = "\x80\x8F\xA0\xAF\xE0\xEF";
    const std::string signs = "\xB0\xC4\xDF\xF0\xFF";
    struct Case {
        const char* name;
        std::string text, line;
    };
    // The limit of 48 counts kept bytes only: 30 a leave room for 18 b, and 47 x with signs on
    // both sides leave room for y but not z.
    const Case cases[] = {
        {"60 plain characters", repeat('a', 30) + repeat('b', 30),
         repeat('a', 30) + repeat('b', 18)},
        {"box bytes between letters", "|" + signs + letters + signs + "|", "|" + letters + "|"},
        {"signs do not count", signs + repeat('x', 47) + signs + "yz", repeat('x', 47) + "y"},
        {"empty", "", ""},
    };
    for (int coding : {0, 1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", coding " << coding);
            // The printer appends, so the line of the case before must go first.
            fs::remove("Check.txt");
            mirtel::set_text_coding(coding);
            EXPECT_NE(PrtStrCR(c.text.c_str()), 0);
            EXPECT_EQ(mirtel::text_coding(), coding);
            EXPECT_EQ(check_file(), c.line + "\r\n");
        }
    }
}

TEST_F(Printer, CreatesTheFileAndAppendsToWhatItHolds) {
    EXPECT_FALSE(fs::exists("Check.txt"));
    EXPECT_NE(PrtStrCR("first"), 0);
    EXPECT_EQ(check_file(), "first\r\n");
    EXPECT_NE(PrtStrCR("second"), 0);
    EXPECT_NE(PrtFF(1), 0);
    EXPECT_NE(PrtStrCR("third"), 0);
    EXPECT_EQ(check_file(), "first\r\nsecond\r\n\r\nthird\r\n");
}

TEST_F(Printer, FeedsUseTheLowByteOfTheCount) {
    struct Case {
        int count;
        size_t pairs;
    };
    // 256 is 0x100 with a low byte of 0, 0x103 leaves 3, and -1 leaves 0xFF, which is 255 pairs.
    const Case cases[] = {{0, 0}, {3, 3}, {255, 255}, {256, 0}, {0x103, 3}, {-1, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "count " << c.count);
        fs::remove("Check.txt");
        EXPECT_NE(PrtFF(c.count), 0);
        // Even zero feeds create the file, which the empty text alone would not show.
        EXPECT_TRUE(fs::exists("Check.txt"));
        std::string want;
        for (size_t i = 0; i < c.pairs; ++i) want += "\r\n";
        EXPECT_EQ(check_file(), want);
    }
}

TEST_F(Printer, AFileThatCannotBeOpenedGivesZero) {
    // A folder in the file's place makes the open fail for root too, which permission bits would
    // not.
    fs::create_directory("Check.txt");
    EXPECT_EQ(PrtStrCR("lost"), 0);
    EXPECT_EQ(PrtFF(3), 0);
    EXPECT_TRUE(fs::is_directory("Check.txt"));
    EXPECT_TRUE(fs::is_empty("Check.txt"));
}

TEST_F(Printer, NoTextPrintsNothing) {
    EXPECT_EQ(PrtStrCR(nullptr), 0);
    EXPECT_FALSE(fs::exists("Check.txt"));
}

}  // namespace
