// The saved data area, through host programs of our own that declare the
// areas, run in a temporary working folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunResult;
using testing_support::TempDir;

// These sizes must match the arrays declared in saved_areas.cpp. The tests build the file size
// from them: 25 bytes of head (a count byte and two 12-byte descriptors), then the contents, so 25
// + 37 + 100 = 162 with both areas.
constexpr size_t kSvSize = 37;
constexpr size_t kSiSize = 100;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, const std::string& bytes) {
    // The unnamed stream closes at the end of the statement, so the bytes are written out before a
    // program is started on them.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Reads a little-endian number from its highest byte down: 25 00 00 00 in hex gives 37. The cast
// keeps bytes from 0x80 up from being sign-extended into the higher bits. There is no bounds
// check, so callers assert the size of the file first.
uint32_t get32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int b = 3; b >= 0; --b) v = v << 8 | static_cast<unsigned char>(s[at + b]);
    return v;
}

void put32(std::string& s, size_t at, uint32_t v) {
    // The multiplication binds before the shift, so 0x12345678 is stored as 78 56 34 12, the order
    // get32 reads.
    for (int b = 0; b < 4; ++b) s[at + b] = static_cast<char>(v >> 8 * b);
}

uint32_t crc(const std::string& bytes) {
    return static_cast<uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// What a run of a host program saw in its areas.
struct Areas {
    // Printed before the program fills its areas, so this is what the run started with. It stays
    // empty for an area the program does not have.
    std::string sv, si;  // contents, as hex
    uint64_t sv_address = 0, si_address = 0;
};

// Each test gets its own folder, so no saved file passes from one test to another. Runs within one
// test share the folder, and so each run starts from what the one before it saved.
class SavedData : public testing::Test {
  protected:
    // The form picks the program built as saved_<form>. The arguments go into the script unquoted,
    // and the shell splits them into words. What a fill did shows only in the file or in the next
    // run's result.
    Areas run(const std::string& form, const std::string& args = "") {
        std::string program = std::string(BIN_DIR) + "/saved_" + form;
        // run_program takes no arguments: a small script passes them on.
        std::string script = dir_.file("run.sh");
        write_file(script, "#!/bin/sh\nexec " + program + " " + args + "\n");
        fs::permissions(script, fs::perms::owner_all);
        RunResult r = testing_support::run_program(script, dir_.path(), {});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        Areas a;
        std::istringstream in(r.out);
        std::string name, hex;
        size_t size;
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            uint64_t address = 0;
            // The size is read as decimal before the stream turns to hex for the address. The
            // "base" line also passes through here, but its name matches neither area and nothing
            // is kept from it.
            words >> name >> size >> std::hex >> address >> hex;
            if (name == "SVDATA") a.sv = hex, a.sv_address = address;
            if (name == "SIDATA") a.si = hex, a.si_address = address;
        }
        return a;
    }
    // A missing file reads as an empty string too; has_file tells the two apart.
    std::string file() const { return read_file(dir_.file("Terminal.sgd")); }
    bool has_file() const { return fs::exists(dir_.file("Terminal.sgd")); }

    static std::string hex_of(unsigned char byte, size_t n) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", byte);
        std::string out;
        for (size_t i = 0; i < n; ++i) out += two;
        return out;
    }

    TempDir dir_;
};

TEST_F(SavedData, FirstRunStartsFromZerosAndTheFileKeepsTheAreas) {
    // No file: the areas start zero-filled, build-time values too.
    Areas first = run("both", "fill 165 90");
    EXPECT_EQ(first.sv, hex_of(0, kSvSize));
    EXPECT_EQ(first.si, hex_of(0, kSiSize));

    std::string f = file();
    ASSERT_EQ(f.size(), 25 + kSvSize + kSiSize);
    // The fill values 165 and 90 in hex, as the first run left them in memory at its end.
    std::string sv(kSvSize, '\xA5'), si(kSiSize, '\x5A');
    EXPECT_EQ(f[0], 2);
    // The field holds 32 bits, so only the low half of a 64-bit address is compared.
    EXPECT_EQ(get32(f, 1), static_cast<uint32_t>(first.sv_address));
    EXPECT_EQ(get32(f, 5), kSvSize);
    EXPECT_EQ(get32(f, 9), crc(sv));
    EXPECT_EQ(get32(f, 13), static_cast<uint32_t>(first.si_address));
    EXPECT_EQ(get32(f, 17), kSiSize);
    EXPECT_EQ(get32(f, 21), crc(si));
    // The contents follow the descriptors in the same order and without padding: .SVDATA from 25,
    // .SIDATA from 62.
    EXPECT_EQ(f.substr(25), sv + si);

    // This run's own fill, 17 and 34, is what the fourth run would show if _SwitchOff ended the
    // third without saving.
    Areas second = run("both", "fill 17 34");
    EXPECT_EQ(second.sv, hex_of(0xA5, kSvSize));
    EXPECT_EQ(second.si, hex_of(0x5A, kSiSize));
    // Ending through _SwitchOff saves as well.
    run("both", "fill 1 2 switchoff");
    Areas fourth = run("both");
    EXPECT_EQ(fourth.sv, hex_of(1, kSvSize));
    EXPECT_EQ(fourth.si, hex_of(2, kSiSize));
    // Nothing is left beside the file.
    for (const auto& entry : fs::directory_iterator(dir_.path()))
        EXPECT_TRUE(entry.path().filename() == "Terminal.sgd" ||
                    entry.path().filename() == "run.sh")
            << entry.path();
}

