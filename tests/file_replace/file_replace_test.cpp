// Every file the system rewrites whole, in every state a user's folder can be
// in: a table of folder states, each made for real on the disk and saved by
// the real writer (the file replacement itself, the file API's rewrite of
// "CSET", the RAM image, the settings tool's output, a host program's saved
// data area), as root and as an unprivileged user (uid 65534, with 65533 as
// the other user of a shared folder). Each row says what must be on the disk
// afterwards: the bytes, the mode, the owner, the link, and whether the file
// was renamed over, rewritten in place or refused.
#include "file_replace.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Common/SvRAM.h"
#include "app/os.h"
#include "ranvik.h"
#include "support/process.h"
#include "support/terminal.h"

namespace {

namespace fs = std::filesystem;
using testing_support::file_bytes;

constexpr uid_t kUser = 65534;
constexpr uid_t kOther = 65533;

void put(const std::string& path, const std::string& bytes, mode_t mode, uid_t owner) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    ASSERT_EQ(chown(path.c_str(), owner, owner), 0);
}

void link_as(const std::string& target, const std::string& path, uid_t owner) {
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    ASSERT_EQ(lchown(path.c_str(), owner, owner), 0);
}

// Runs fn in a child process as uid (and the group of the same number, no
// others) in dir; its exit code, or -1 when it had not ended after 20 s.
int as_user(uid_t uid, const std::string& dir, const std::function<int()>& fn) {
    pid_t pid = fork();
    if (pid == 0) {
        if (uid != geteuid() && (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 ||
                                 setresuid(uid, uid, uid) != 0))
            _exit(120);
        if (chdir(dir.c_str()) != 0) _exit(121);
        _exit(fn());
    }
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

[[noreturn]] void exec(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execv(argv[0], argv.data());
    _exit(127);
}

// ---- The writers -----------------------------------------------------------

struct Writer {
    const char* name;
    std::string file;           // the name it rewrites
    std::function<int()> save;  // in the child, in the folder: 0 saved, else refused
    std::string fresh;          // what the file holds after a save
    size_t compare_from = 0;    // bytes before this may differ between runs
    bool reports = true;        // its result says whether it saved
};

const std::string kFresh = "new settings, twelve connections' worth\n";

Writer module_writer() {
    return {"file replacement", "CSET",
            [] {
                file_replace::Replacement r;
                bool ok = file_replace::begin(r, "CSET") &&
                          file_replace::write(r, kFresh.data(), kFresh.size()) &&
                          file_replace::commit(r);
                if (!ok) file_replace::abandon(r);
                return ok ? 0 : 1;
            },
            kFresh};
}

Writer ranvik_writer() {
    return {"file API mode 18", "CSET",
            [] {
                int h = QLV_Open("CSET", QLV_MODE_REWRITE);
                if (h < 0) return 1;
                QLV_Write(h, kFresh.data(), static_cast<int>(kFresh.size()));
                return QLV_Close(h) == 0 ? 0 : 1;
            },
            kFresh};
}

Writer ram_writer() {
    std::string image(app::kRamImageSize, '\0');
    image.replace(6297, 4, "\xBD\x4A\x21\x70");
    return {"RAM image", "RAM",
            [] {
                if (!os::bind()) return 9;
                // The window stays for the rest of the child's short life; a
                // key now and then cuts the reports' three-second wait short.
                new testing_support::Terminal;
                std::thread([] {
                    for (;;) {
                        MirtelPostKey(0x0D, 0);
                        std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    }
                }).detach();
                return app::ram_image_save() == 0 ? 0 : 1;
            },
            image};
}

Writer tool_writer(const std::string& json, const std::string& fresh) {
    return {"settings tool build", "CSET",
            [json]() -> int {
                exec({std::string(BIN_DIR) + "/korvant-settings", "build", json, "CSET"});
            },
            fresh};
}

std::string saved_area_file() {
    auto put32 = [](std::string& s, size_t at, uint32_t v) {
        for (int b = 0; b < 4; ++b) s[at + b] = static_cast<char>(v >> 8 * b);
    };
    std::string sv(37, '\x09'), si(100, '\x09');
    std::string file(25, '\0');
    file[0] = 2;
    put32(file, 5, 37);
    put32(file, 9, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(sv.data()), 37)));
    put32(file, 17, 100);
    put32(file, 21,
          static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(si.data()), 100)));
    return file + sv + si;
}

