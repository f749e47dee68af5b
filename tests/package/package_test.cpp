// The Debian package as an operator gets it: built with CPack from the build
// tree, installed with apt-get (which resolves the dependencies it names),
// used through the installed programs, then purged with nothing of it left.
// It changes the machine's /usr, so it runs only as root, one at a time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using testing_support::run_program;
using testing_support::RunResult;
using testing_support::TempDir;

RunResult shell(const std::string& command, int timeout_ms = 600000) {
    return run_program("/bin/sh", "", {}, "", timeout_ms, {"-c", command});
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

// Held for the test's life: two builds on one machine never install and
// remove the package under each other.
class MachineLock {
  public:
    MachineLock() : fd_(open("/run/lock/korvant-package-test.lock", O_RDWR | O_CREAT, 0600)) {
        if (fd_ >= 0) flock(fd_, LOCK_EX);
    }
    ~MachineLock() {
        if (fd_ >= 0) close(fd_);
    }

  private:
    int fd_;
};

TEST(Package, InstallsRunsAndPurgesWithoutLeftovers) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the package is made from the plain build";
#endif
    if (geteuid() != 0) GTEST_SKIP() << "installing a package needs root";
    MachineLock lock;
    if (shell("dpkg-query -W -f='${Status}' korvant 2>/dev/null | grep -q installed").exit_code ==
        0)
        GTEST_SKIP() << "a korvant package is installed on this machine: left alone";

    TempDir dir;
    const std::string build = fs::path(BIN_DIR).parent_path().string();
    RunResult made =
        shell("cpack -G DEB --config " + build + "/CPackConfig.cmake -B " + dir.file("package"));
    ASSERT_EQ(made.exit_code, 0) << made.out << made.err;
    std::string deb;
    for (const auto& e : fs::directory_iterator(dir.file("package")))
        if (e.path().extension() == ".deb") deb = e.path().string();
    ASSERT_FALSE(deb.empty()) << made.out;

    // Its dependencies are named: the C++ runtime, SDL, zlib.
    RunResult depends = shell("dpkg-deb -f " + deb + " Depends");
    for (const char* p : {"libc6", "libstdc++6", "libsdl2", "zlib1g"})
        EXPECT_NE(depends.out.find(p), std::string::npos) << p << ": " << depends.out;

    RunResult installed = shell(
        "DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y " + deb);
    ASSERT_EQ(installed.exit_code, 0) << installed.out << installed.err;
    const std::vector<std::string> files = lines(shell("dpkg -L korvant").out);

    // The installed programs, found through PATH, from a folder of their own.
    RunResult version = run_program("/usr/bin/korvant", dir.path(), {}, "", 30000, {"--version"});
    EXPECT_EQ(version.exit_code, 0) << version.err;
    EXPECT_EQ(version.out.rfind("korvant ", 0), 0u) << version.out;
    fs::create_directories(dir.file("run"));
    RunResult played = run_program("/usr/bin/korvant", dir.file("run"),
                                   {"MIRTEL_FRONTEND=headless", "MIRTEL_SCRIPT=-"},
                                   "expect Подключения\nEsc\nexpect Завершить\nEnter\n");
    EXPECT_EQ(played.exit_code, 0) << played.out << played.err;
    RunResult dumped =
        run_program("/usr/bin/korvant-settings", dir.file("run"), {}, "", 30000, {"dump", "CSET"});
    EXPECT_EQ(dumped.exit_code, 0) << dumped.err;
    EXPECT_NE(dumped.out.find("\"version\": 7"), std::string::npos) << dumped.out;
    for (const char* page : {"korvant.1", "korvant-settings.1", "port-emulator.1"})
        EXPECT_TRUE(fs::exists(std::string("/usr/share/man/man1/") + page)) << page;
    EXPECT_TRUE(fs::exists("/usr/share/doc/korvant/operator-guide.md"));

    RunResult purged =
        shell("DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 purge -y korvant");
    ASSERT_EQ(purged.exit_code, 0) << purged.out << purged.err;
    EXPECT_NE(
        shell("dpkg-query -W -f='${Status}' korvant 2>/dev/null | grep -q installed").exit_code, 0);
    // What stays is a folder another package owns (/usr/bin, say).
    ASSERT_GT(files.size(), 10u);
    for (const std::string& f : files) {
        if (!fs::exists(fs::symlink_status(f))) continue;
        EXPECT_TRUE(fs::is_directory(f)) << f << " left behind";
        EXPECT_EQ(shell("dpkg -S '" + f + "' >/dev/null 2>&1").exit_code, 0)
            << f << " left behind, owned by no package";
    }
}

}  // namespace
