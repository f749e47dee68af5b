// The script word `type`: characters typed into the entry on the screen, as
// the PC keyboard types them.
#include <gtest/gtest.h>

#include <fstream>

#include "support/process.h"

using testing_support::RunResult;
using testing_support::TempDir;

namespace {

RunResult run_typing(const TempDir& dir, const std::string& script) {
    std::ofstream(dir.file("script.txt")) << script;
    return testing_support::run_program(
        testing_support::korvant_path(), dir.path(),
        {"MIRTEL_FRONTEND=headless", "MIRTEL_SCRIPT=" + dir.file("script.txt")});
}

// To the name entry of a new Ethernet connection, its offered name taken off.
const std::string kToTheName =
    "Enter Enter 7 Enter\nexpect >Ethernet\n"
    "Backspace Backspace Backspace Backspace Backspace Backspace Backspace Backspace\n";

TEST(ScriptType, TypesTheRestOfTheLine) {
    TempDir dir;
    // '#' and blanks are text here; the digits and '.' go by their keys.
    RunResult r = run_typing(dir, kToTheName +
                                      "type Юг #2 fz.q\n"
                                      "screen\n"
                                      "Enter\nexpect Размер пакета\nEsc\nwait\nscreen\n");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\n>Юг #2 fz.q\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n▶ 2.Юг #2 fz.q\n"), std::string::npos) << r.out;
}

TEST(ScriptType, FailsNamingTheCharacterTheEntryCannotTake) {
    struct Case {
        std::string script;
        const char* message;
    };
    const Case cases[] = {
        {kToTheName + "type ab€c\n", "script line 4: the entry on the screen cannot take \"€\""},
        // The packet size is a digit entry.
        {"Enter Enter 7 Enter Enter\nexpect Размер пакета\nEnter\ntype 12x\n",
         "script line 4: the entry on the screen cannot take \"x\""},
        {"wait\ntype\n", "script line 2: type needs a text"},
        {"wait\ntype a\tb\n", "script line 2: type: the text is not UTF-8"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        RunResult r = run_typing(dir, c.script);
        EXPECT_EQ(r.exit_code, 1) << c.script;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.script << r.err;
    }
}

}  // namespace

namespace {

// The png word writes the picture at MIRTEL_SCALE, as the SDL window shows
// it; a scale outside 1 ... 8 fails the run before any word.
TEST(ScriptPng, AtTheScaleAsked) {
    TempDir dir;
    std::ofstream(dir.file("script.txt")) << "wait\npng shot.png\n";
    RunResult r = testing_support::run_program(
        testing_support::korvant_path(), dir.path(),
        {"MIRTEL_FRONTEND=headless", "MIRTEL_SCALE=3", "MIRTEL_SCRIPT=" + dir.file("script.txt")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::ifstream png(dir.file("shot.png"), std::ios::binary);
    unsigned char header[24] = {};
    png.read(reinterpret_cast<char*>(header), sizeof header);
    EXPECT_EQ(header[18] << 8 | header[19], 384);
    EXPECT_EQ(header[22] << 8 | header[23], 192);
    RunResult bad = testing_support::run_program(
        testing_support::korvant_path(), dir.path(),
        {"MIRTEL_FRONTEND=headless", "MIRTEL_SCALE=0", "MIRTEL_SCRIPT=" + dir.file("script.txt")});
    EXPECT_EQ(bad.exit_code, 1);
    EXPECT_NE(bad.err.find("MIRTEL_SCALE"), std::string::npos) << bad.err;
}

}  // namespace