Writer saved_area_writer() {
    // The program always ends with 0: what it did shows on the disk alone.
    return {"saved data area",
            "Terminal.sgd",
            []() -> int {
                exec({std::string(BIN_DIR) + "/saved_both", "fill", "9", "9"});
            },
            saved_area_file(),
            25,
            false};
}

// ---- The folder states -----------------------------------------------------

enum class End { renamed, in_place, refused };

struct Expect {
    End end;
    mode_t mode = 0;           // of the file afterwards
    bool other_owner = false;  // owned by kOther afterwards (else by the one saving)
};

struct Folder {
    std::string dir;   // the working folder
    std::string file;  // the writer's file name
    uid_t actor;       // who saves
    std::string path(const std::string& name) const { return dir + "/" + name; }
    std::string f() const { return path(file); }
};

struct Row {
    const char* state;
    std::function<void(const Folder&)> make;  // run as root
    Expect as_root, as_user;
    // Where the bytes land, relative to the folder ("" = the file itself), and
    // a second name that must see them (a hard link).
    std::string target = "";
    std::string also = "";
    mode_t folder_mode = 0755;
    bool shared = false;  // the folder is root's, mode 1777
    // Planted names that must be exactly as they were afterwards.
    std::vector<std::string> planted = {};
};

const std::string kOld = "the previous settings\n";

std::vector<Row> rows() {
    using E = End;
    return {
        {"missing", [](const Folder&) {}, {E::renamed, 0600}, {E::renamed, 0600}},
        {"regular 0600",
         [](const Folder& f) { put(f.f(), kOld, 0600, f.actor); },
         {E::renamed, 0600},
         {E::renamed, 0600}},
        {"regular 0644",
         [](const Folder& f) { put(f.f(), kOld, 0644, f.actor); },
         {E::renamed, 0644},
         {E::renamed, 0644}},
        {"regular 0400 (read-only)",
         [](const Folder& f) { put(f.f(), kOld, 0400, f.actor); },
         {E::renamed, 0400},
         {E::refused}},
        {"another user's 0600",
         [](const Folder& f) { put(f.f(), kOld, 0600, kOther); },
         {E::renamed, 0600, true},
         {E::refused}},
        {"another user's 0666",
         [](const Folder& f) { put(f.f(), kOld, 0666, kOther); },
         {E::renamed, 0666, true},
         {E::in_place, 0666, true}},
        {"symbolic link to a file in another folder",
         [](const Folder& f) {
             fs::create_directory(f.path("sub"));
             chown(f.path("sub").c_str(), f.actor, f.actor);
             put(f.path("sub/real"), kOld, 0640, f.actor);
             link_as("sub/real", f.f(), f.actor);
         },
         {E::renamed, 0640},
         {E::renamed, 0640},
         "sub/real"},
        {"dangling symbolic link",
         [](const Folder& f) {
             fs::create_directory(f.path("sub"));
             chown(f.path("sub").c_str(), f.actor, f.actor);
             link_as("sub/absent", f.f(), f.actor);
         },
         {E::renamed, 0600},
         {E::renamed, 0600},
         "sub/absent"},
        {"hard link",
         [](const Folder& f) {
             put(f.f(), kOld, 0600, f.actor);
             ASSERT_EQ(link(f.f().c_str(), f.path("second name").c_str()), 0);
         },
         {E::in_place, 0600},
         {E::in_place, 0600},
         "",
         "second name"},
        {"named pipe",
         [](const Folder& f) {
             ASSERT_EQ(mkfifo(f.f().c_str(), 0666), 0);
             chown(f.f().c_str(), f.actor, f.actor);
         },
         {E::refused},
         {E::refused}},
        {"symbolic link to a device",
         [](const Folder& f) { link_as("/dev/null", f.f(), f.actor); },
         {E::refused},
         {E::refused}},
        {"folder",
         [](const Folder& f) {
             fs::create_directory(f.f());
             chown(f.f().c_str(), f.actor, f.actor);
         },
         {E::refused},
         {E::refused}},
        {"read-only folder, own file",
         [](const Folder& f) { put(f.f(), kOld, 0600, f.actor); },
         {E::renamed, 0600},
         {E::in_place, 0600},
         "",
         "",
         0555},
        {"read-only folder, no file",
         [](const Folder&) {},
         {E::renamed, 0600},
         {E::refused},
         "",
         "",
         0555},
        {"shared folder with planted files",
         [](const Folder& f) {
             put(f.f(), kOld, 0600, f.actor);
             put(f.path("secret"), "the victim's secret\n", 0600, f.actor);
             // The old fixed temporary name and names in our pattern, planted
             // by the other user: links to the secret and a file of theirs.
             link_as(f.path("secret"), f.path("." + f.file + ".tmp"), kOther);
             link_as(f.path("secret"), f.path("." + f.file + ".AAAAAA.tmp"), kOther);
             put(f.path("." + f.file + ".BBBBBB.tmp"), "theirs\n", 0666, kOther);
             // A temporary file of the saver's own, left by a killed save.
             put(f.path("." + f.file + ".CCCCCC.tmp"), "stale\n", 0600, f.actor);
         },
         {E::renamed, 0600},
         {E::renamed, 0600},
         "",
         "",
         01777,
         true,
         {"secret", ".FILE.tmp", ".FILE.AAAAAA.tmp", ".FILE.BBBBBB.tmp"}},
    };
}