TEST_F(SavedData, ADamagedFileZeroFillsBothAreas) {
    run("both", "fill 7 9");
    const std::string good = file();
    ASSERT_EQ(good.size(), 25 + kSvSize + kSiSize);
    struct Case {
        const char* name;
        std::string bytes;
        // Whether the next run should start from the file's contents or from zeros.
        bool kept;
    };
    auto changed = [&](size_t at, char to) {
        std::string s = good;
        s[at] = to;
        return s;
    };
    auto field = [&](size_t at, uint32_t v) {
        std::string s = good;
        put32(s, at, v);
        return s;
    };
    // Damage to one area must clear both. The fill left only 7s and 9s, so writing an 8 is a real
    // change in either area; 25 + 37 + 99 = 161 is the last byte of the file. The size of 36
    // leaves the file's length as it was, and 20 bytes end inside the second descriptor, which
    // spans 13 to 24.
    const Case cases[] = {
        {"unchanged", good, true},
        {"another address (ignored)", field(1, 0x12345678), true},
        {"one byte of .SVDATA", changed(25 + 3, 8), false},
        {"one byte of .SIDATA", changed(25 + kSvSize + 99, 8), false},
        {"count 3", changed(0, 3), false},
        {"a .SVDATA size of 36", field(5, kSvSize - 1), false},
        {"a .SIDATA CRC-32 off", field(21, get32(good, 21) ^ 1), false},
        {"cut in the descriptors", good.substr(0, 20), false},
        {"cut in .SIDATA", good.substr(0, good.size() - 1), false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(dir_.file("Terminal.sgd"), c.bytes);
        // Run without a fill, so the program saves its areas just as it started with them.
        Areas a = run("both");
        EXPECT_EQ(a.sv, hex_of(c.kept ? 7 : 0, kSvSize));
        EXPECT_EQ(a.si, hex_of(c.kept ? 9 : 0, kSiSize));
        // The run wrote a fresh, valid file.
        EXPECT_EQ(file().size(), good.size());
    }

    // A file written by a program with other areas does not fit.
    write_file(dir_.file("Terminal.sgd"), good);
    // The good file describes 100 bytes of .SIDATA, which this program lacks, so even its matching
    // .SVDATA part is not taken.
    Areas sv_only = run("sv_only");
    EXPECT_EQ(sv_only.sv, hex_of(0, kSvSize));
}

TEST_F(SavedData, AreasFoundWhateverTheirCaseAndOnlyThoseThatExist) {
    // Lower-case section names are found.
    run("lower", "fill 3 4");
    EXPECT_EQ(file().size(), 25 + kSvSize + kSiSize);
    Areas lower = run("lower");
    EXPECT_EQ(lower.sv, hex_of(3, kSvSize));
    EXPECT_EQ(lower.si, hex_of(4, kSiSize));

    // Only .SVDATA: still two descriptors, the second all zeros, no contents for it.
    fs::remove(dir_.file("Terminal.sgd"));
    // The second value has no area to go to but must be given: the program ignores "fill" unless
    // two values follow it.
    run("sv_only", "fill 5 0");
    std::string f = file();
    ASSERT_EQ(f.size(), 25 + kSvSize);
    EXPECT_EQ(f[0], 2);
    EXPECT_EQ(get32(f, 5), kSvSize);
    EXPECT_EQ(f.substr(13, 12), std::string(12, '\0'));
    EXPECT_EQ(f.substr(25), std::string(kSvSize, '\x05'));
    EXPECT_EQ(run("sv_only").sv, hex_of(5, kSvSize));

    // Neither area: no file is made, and one that is there is left alone.
    fs::remove(dir_.file("Terminal.sgd"));
    run("none");
    EXPECT_FALSE(has_file());
    write_file(dir_.file("Terminal.sgd"), "not ours");
    run("none");
    EXPECT_EQ(file(), "not ours");
}

TEST_F(SavedData, AFileThatCannotBeReplacedStaysAsItWas) {
    fs::create_directory(dir_.file("Terminal.sgd"));
    // The folder can be neither loaded nor replaced, yet run() still expects exit code 0: a failed
    // save does not fail the program.
    Areas a = run("both", "fill 1 1");
    EXPECT_EQ(a.sv, hex_of(0, kSvSize));
    EXPECT_TRUE(fs::is_directory(dir_.file("Terminal.sgd")));
    // The new contents were not left behind in a temporary file.
    for (const auto& entry : fs::directory_iterator(dir_.path()))
        EXPECT_TRUE(entry.path().filename() == "Terminal.sgd" ||
                    entry.path().filename() == "run.sh")
            << entry.path();
}

TEST_F(SavedData, AFileThatIsNoRegularFileIsNotRead) {
    // A named pipe nobody writes to would hold the start up for good; it is
    // neither read nor replaced, and standard error says so.
    ASSERT_EQ(mkfifo(dir_.file("Terminal.sgd").c_str(), 0600), 0);
    // Called directly because the test needs the raw output and standard error, and a limit of 10
    // seconds so that a program stuck on the pipe cannot hold up the test.
    RunResult r = testing_support::run_program(std::string(BIN_DIR) + "/saved_both", dir_.path(),
                                               {}, "", 10000, {"fill", "6", "8"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("SVDATA 37 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(hex_of(0, kSvSize)), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("Terminal.sgd cannot be read"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
    // The program has also ended by now, so this covers the save at the end as well as the read at
    // the start.
    EXPECT_TRUE(fs::is_fifo(dir_.file("Terminal.sgd")));
}

TEST_F(SavedData, KorvantWritesNoFile) {
    RunResult r =
        testing_support::run_program(testing_support::korvant_path(), dir_.path(),
                                     {"MIRTEL_FRONTEND=headless", "MIRTEL_SCRIPT=-"}, "close\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The folder was new, so a file here could only come from this run.
    EXPECT_FALSE(has_file());
}

}  // namespace
