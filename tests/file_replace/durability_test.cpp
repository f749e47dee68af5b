// A save whose flush or close fails keeps the previous file: the fault shim
// (libsoak_faults.so, preloaded) makes the real call fail inside the real
// program, for every writer: the settings file through the file API
// (korvant), the saved data area (a host program), the settings tool's
// output, and the RAM image (this test program run again as the child).
// Without the fault the same run replaces the file (a new inode), so each
// row shows that the fault, not the setup, kept it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "Common/SvRAM.h"
#include "app/os.h"
#include "support/process.h"
#include "support/terminal.h"

namespace {

namespace fs = std::filesystem;
using testing_support::file_bytes;
using testing_support::RunResult;
using testing_support::TempDir;

const std::string kBin = BIN_DIR;
const std::string kShim = kBin + "/libsoak_faults.so";

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;  // the shim is not preloaded into instrumented programs
#else
constexpr bool kSanitized = false;
#endif

ino_t inode_of(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The RAM image saved by this program itself, when run again as the child
// (disabled: the durability table runs it, by name).
constexpr char kRamChild[] = "FILES_TEST_RAM_CHILD";

TEST(Durability, DISABLED_RamImageChild) {
    if (!std::getenv(kRamChild)) GTEST_SKIP() << "run by the durability table";
    if (!os::bind()) _exit(9);
    new testing_support::Terminal;
    _exit(app::ram_image_save() == 0 ? 0 : 1);
}

struct Row {
    const char* writer;
    const char* file;
    std::function<void(const TempDir&)> make;  // the file before
    std::function<RunResult(const TempDir&, const std::vector<std::string>& env)> save;
    const char* fault;  // SOAK_FAIL
    int code_without, code_with;
    const char* said;  // on standard error with the fault
};

RunResult korvant_leaves(const TempDir& dir, std::vector<std::string> env) {
    env.insert(env.end(), {"MIRTEL_FRONTEND=headless", "MIRTEL_SCRIPT=-"});
    return testing_support::run_program(testing_support::korvant_path(), dir.path(), env,
                                        "wait\nEsc\nEnter\n");
}

RunResult saved_area_program(const TempDir& dir, const std::vector<std::string>& env,
                             const char* fill) {
    return testing_support::run_program(kBin + "/saved_both", dir.path(), env, "", 30000,
                                        {"fill", fill, fill});
}

std::vector<Row> rows() {
    return {
        {"settings file, through the file API", "CSET",
         [](const TempDir& d) { ASSERT_EQ(korvant_leaves(d, {}).exit_code, 0); }, korvant_leaves,
         "fsync:EIO:.CSET.*.tmp", 0, 0, ""},
        {"saved data area", "Terminal.sgd",
         [](const TempDir& d) { ASSERT_EQ(saved_area_program(d, {}, "1").exit_code, 0); },
         [](const TempDir& d, const std::vector<std::string>& env) {
             return saved_area_program(d, env, "9");
         },
         "fsync:EIO:.Terminal.sgd.*.tmp", 0, 0,
         "Terminal.sgd not saved: the previous file stays (Input/output error)"},
        {"settings tool output", "CSET",
         [](const TempDir& d) {
             std::ofstream(d.file("CSET"), std::ios::binary) << "the previous settings";
             std::ofstream(d.file("s.json")) << "{}";
         },
         [](const TempDir& d, const std::vector<std::string>& env) {
             return testing_support::run_program(kBin + "/korvant-settings", d.path(), env, "",
                                                 30000, {"build", "s.json", "CSET"});
         },
         "fsync:EIO:.CSET.*.tmp", 0, 2, "Input/output error"},
        {"RAM image", "RAM",
         [](const TempDir& d) {
             std::ofstream(d.file("RAM"), std::ios::binary) << "the previous image";
         },
         [](const TempDir& d, std::vector<std::string> env) {
             env.insert(env.end(), {std::string(kRamChild) + "=1", "MIRTEL_FRONTEND=headless"});
             return testing_support::run_program(
                 "/proc/self/exe", d.path(), env, "", 30000,
                 {"--gtest_also_run_disabled_tests",
                  "--gtest_filter=Durability.DISABLED_RamImageChild"});
         },
         "close:EIO:.RAM.*.tmp", 0, 1, ""},
    };
}

TEST(Durability, AFailedFlushOrCloseKeepsThePreviousFile) {
    if (kSanitized) GTEST_SKIP() << "the fault shim is preloaded into plain builds only";
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.writer);
        for (bool fault : {false, true}) {
            SCOPED_TRACE(fault ? "with the fault" : "without the fault");
            TempDir dir;
            row.make(dir);
            const std::string before = file_bytes(dir.file(row.file));
            const ino_t inode = inode_of(dir.file(row.file));
            ASSERT_FALSE(before.empty());
            std::vector<std::string> env;
            if (fault) env = {"LD_PRELOAD=" + kShim, std::string("SOAK_FAIL=") + row.fault};
            RunResult r = row.save(dir, env);
            EXPECT_EQ(r.exit_code, fault ? row.code_with : row.code_without) << r.err;
            if (fault) {
                EXPECT_EQ(file_bytes(dir.file(row.file)), before);
                EXPECT_EQ(inode_of(dir.file(row.file)), inode);
                EXPECT_NE(r.err.find(row.said), std::string::npos) << r.err;
            } else {
                EXPECT_NE(inode_of(dir.file(row.file)), inode);  // replaced
            }
            // No temporary file is left either way.
            for (auto& e : fs::directory_iterator(dir.path()))
                EXPECT_NE(e.path().extension(), ".tmp") << e.path();
        }
    }
}

}  // namespace
