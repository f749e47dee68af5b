// korvant-faults: the program against the faults a terminal meets.
//
//   kills  the program killed with SIGKILL while it saves, over and over:
//          half the kills land just before a chosen file call of the save
//          (through the preloaded fault shim), half at a random moment of the
//          run; after each, "CSET" must be the whole file of before the save
//          or of after it, and the next start must load it.
//   disk   the saves on a file system that is full, has no free inodes or is
//          read-only (a small tmpfs, mounted when run as root), and with
//          writes, flushes, renames or opens refused (through the shim): the
//          settings file and the RAM image stay whole and the program ends
//          cleanly.
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "runner.h"
#include "script_output.h"

namespace script_output = mirtel::script_output;

namespace {

struct Options {
    std::string program, settings_tool, shim, dir;
    // Ends the program, which saves on its way out; the wait keeps the script
    // from closing the window while the save is still being written.
    std::string script = "Esc\nEnter\nwait\n";
    std::string setup;  // played unkilled whenever the files start afresh
    uint64_t seed = 0;
    bool seed_given = false;
    unsigned count = 1000;
    std::vector<std::string> env;
};

// The script with its placeholders filled in for the n-th save.
std::string script_for(const std::string& script, unsigned n) {
    std::string s = script;
    for (size_t at; (at = s.find("{N}")) != std::string::npos;) s.replace(at, 3, std::to_string(n));
    for (size_t at; (at = s.find("{D}")) != std::string::npos;)
        s.replace(at, 3, std::to_string(1 + n % 9));
    return s;
}

const char kAbsent[] = "(no file)";

// The settings file as its bytes, or kAbsent.
std::string cset_state(const std::string& dir) {
    std::string data;
    return soak::read_file(dir + "/CSET", &data) ? data : kAbsent;
}

soak::RunResult run_keys(const Options& o, const std::string& dir, const std::string& script,
                         std::vector<std::string> env = {}, int kill_after_us = -1) {
    soak::RunSpec job;
    job.argv = {o.program};
    job.dir = dir;
    job.env = {"MIRTEL_FRONTEND=headless", "MIRTEL_SCRIPT=-"};
    job.env.insert(job.env.end(), o.env.begin(), o.env.end());
    job.env.insert(job.env.end(), env.begin(), env.end());
    job.input = script;
    job.time_limit_s = 30;
    job.kill_after_us = kill_after_us;
    return soak::run_program(job);
}

// A run that ended as a run may end: exit 0, or the driver's exit 1 for keys
// left when the program had ended; no sanitizer report, no message box.
// fatal_is_clean: the fatal error's own ending (a save that cannot open its
// file, exit code 5) is the outcome asked for.
std::string bad_ending(const soak::RunResult& r, bool fatal_is_clean = false) {
    std::string report = soak::sanitizer_report(r.err);
    if (!report.empty()) return "sanitizer: " + report;
    if (r.timed_out || !r.exited) return r.describe();
    if (r.code == 1 && script_output::ended_with_words_left(r.err)) return "";
    if (fatal_is_clean && r.code == 5 && r.err.find("korvant: fatal error") != std::string::npos)
        return "";
    if (r.code != 0) return r.describe() + ": " + r.err.substr(0, r.err.find('\n'));
    return "";
}

// The settings tool loads the file (when the tool is there).
std::string tool_check(const Options& o, const std::string& dir) {
    if (o.settings_tool.empty() || !soak::file_exists(dir + "/CSET")) return "";
    soak::RunSpec job;
    job.argv = {o.settings_tool, "dump", "CSET"};
    job.dir = dir;
    job.time_limit_s = 20;
    soak::RunResult r = soak::run_program(job);
    if (r.exited && r.code == 0 && !r.out.empty() && r.out[0] == '{') return "";
    return "the settings tool cannot load CSET: " + r.describe() + " " + r.err;
}

std::string one_line(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
    for (char& c : s)
        if (c == '\n') c = '/';
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

// ---------------------------------------------------------------- kills

int kills(const Options& o) {
    std::string work = o.dir + "/kills/work", scratch = o.dir + "/kills/scratch";
    std::string trace = o.dir + "/kills/trace";
    soak::make_dirs(work);
    soak::make_dirs(scratch);
    soak::clear_dir_files(work);
    std::mt19937_64 rng(o.seed);
    std::string shim_env = "LD_PRELOAD=" + o.shim;
    unsigned tried = 0, survived = 0, by_call = 0, in_time = 0, finished = 0;
    unsigned changed = 0;
    std::vector<std::string> failures;
    // The outcome of an unkilled save from a given state: the file after it,
    // the file calls it makes and how long the run takes.
    struct Outcome {
        std::string after;
        long calls;
        double seconds;
        long first_us, last_us;  // when the first and the last file call came
    };
    std::map<std::string, Outcome> outcomes;
    // Until --count kills have landed (a run that ends before its kill does not count).
    for (unsigned i = 0; tried < o.count && i < 3 * o.count; ++i) {
        // Now and then from empty files: the first save is killed too.
        if (i % 100 == 0) {
            soak::clear_dir_files(work);
            if (!o.setup.empty()) {
                std::string problem = bad_ending(run_keys(o, work, o.setup));
                if (!problem.empty()) {
                    failures.push_back("the setup script failed: " + problem);
                    break;
                }
            }
        }
        std::string script = script_for(o.script, i % 1000);
        std::string before = cset_state(work);
        std::string key = before + '\0' + script;
        auto found = outcomes.find(key);
        if (found == outcomes.end()) {
            soak::clear_dir_files(scratch);
            soak::copy_dir_files(work, scratch);
            unlink(trace.c_str());
            soak::RunResult r = run_keys(o, scratch, script, {shim_env, "SOAK_TRACE=" + trace});
            std::string t;
            soak::read_file(trace, &t);
            long calls = 0, first_us = -1, last_us = -1;
            std::istringstream lines(t);
            for (std::string line; std::getline(lines, line); ++calls) {
                long number = 0, us = 0;
                if (std::sscanf(line.c_str(), "%ld %ld", &number, &us) != 2) continue;
                if (first_us < 0) first_us = us;
                last_us = us;
            }
            if (!bad_ending(r).empty()) {
                failures.push_back("an unkilled save failed: " + bad_ending(r));
                break;
            }
            if (outcomes.size() > 64) outcomes.clear();
            found =
                outcomes
                    .emplace(key, Outcome{cset_state(scratch), calls, r.seconds, first_us, last_us})
                    .first;
        }
        const Outcome& out = found->second;
        changed += out.after != before;
        soak::RunResult r;
        bool by_shim = i % 2 == 0 && out.calls > 0;
        if (by_shim) {
            long at = 1 + static_cast<long>(rng() % static_cast<uint64_t>(out.calls));
            r = run_keys(o, work, script, {shim_env, "SOAK_KILL_AT=" + std::to_string(at)});
            ++by_call;
        } else {
            // Around the file calls when there are any, else anywhere in the run.
            long from = 0, to = static_cast<long>(out.seconds * 1.2e6);
            if (out.first_us >= 0)
                from = std::max(0L, out.first_us - 2000), to = out.last_us + 2000;
            int us = static_cast<int>(
                from + static_cast<long>(rng() % static_cast<uint64_t>(to - from + 1)));
            r = run_keys(o, work, script, {}, us);
            ++in_time;
        }
        // The shim's kill comes from inside: the run ends by SIGKILL all the same.
        if (by_shim && !r.exited && r.code == SIGKILL) r.killed = true;
        if (!r.killed) {
            ++finished;
            --(by_shim ? by_call : in_time);
        } else {
            ++tried;
        }
        std::string problem;
        if (!r.killed && !bad_ending(r).empty()) problem = "the run failed: " + bad_ending(r);
        std::string now = cset_state(work);
        if (problem.empty() && now != before && now != out.after)
            problem = "CSET is neither the file before the save nor after it (" +
                      std::to_string(now.size()) + " bytes)";
        if (problem.empty()) problem = tool_check(o, work);
        if (problem.empty()) {
            // The next start loads it, and leaves it as it was.
            soak::RunResult next = run_keys(o, work, "wait\nscreen\n");
            if (!bad_ending(next).empty())
                problem = "the next start failed: " + bad_ending(next);
            else if (cset_state(work) != now)
                problem = "the next start changed CSET";
        }
        if (problem.empty()) {
            survived += r.killed;
            continue;
        }
        std::string where = o.dir + "/kills/failure-" + std::to_string(i);
        soak::copy_dir_files(work, where);
        failures.push_back("kill " + std::to_string(i) + (by_shim ? " (at a file call)" : "") +
                           ": " + problem + " (files kept in " + where + ")");
        soak::clear_dir_files(work);
        if (failures.size() >= 10) break;
    }
    std::printf("kills: seed %" PRIu64
                ": %u of %u killed saves left a whole CSET that the next "
                "start loaded (%u killed at a file call of the save, %u at a random moment; "
                "besides, %u runs ended before their kill; %u of the saves changed the file)\n",
                o.seed, survived, tried, by_call, in_time, finished, changed);
    // A campaign that never saw a save's file calls tried nothing at them: the
    // shim did not load, or the scripts save nothing.
    if (tried > 0 && by_call == 0)
        failures.push_back("no file call of a save was seen through the shim " + o.shim);
    // A script meant to change a value at every save that never did tests
    // only saves of the same file.
    bool meant_to_change =
        o.script.find("{D}") != std::string::npos || o.script.find("{N}") != std::string::npos;
    if (tried > 0 && meant_to_change && changed == 0)
        failures.push_back(
            "the script changed nothing in the file: do its keys still reach the value?");
    for (const std::string& f : failures) std::printf("kills: FAILED %s\n", f.c_str());
    return failures.empty() && tried == o.count ? 0 : 1;
}

// ---------------------------------------------------------------- disk

struct Mount {
    std::string path;
    bool mounted = false;
    ~Mount() {
        if (mounted) umount2(path.c_str(), MNT_DETACH);
    }
};

// Fills a file system until it refuses more.
void fill_up(const std::string& dir) {
    std::string block(4096, 'x');
    FILE* f = std::fopen((dir + "/filler").c_str(), "w");
    if (!f) return;
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
    }
    std::fclose(f);
    std::string small(64, 'x');
    for (int i = 0; i < 256; ++i) {
        FILE* g = std::fopen((dir + "/filler" + std::to_string(i)).c_str(), "w");
        if (!g) break;
        bool full =
            std::fwrite(small.data(), 1, small.size(), g) != small.size() || std::fflush(g) != 0;
        std::fclose(g);
        if (full) break;
    }
}

void use_all_inodes(const std::string& dir) {
    for (int i = 0; i < 100000; ++i) {
        FILE* g = std::fopen((dir + "/inode" + std::to_string(i)).c_str(), "w");
        if (!g) break;
        std::fclose(g);
    }
}

struct DiskCase {
    const char* name;
    const char* tmpfs;  // mount options of a tmpfs for the case, or null
    const char* fail;   // SOAK_FAIL rules for the shim, or null
    std::function<void(const std::string&)> after_setup;  // makes the fault
    const char* printed = nullptr;  // what the printer must hold afterwards, if anything
};

int disk(const Options& o) {
    bool root = geteuid() == 0;
    const DiskCase cases[] = {
        {"settings save on a full file system", "size=64k", nullptr, fill_up},
        {
            "settings save with no free inodes",
            "size=1m,nr_inodes=16",
            nullptr,
            use_all_inodes,
        },
        {
            "settings save on a read-only file system",
            "size=1m",
            nullptr,
            [](const std::string& d) {
                mount(nullptr, d.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr);
            },
        },
        {
            "settings save, every write refused (no space)",
            nullptr,
            "write:ENOSPC:*",
            nullptr,
        },
        {
            "settings save, the flush fails (I/O error)",
            nullptr,
            "fsync:EIO:*",
            nullptr,
        },
        {
            "settings save, the close fails (I/O error)",
            nullptr,
            "close:EIO:.CSET.*.tmp",
            nullptr,
        },
        {"settings save, the rename fails", nullptr, "rename:EIO:*", nullptr},
        // The fatal error: on the printer (which may write), then a clean end.
        {"settings save, the file cannot be opened for writing", nullptr, "open:EACCES:*CSET*",
         nullptr, "FATAL\r\nERROR:00000001/FFFFFFFF\r\n"},
    };
    unsigned passed = 0, skipped = 0, total = 0;
    std::vector<std::string> lines;
    int n = 0;
    for (const DiskCase& c : cases) {
        ++total;
        std::string dir = o.dir + "/disk/case-" + std::to_string(n++);
        soak::make_dirs(dir);
        Mount m;
        if (c.tmpfs) {
            if (!root) {
                ++skipped;
                lines.push_back(std::string(c.name) + ": skipped (mounting a tmpfs needs root)");
                continue;
            }
            umount2(dir.c_str(), MNT_DETACH);
            if (mount("tmpfs", dir.c_str(), "tmpfs", 0, c.tmpfs) != 0) {
                ++skipped;
                lines.push_back(std::string(c.name) + ": skipped (mount: " + std::strerror(errno) +
                                ")");
                continue;
            }
            m.path = dir;
            m.mounted = true;
        }
        soak::clear_dir_files(dir);
        // A first run makes the files the fault must not damage.
        soak::RunResult first = run_keys(o, dir, o.setup.empty() ? o.script : o.setup);
        std::string before = cset_state(dir), ram_before;
        soak::read_file(dir + "/RAM", &ram_before);
        std::string problem = bad_ending(first);
        if (!problem.empty()) problem = "the first run failed: " + problem;
        if (c.after_setup) c.after_setup(dir);
        std::vector<std::string> env;
        std::string trace = dir + ".trace";
        unlink(trace.c_str());
        if (c.fail)
            env = {"LD_PRELOAD=" + o.shim, std::string("SOAK_FAIL=") + c.fail,
                   "SOAK_TRACE=" + trace};
        // A screen after every word: the last one printed is what the
        // operator saw when the program ended.
        std::string script;
        std::istringstream text(script_for(o.script, 6));
        for (std::string line; std::getline(text, line);) {
            std::istringstream words(line.substr(0, line.find('#')));
            for (std::string w; words >> w;) script += w + "\nscreen\n";
        }
        soak::RunResult r = problem.empty() ? run_keys(o, dir, script, env) : first;
        if (problem.empty()) problem = bad_ending(r, true);
        if (problem.empty() && cset_state(dir) != before)
            problem = before == kAbsent ? "CSET appeared" : "CSET changed or was lost";
        std::string ram_after;
        soak::read_file(dir + "/RAM", &ram_after);
        if (problem.empty() && ram_after != ram_before) problem = "RAM changed or was lost";
        if (problem.empty()) problem = tool_check(o, dir);
        // What the operator was told, and that the next start still works.
        std::string shown = one_line(script_output::last_screen_text(r.out));
        std::string printed;
        soak::read_file(dir + "/Check.txt", &printed);
        std::string traced;
        if (problem.empty() && c.fail && (!soak::read_file(trace, &traced) || traced.empty()))
            problem = "the shim saw no file call: the fault was not made";
        if (problem.empty() && c.printed && printed.find(c.printed) == std::string::npos)
            problem = "the printer does not hold " + one_line(c.printed);
        std::string line = std::string(c.name) + ": ";
        if (problem.empty()) {
            ++passed;
            line += "ok, CSET " + std::string(before == kAbsent ? "still absent" : "kept whole") +
                    ", " + r.describe();
        } else {
            line += "FAILED: " + problem;
        }
        if (!shown.empty()) line += "; screen: " + shown;
        if (!printed.empty()) line += "; printer: " + one_line(printed);
        lines.push_back(line);
    }
    for (const std::string& l : lines) std::printf("disk: %s\n", l.c_str());
    std::printf("disk: %u of %u cases passed, %u skipped\n", passed, total, skipped);
    return passed + skipped == total ? 0 : 1;
}

[[noreturn]] void usage() {
    std::fputs(
        "usage: korvant-faults kills|disk [--count N] [--seed N] [--dir DIR]\n"
        "                     [--program PATH] [--settings-tool PATH] [--shim PATH]\n"
        "                     [--setup FILE] [--script FILE] [--env NAME=VALUE]\n"
        "kills: the program killed while it saves, --count times (default 1000); the\n"
        "script (default: Esc Enter, the finish that saves) may hold {N}, replaced by the\n"
        "kill's number, or {D}, a digit 1 to 9, to change a value at every save; the\n"
        "setup script makes the first files. disk: the full-disk and write-error cases,\n"
        "each after the setup script, with the script making the save. Exit code 0\n"
        "when every case passed.\n",
        stderr);
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) usage();
    std::string what = argv[1];
    Options o;
    std::string self = soak::dir_of_self();
    o.program = self + "/korvant";
    o.settings_tool = self + "/korvant-settings";
    o.shim = self + "/libsoak_faults.so";
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage();
            return argv[++i];
        };
        if (a == "--count") {
            o.count = static_cast<unsigned>(std::atoi(value().c_str()));
        } else if (a == "--seed") {
            o.seed = std::strtoull(value().c_str(), nullptr, 10);
            o.seed_given = true;
        } else if (a == "--dir") {
            o.dir = value();
        } else if (a == "--program") {
            o.program = std::filesystem::absolute(value()).string();
        } else if (a == "--settings-tool") {
            o.settings_tool = std::filesystem::absolute(value()).string();
        } else if (a == "--shim") {
            o.shim = std::filesystem::absolute(value()).string();
        } else if (a == "--script") {
            if (!soak::read_file(value(), &o.script)) usage();
        } else if (a == "--setup") {
            if (!soak::read_file(value(), &o.setup)) usage();
        } else if (a == "--env") {
            o.env.push_back(value());
        } else {
            usage();
        }
    }
    if (o.settings_tool == "none" || !soak::file_exists(o.settings_tool)) o.settings_tool.clear();
    if (!o.seed_given) o.seed = std::random_device{}() % 1000000000u;
    if (o.dir.empty()) {
        char tmpl[] = "/tmp/korvant-faults-XXXXXX";
        if (!mkdtemp(tmpl)) return std::perror("mkdtemp"), 1;
        o.dir = tmpl;
    }
    // The programs run in folders of their own: every path they are given is absolute.
    soak::make_dirs(o.dir);
    if (char* full = realpath(o.dir.c_str(), nullptr)) o.dir = full, std::free(full);
    if (what == "kills") return kills(o);
    if (what == "disk") return disk(o);
    usage();
}