std::string named(std::string name, const std::string& file) {
    size_t at = name.find("FILE");
    if (at != std::string::npos) name.replace(at, 4, file);
    return name;
}

struct Seen {
    bool exists = false;
    struct stat st {};
    std::string bytes, link;
};

Seen look(const std::string& path) {
    Seen s;
    s.exists = lstat(path.c_str(), &s.st) == 0;
    if (s.exists && S_ISREG(s.st.st_mode)) s.bytes = file_bytes(path);
    if (s.exists && S_ISLNK(s.st.st_mode)) s.link = fs::read_symlink(path).string();
    return s;
}

// The temporary files of file left in folder, planted ones aside.
std::vector<std::string> temporaries(const std::string& folder, const std::string& file,
                                     const std::vector<std::string>& planted) {
    std::vector<std::string> left;
    for (auto& e : fs::directory_iterator(folder)) {
        std::string n = e.path().filename().string();
        bool keep = false;
        for (const std::string& p : planted) keep |= named(p, file) == n;
        if (!keep && n.rfind("." + file + ".", 0) == 0) left.push_back(n);
    }
    return left;
}

void run_table(const Writer& w) {
    std::vector<std::pair<const char*, uid_t>> roles;
    if (geteuid() == 0) {
        roles = {{"root", 0}, {"user 65534", kUser}};
    } else {
        roles = {{"this user", geteuid()}};
    }
    testing_support::TempDir top;
    ASSERT_EQ(chmod(top.path().c_str(), 0755), 0);
    // Every row's folder is new; the tool's JSON lies beside them.
    const std::string json = top.file("settings.json");
    std::ofstream(json) << "{}";
    chmod(json.c_str(), 0644);
    int n = 0;
    for (const auto& [role, uid] : roles)
        for (const Row& row : rows()) {
            SCOPED_TRACE(std::string(w.name) + ", " + role + ", " + row.state);
            // Another user's files, and a folder of root's, need root to make.
            const bool root_made = row.shared || std::string(row.state).rfind("another", 0) == 0;
            if (geteuid() != 0 && root_made) continue;
            Folder f{top.file("case-" + std::to_string(n++)), w.file, uid};
            ASSERT_EQ(mkdir(f.dir.c_str(), 0755), 0);
            ASSERT_EQ(chown(f.dir.c_str(), row.shared ? 0 : uid, row.shared ? 0 : uid), 0);
            row.make(f);
            ASSERT_EQ(chmod(f.dir.c_str(), row.folder_mode), 0);
            const Expect& e = uid == 0 ? row.as_root : row.as_user;
            const std::string target = row.target.empty() ? f.f() : f.path(row.target);
            const Seen name_before = look(f.f()), before = look(target);
            std::vector<Seen> planted_before;
            for (const std::string& p : row.planted)
                planted_before.push_back(look(f.path(named(p, w.file))));

            int code = as_user(uid, f.dir, w.save);
            chmod(f.dir.c_str(), 0755);

            ASSERT_NE(code, -1) << "the save did not end (blocked?)";
            ASSERT_LT(code, 100) << "the child could not start";
            if (w.reports) {
                EXPECT_EQ(code != 0, e.end == End::refused) << "exit " << code;
            }
            const Seen after = look(target);
            if (e.end == End::refused) {
                EXPECT_EQ(after.exists, before.exists);
                EXPECT_EQ(after.st.st_mode, before.st.st_mode);
                EXPECT_EQ(after.st.st_ino, before.st.st_ino);
                EXPECT_EQ(after.bytes, before.bytes);
            } else {
                ASSERT_TRUE(after.exists && S_ISREG(after.st.st_mode));
                ASSERT_EQ(after.bytes.size(), w.fresh.size());
                EXPECT_EQ(after.bytes.substr(w.compare_from), w.fresh.substr(w.compare_from));
                EXPECT_EQ(after.st.st_mode & 07777, e.mode);
                EXPECT_EQ(after.st.st_uid, e.other_owner ? kOther : uid);
                EXPECT_EQ(after.st.st_gid, e.other_owner ? kOther : uid);
                if (before.exists && e.end == End::in_place) {
                    EXPECT_EQ(after.st.st_ino, before.st.st_ino);
                } else if (before.exists) {
                    EXPECT_NE(after.st.st_ino, before.st.st_ino);
                }
            }
            // A link stays a link to the same place.
            const Seen name_after = look(f.f());
            if (S_ISLNK(name_before.st.st_mode)) {
                EXPECT_TRUE(S_ISLNK(name_after.st.st_mode));
                EXPECT_EQ(name_after.link, name_before.link);
            }
            if (!row.also.empty()) {
                EXPECT_EQ(file_bytes(f.path(row.also)), after.bytes);
            }
            for (size_t i = 0; i < row.planted.size(); ++i) {
                const Seen p = look(f.path(named(row.planted[i], w.file)));
                EXPECT_TRUE(p.exists) << row.planted[i];
                EXPECT_EQ(p.st.st_ino, planted_before[i].st.st_ino) << row.planted[i];
                EXPECT_EQ(p.bytes, planted_before[i].bytes) << row.planted[i];
                EXPECT_EQ(p.link, planted_before[i].link) << row.planted[i];
            }
            const std::string folder = fs::path(target).parent_path().string();
            EXPECT_EQ(temporaries(folder, fs::path(target).filename().string(), row.planted),
                      std::vector<std::string>{});
        }
}

TEST(FileReplaceTable, TheModuleItself) {
    run_table(module_writer());
}

TEST(FileReplaceTable, SettingsThroughTheFileApi) {
    run_table(ranvik_writer());
}

TEST(FileReplaceTable, RamImage) {
    run_table(ram_writer());
}

TEST(FileReplaceTable, SavedDataArea) {
    run_table(saved_area_writer());
}

TEST(FileReplaceTable, SettingsToolOutput) {
    testing_support::TempDir scratch;
    std::ofstream(scratch.file("s.json")) << "{}";
    auto r =
        testing_support::run_program(std::string(BIN_DIR) + "/korvant-settings", scratch.path(), {},
                                     "", 30000, {"build", "s.json", "CSET"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string fresh = file_bytes(scratch.file("CSET"));
    ASSERT_FALSE(fresh.empty());
    // run_table writes the same JSON beside the row folders.
    run_table(tool_writer("../settings.json", fresh));
}

}  // namespace
