// The operator's guide: its key scripts still run to their end against the
// real program, and they make exactly the pictures the guide shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "support/process.h"

namespace {

namespace fs = std::filesystem;

std::set<std::string> pictures_named_in_guide() {
    std::ifstream in(std::string(SOURCE_DIR) + "/docs/operator-guide.md");
    std::stringstream text;
    text << in.rdbuf();
    const std::string guide = text.str();
    std::set<std::string> names;
    const std::string mark = "](pictures/";
    // Each picture link yields the text between the mark and the next closing bracket, so
    // "](pictures/menu.png)" gives "menu.png". The set counts a picture shown twice once, and a
    // link that is never closed is skipped.
    for (size_t at = guide.find(mark); at != std::string::npos; at = guide.find(mark, at + 1)) {
        size_t begin = at + mark.size();
        size_t end = guide.find(')', begin);
        if (end != std::string::npos) names.insert(guide.substr(begin, end - begin));
    }
    return names;
}

std::string bytes_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Width and height from a PNG's header; 0 x 0 when it is not one.
std::pair<uint32_t, uint32_t> png_size(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char header[24] = {};
    // A file shorter than 24 bytes makes the read fail, which the next line turns into 0 x 0.
    in.read(reinterpret_cast<char*>(header), sizeof header);
    if (!in || header[1] != 'P' || header[2] != 'N' || header[3] != 'G') return {0, 0};
    auto be = [&](int at) {
        return uint32_t(header[at]) << 24 | uint32_t(header[at + 1]) << 16 |
               uint32_t(header[at + 2]) << 8 | header[at + 3];
    };
    // The size follows the 8-byte signature and the length and type of the first chunk: width at
    // 16, height at 20, high byte first. Bytes 0, 0, 1, 0 give 256.
    return {be(16), be(20)};
}

TEST(OperatorGuide, ScriptsMakeEveryPictureTheGuideShows) {
    testing_support::TempDir out;
    const std::string command = std::string(SOURCE_DIR) + "/docs/make-pictures '" + BIN_DIR +
                                "/korvant' '" + out.path() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::set<std::string> made;
    for (const auto& entry : fs::directory_iterator(out.path())) {
        made.insert(entry.path().filename().string());
        // Every dot a 3 x 3 square.
        EXPECT_EQ(png_size(entry.path()), (std::pair<uint32_t, uint32_t>{384, 192}))
            << entry.path();
    }
    const std::set<std::string> named = pictures_named_in_guide();
    EXPECT_FALSE(named.empty());
    EXPECT_EQ(made, named);
    // The committed pictures are the ones the program makes today: a change of
    // what a screen shows is taken over with ./dev docs.
    for (const std::string& name : made)
        EXPECT_EQ(bytes_of(fs::path(out.path()) / name),
                  bytes_of(fs::path(SOURCE_DIR) / "docs" / "pictures" / name))
            << name << " differs from the program's screen: run ./dev docs";
}

}  // namespace
