// Where the built programs and libraries look for the libraries they load:
// "$ORIGIN" and paths from it (or absolute ones) alone, never an empty entry
// or a relative path, which would search the folder a program is started in.
// Read off every ELF file of the build, and tried for real: korvant started in
// a folder holding a planted library under the name of each library it loads.
#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "support/process.h"

namespace {

namespace fs = std::filesystem;

std::string output_of(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
    return out;
}

bool is_elf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    char magic[4] = {};
    in.read(magic, 4);
    return in && std::string(magic, 4) ==
                     "\x7f"
                     "ELF";
}

// The RUNPATH and RPATH entries of an ELF file, each as written.
std::vector<std::string> search_paths(const fs::path& path) {
    std::vector<std::string> entries;
    std::istringstream lines(output_of("readelf -d '" + path.string() + "' 2>/dev/null"));
    for (std::string line; std::getline(lines, line);) {
        if (line.find("(RUNPATH)") == std::string::npos &&
            line.find("(RPATH)") == std::string::npos)
            continue;
        size_t open = line.find('['), close = line.rfind(']');
        std::string list = line.substr(open + 1, close - open - 1) + ":";
        for (size_t at = 0, next; (next = list.find(':', at)) != std::string::npos; at = next + 1)
            entries.push_back(list.substr(at, next - at));
    }
    return entries;
}

TEST(RunPath, EveryBuiltFileSearchesItsOwnFolderAlone) {
    int files = 0;
    for (auto& e : fs::directory_iterator(BIN_DIR)) {
        if (!e.is_regular_file() || !is_elf(e.path())) continue;
        ++files;
        for (const std::string& entry : search_paths(e.path())) {
            SCOPED_TRACE(e.path().filename().string() + ": \"" + entry + "\"");
            EXPECT_FALSE(entry.empty()) << "an empty entry searches the current folder";
            EXPECT_TRUE(entry.rfind("$ORIGIN", 0) == 0 || entry.rfind("/", 0) == 0);
            EXPECT_EQ(entry.find("/./"), std::string::npos);
        }
    }
    EXPECT_GT(files, 5);
}

const char kKeys[] = "wait\nEsc\nEnter\n";

TEST(RunPath, PlantedLibrariesInTheStartFolderAreNeverLoaded) {
    // Every library a run loads, by name, as the dynamic loader reports them.
    testing_support::TempDir probe;
    auto seen = testing_support::run_program(
        testing_support::korvant_path(), probe.path(),
        {"MIRTEL_FRONTEND=headless", "MIRTEL_SCRIPT=-", "LD_DEBUG=files"}, kKeys);
    ASSERT_EQ(seen.exit_code, 0) << seen.err;
    std::set<std::string> names;
    std::istringstream lines(seen.err);
    for (std::string line; std::getline(lines, line);) {
        size_t at = line.find("file=");
        if (at == std::string::npos) continue;
        std::string name = line.substr(at + 5, line.find(' ', at) - at - 5);
        names.insert(fs::path(name).filename().string());
    }
    for (const char* expected : {"libmirtel.so.1", "libranvik.so", "libpellisto.so", "libc.so.6"})
        EXPECT_TRUE(names.count(expected)) << expected << " not among the libraries loaded";

    testing_support::TempDir dir;
    const fs::path planted = fs::path(BIN_DIR) / "librunpath_planted.so";
    for (const std::string& name : names) fs::copy_file(planted, dir.file(name));
    auto run = testing_support::run_program(testing_support::korvant_path(), dir.path(),
                                            {"MIRTEL_FRONTEND=headless", "MIRTEL_SCRIPT=-"}, kKeys);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err.find("PLANTED"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir.file("planted-library-ran")));
    EXPECT_TRUE(fs::exists(dir.file("CSET")));  // the run did its work
}

}  // namespace
