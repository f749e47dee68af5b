// The font generator run on real pictures and on damaged copies of them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Both tests start the generator through the shell as a separate process and judge it by its exit
// status, its standard error and the table file. The fixture's scratch folder holds the output,
// the captured errors and the damaged picture file. run() takes only the small font's picture as a
// parameter and reads the mid and tiny ones from the source tree, so a rejection points at the
// damage. The damage cases edit a copy of the good lines in memory, find their spot by its text,
// and return the line number the message must carry.
const std::string kPictures = std::string(SOURCE_DIR) + "/emulator/fonts/";
const std::string kFontgen = std::string(BIN_DIR) + "/fontgen";

std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Compares whole lines and returns a 0-based index. A miss is recorded as a failure but does not
// stop the test: the caller goes on with index 0, which exists only if the file has lines.
size_t find_line(const std::vector<std::string>& lines, const std::string& text) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == text) return i;
    ADD_FAILURE() << "no line \"" << text << "\"";
    return 0;
}

class Fontgen : public testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep test processes running side by side out of each
        // other's files.
        dir_ = fs::temp_directory_path() /
               ("fontgen_test_" + std::to_string(getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the generator with the given small-font picture file; returns its
    // exit status and keeps what it wrote to standard error.
    int run(const std::string& small) {
        std::string cmd = "'" + kFontgen + "' '" + output().string() + "' '" + kPictures +
                          "mid.txt' '" + small + "' '" + kPictures + "tiny.txt' 2>'" +
                          (dir_ / "errors").string() + "'";
        int status = std::system(cmd.c_str());
        errors_ = read_file(dir_ / "errors");
        // A shell that did not exit normally gives -1, which matches neither of the statuses the
        // tests expect, 0 and 1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path output() const { return dir_ / "tables.cpp"; }

    fs::path dir_;
    std::string errors_;
};

TEST_F(Fontgen, ConvertsTheRealPictures) {
    EXPECT_EQ(run(kPictures + "small.txt"), 0) << errors_;
    EXPECT_EQ(errors_, "");
    EXPECT_NE(read_file(output()).find("const Font kFonts[3]"), std::string::npos);
}

// Each case damages one spot of the small font's pictures; the generator must
// fail, name the file and the line, say why, and leave no tables behind, not
// even those of an earlier run.
TEST_F(Fontgen, RejectsDamagedPictures) {
    struct Case {
        const char* name;
        // Changes the lines and returns the number of the line to be named.
        std::function<size_t(std::vector<std::string>&)> damage;
        const char* reason;
    };
    const Case cases[] = {
        {"row too narrow",
         [](auto& l) {
             size_t i = find_line(l, "glyph 0x41 A") + 3;
             l[i] = "@@@@@";
             return i + 1;
         },
         "dots wide"},
        {"character other than dots",
         [](auto& l) {
             size_t i = find_line(l, "glyph 0x41 A") + 4;
             // Still six characters, so the width is right and only the odd character can be
             // refused.
             l[i] = "@@o@@.";
             return i + 1;
         },
         "only '.'"},
        {"one row too many",
         [](auto& l) {
             size_t i = find_line(l, "glyph 0x41 A");
             // The extra row goes directly under the label, yet the line to be named is the
             // label's own, which has not moved.
             l.insert(l.begin() + static_cast<long>(i) + 1, "......");
             return i + 1;
         },
         "9 rows"},
        {"code drawn twice",
         [](auto& l) {
             size_t i = find_line(l, "glyph 0x42 B");
             l[i] = "glyph 0x41 A";
             return i + 1;
         },
         "already drawn"},
        {"code without a glyph",
         [](auto& l) {
             size_t i = find_line(l, "glyph 0x41 A");
             l[i] = "glyph 0xB0 A";
             return i + 1;
         },
         "has no glyph"},
        {"label with the wrong letter",
         [](auto& l) {
             size_t i = find_line(l, "glyph 0x41 A");
             l[i] = "glyph 0x41 B";
             return i + 1;
         },
         "labelled"},
        {"sign missing",
         [](auto& l) {
             size_t i = find_line(l, "sign upper 7 comma-below");
             // Removes the sign's line and the eight after it. Nothing is left to point at, so the
             // last line of the shortened file is expected.
             l.erase(l.begin() + static_cast<long>(i), l.begin() + static_cast<long>(i) + 9);
             return l.size();
         },
         "sign upper 7 comma-below is missing"},
    };
    const std::vector<std::string> good = read_lines(kPictures + "small.txt");
    // Stops here if the pictures could not be read, since the damage functions index into the
    // lines.
    ASSERT_FALSE(good.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines = good;
        size_t line = c.damage(lines);
        const std::string path = (dir_ / "small.txt").string();
        {
            // The inner block closes the stream, so the whole file is on disk before the generator
            // opens it.
            std::ofstream out(path);
            for (const std::string& l : lines) out << l << "\n";
        }
        // Planted so that the missing file checked below proves a removal and not merely that
        // nothing was written.
        std::ofstream(output()) << "tables of an earlier run";
        EXPECT_EQ(run(path), 1);
        EXPECT_NE(errors_.find(path + ":" + std::to_string(line) + ": "), std::string::npos)
            << errors_;
        EXPECT_NE(errors_.find(c.reason), std::string::npos) << errors_;
        EXPECT_FALSE(fs::exists(output()));
    }
}

}  // namespace
