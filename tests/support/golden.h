// Golden screens: what the display shows, as text (the picture in half-block
// characters in a frame, then the text read off it, the form the `screen`
// word of a key script prints), compared with a committed file.
//
//   EXPECT_GOLDEN_SCREEN("menu_first_rows");        the painted screen now
//   EXPECT_GOLDEN_TEXT("main_menu", run.out);       any text, a script's output
//
// The file is golden/NAME.txt in the test's own folder. On a mismatch the test
// fails with the lines that differ and writes golden/NAME.txt.actual beside
// it; a reviewer compares the two, and a deliberate change is taken over by
// running the test with MIRTEL_UPDATE_GOLDEN=1, which writes the golden files
// instead of comparing.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mirtel.h"
#include "recognise.h"

namespace testing_support {

// The painted screen (read under the display lock) as picture dots and in
// display-memory layout.
struct PaintedScreen {
    std::array<uint8_t, 128 * 64> dots{};
    std::array<uint8_t, 1024> display{};
};

inline PaintedScreen painted_screen() {
    std::array<uint8_t, 1024> bitmap{};
    MirtelReadScreen(bitmap.data());
    PaintedScreen s;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x)
            if (!((bitmap[y * 16 + x / 8] >> (7 - x % 8)) & 1)) {
                s.dots[y * 128 + x] = 1;
                s.display[(y / 8) * 128 + x] |= static_cast<uint8_t>(1 << (y % 8));
            }
    return s;
}

inline std::string screen_as_text(const PaintedScreen& s) {
    return mirtel::format_screen(s.dots.data(), s.display.data());
}

// The painted screen as text.
inline std::string screen_as_text() {
    return screen_as_text(painted_screen());
}

namespace golden_detail {

inline std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The lines that differ, numbered, golden first; at most 12 of them.
inline std::string line_diff(const std::string& golden, const std::string& actual) {
    const std::vector<std::string> a = split_lines(golden), b = split_lines(actual);
    std::string out;
    int shown = 0;
    for (size_t i = 0; i < a.size() || i < b.size(); ++i) {
        const std::string* x = i < a.size() ? &a[i] : nullptr;
        const std::string* y = i < b.size() ? &b[i] : nullptr;
        if (x && y && *x == *y) continue;
        if (++shown > 12) {
            out += "...\n";
            break;
        }
        out += "line " + std::to_string(i + 1) + ":\n";
        out += "  golden: " + (x ? *x : std::string("(none)")) + "\n";
        out += "  actual: " + (y ? *y : std::string("(none)")) + "\n";
    }
    return out;
}

}  // namespace golden_detail

// Compares text with the golden file at path; see the top of this file.
inline ::testing::AssertionResult golden_matches(const std::string& path,
                                                 const std::string& text) {
    namespace fs = std::filesystem;
    const std::string actual_path = path + ".actual";
    const char* update = std::getenv("MIRTEL_UPDATE_GOLDEN");
    if (update && *update && std::string(update) != "0") {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
        fs::remove(actual_path);
        return ::testing::AssertionSuccess() << "written " << path;
    }
    std::ifstream in(path, std::ios::binary);
    std::string golden;
    if (in) golden.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in && golden == text) {
        fs::remove(actual_path);
        return ::testing::AssertionSuccess();
    }
    std::ofstream(actual_path, std::ios::binary) << text;
    if (!in)
        return ::testing::AssertionFailure()
               << "no golden file " << path << "; the screen is in " << actual_path
               << " (run with MIRTEL_UPDATE_GOLDEN=1 to take it)";
    return ::testing::AssertionFailure()
           << "the screen differs from " << path << " (actual in " << actual_path << ")\n"
           << golden_detail::line_diff(golden, text);
}

inline std::string golden_path(const std::string& folder, const std::string& name) {
    return folder + "/golden/" + name + ".txt";
}

}  // namespace testing_support

// FIXTURE_DIR is the test's own folder (set by the build).
#define EXPECT_GOLDEN_TEXT(name, text) \
    EXPECT_TRUE(::testing_support::golden_matches(::testing_support::golden_path(FIXTURE_DIR, name), text))
#define EXPECT_GOLDEN_SCREEN(name) EXPECT_GOLDEN_TEXT(name, ::testing_support::screen_as_text())
