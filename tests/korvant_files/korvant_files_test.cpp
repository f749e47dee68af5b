// The program's own files at start and at its first save, run for real: the
// real korvant driven by a key script in a folder made for each row, as root
// and as an unprivileged user (uid 65534, through setpriv). A file that is
// there but cannot be read ends the start without writing anything; a
// settings file that cannot be written is the fatal error with its own exit
// code; a second korvant in a folder in use ends at once, touching nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "support/child_process.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using testing_support::file_bytes;
using testing_support::RunResult;
using testing_support::TempDir;

constexpr uid_t kUser = 65534;
constexpr uid_t kOther = 65533;
constexpr int kFatal = 5, kUnreadable = 6, kInUse = 7;
// Leave the main menu and confirm the end: the settings are saved.
const char kLeave[] = "wait\nEsc\nEnter\n";

void put(const std::string& path, const std::string& bytes, mode_t mode, uid_t owner) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    ASSERT_EQ(chown(path.c_str(), owner, owner), 0);
}

RunResult run_korvant(uid_t uid, const std::string& dir, const std::string& keys) {
    const std::vector<std::string> env = {"MIRTEL_FRONTEND=headless", "MIRTEL_SCRIPT=-"};
    if (uid == geteuid())
        return testing_support::run_program(testing_support::korvant_path(), dir, env, keys);
    return testing_support::run_program(
        "/usr/bin/setpriv", dir, env, keys, 30000,
        {"--reuid=" + std::to_string(uid), "--regid=" + std::to_string(uid), "--clear-groups",
         testing_support::korvant_path()});
}

// Everything in a folder: names, kinds, modes, owners, inodes, bytes.
std::map<std::string, std::string> snapshot(const std::string& dir) {
    std::map<std::string, std::string> seen;
    for (auto& e : fs::directory_iterator(dir)) {
        struct stat st {};
        lstat(e.path().c_str(), &st);
        std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + " " +
                           std::to_string(st.st_ino) + " " + std::to_string(st.st_mtim.tv_nsec);
        if (S_ISREG(st.st_mode)) what += " " + file_bytes(e.path());
        seen[e.path().filename().string()] = what;
    }
    return seen;
}

// A version-7 settings file of the defaults, as the program saves it.
std::string default_settings() {
    TempDir scratch;
    RunResult r = run_korvant(geteuid(), scratch.path(), kLeave);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return file_bytes(scratch.file("CSET"));
}

struct Row {
    const char* state;
    std::function<void(const std::string& dir, uid_t actor, const std::string& settings)> make;
    int code_as_root, code_as_user;
    const char* said_as_user;  // on standard error ("" for nothing in particular)
    bool needs_root = false;   // makes another user's file
};

std::vector<Row> rows() {
    auto cset = [](const std::string& d) { return d + "/CSET"; };
    auto cstm = [](const std::string& d) { return d + "/CSTM"; };
    return {
        {"CSET a named pipe",
         [=](const std::string& d, uid_t, const std::string&) {
             ASSERT_EQ(mkfifo(cset(d).c_str(), 0666), 0);
         },
         kUnreadable, kUnreadable, "CSET is there but cannot be read (not a regular file)"},
        {"CSET a link to a device",
         [=](const std::string& d, uid_t, const std::string&) {
             ASSERT_EQ(symlink("/dev/null", cset(d).c_str()), 0);
         },
         kUnreadable, kUnreadable, "CSET is there but cannot be read (not a regular file)"},
        {"CSET of mode 0000",
         [=](const std::string& d, uid_t a, const std::string& s) { put(cset(d), s, 0, a); }, 0,
         kUnreadable, "CSET is there but cannot be read (Permission denied)"},
        {"CSET another user's, 0600",
         [=](const std::string& d, uid_t, const std::string& s) { put(cset(d), s, 0600, kOther); },
         0, kUnreadable, "CSET is there but cannot be read (Permission denied)", true},
        {"no CSET, CSTM a named pipe",
         [=](const std::string& d, uid_t, const std::string&) {
             ASSERT_EQ(mkfifo(cstm(d).c_str(), 0666), 0);
         },
         kUnreadable, kUnreadable, "CSTM is there but cannot be read (not a regular file)"},
        {"no CSET, CSTM of mode 0000",
         [=](const std::string& d, uid_t a, const std::string& s) { put(cstm(d), s, 0, a); }, 0,
         kUnreadable, "CSTM is there but cannot be read (Permission denied)"},
        {"CSET read-only (0400)",
         [=](const std::string& d, uid_t a, const std::string& s) { put(cset(d), s, 0400, a); }, 0,
         kFatal, "fatal error 00000001/FFFFFFFF: CSET cannot be written (Permission denied)"},
        {"CSET a folder",
         [=](const std::string& d, uid_t a, const std::string&) {
             ASSERT_EQ(mkdir(cset(d).c_str(), 0755), 0);
             ASSERT_EQ(chown(cset(d).c_str(), a, a), 0);
         },
         kFatal, kFatal, "CSET cannot be written (Is a directory)"},
        {"CSET damaged but readable",
         [=](const std::string& d, uid_t a, const std::string&) {
             put(cset(d), std::string("\x08\x00", 2), 0600, a);
         },
         0, 0, ""},
        {"CSET a link to a damaged file, CSTM readable",
         [=](const std::string& d, uid_t a, const std::string& s) {
             ASSERT_EQ(mkdir((d + "/sub").c_str(), 0755), 0);
             ASSERT_EQ(chown((d + "/sub").c_str(), a, a), 0);
             put(d + "/sub/real", std::string("\x08\x00", 2), 0640, a);
             ASSERT_EQ(symlink("sub/real", cset(d).c_str()), 0);
             put(cstm(d), s, 0644, a);
         },
         0, 0, ""},
        {"no CSET, CSTM readable",
         [=](const std::string& d, uid_t a, const std::string& s) { put(cstm(d), s, 0644, a); }, 0,
         0, ""},
    };
}

void run_table(const char* role, uid_t uid) {
    std::string settings = default_settings();
    ASSERT_GT(settings.size(), 4u);
    settings[2] = 9;  // a delay of 9 s tells these settings from the defaults
    TempDir top;
    ASSERT_EQ(chmod(top.path().c_str(), 0755), 0);
    int n = 0;
    for (const Row& row : rows()) {
        SCOPED_TRACE(std::string(role) + ", " + row.state);
        if (row.needs_root && geteuid() != 0) continue;
        const std::string dir = top.file("case-" + std::to_string(n++));
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        ASSERT_EQ(chown(dir.c_str(), uid, uid), 0);
        row.make(dir, uid, settings);
        const auto before = snapshot(dir);
        const bool as_root = uid == 0;
        const int code = as_root ? row.code_as_root : row.code_as_user;
        const std::string said = as_root && code == 0 ? "" : row.said_as_user;

        RunResult r = run_korvant(uid, dir, kLeave);

        EXPECT_EQ(r.exit_code, code) << r.err;
        EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
        const auto after = snapshot(dir);
        if (code == kUnreadable) {
            EXPECT_EQ(after, before) << "something was written";
        } else if (code == kFatal) {
            // The printer has the fatal error; the settings are as they were.
            EXPECT_EQ(file_bytes(dir + "/Check.txt"), "FATAL\r\nERROR:00000001/FFFFFFFF\r\n");
            EXPECT_EQ(after.at("CSET"), before.at("CSET"));
        } else {
            // Saved: the settings of the file read (or the defaults for a
            // damaged one), and no CSTM any more.
            const std::string saved = file_bytes(dir + "/CSET");
            ASSERT_GT(saved.size(), 4u);
            EXPECT_EQ(saved[0], 7);
            EXPECT_EQ(
                saved[2],
                std::string(row.state).find("damaged but readable") != std::string::npos ? 3 : 9);
            EXPECT_FALSE(fs::exists(dir + "/CSTM"));
            // CSTM took the place of the link's target; the link and the
            // target's mode stay.
            if (std::string(row.state).find("link to a damaged") != std::string::npos) {
                EXPECT_TRUE(fs::is_symlink(dir + "/CSET"));
                EXPECT_EQ(fs::status(dir + "/sub/real").permissions() & fs::perms::all,
                          fs::perms(0640));
            }
        }
    }
}

TEST(KorvantFiles, StartAndFirstSaveInEveryFolderState) {
    run_table(geteuid() == 0 ? "root" : "this user", geteuid());
}

TEST(KorvantFiles, StartAndFirstSaveInEveryFolderStateAsAnUnprivilegedUser) {
    if (geteuid() != 0) GTEST_SKIP() << "dropping to another user needs root";
    run_table("user 65534", kUser);
}

bool folder_locked(const std::string& dir) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0;
    close(fd);
    return locked;
}

TEST(KorvantFiles, ASecondKorvantInTheSameFolderEndsTouchingNothing) {
    TempDir dir;
    std::ofstream(dir.file("first.keys")) << "wait\nsleep 600000\n";
    testing_support::ChildProcess first({testing_support::korvant_path()},
                                        {"MIRTEL_FRONTEND=headless", "MIRTEL_SCRIPT=first.keys"},
                                        dir.path(), -1, true);
    ASSERT_TRUE(testing_support::eventually([&] { return folder_locked(dir.path()); }));
    const auto before = snapshot(dir.path());
    RunResult second = run_korvant(geteuid(), dir.path(), kLeave);
    EXPECT_EQ(second.exit_code, kInUse);
    EXPECT_NE(second.err.find("another korvant is running in this folder"), std::string::npos)
        << second.err;
    EXPECT_EQ(snapshot(dir.path()), before);
    // The first one goes on, until it is ended (its script's words left
    // unplayed), and lets the folder go.
    EXPECT_FALSE(first.wait_for(std::chrono::milliseconds(200)).has_value());
    kill(first.pid(), SIGTERM);
    auto status = first.wait_for();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_FALSE(folder_locked(dir.path()));
    // Another folder is another terminal.
    TempDir other;
    EXPECT_EQ(run_korvant(geteuid(), other.path(), kLeave).exit_code, 0);
}

}  // namespace
