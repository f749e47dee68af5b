// korvant-monkey: plays random keys into the real program through the
// headless key-script driver, run after run, and checks after every run that
// the program ended well and its files are whole.
//
// Every run's keys come from the seed, the lane and the run number alone, and
// each key waits until the terminal waits for one, so a seed replays exactly:
// the same seed with --runs N plays the same N runs again. A failing run is
// also kept in a folder of its own with its starting files, its script and a
// replay.sh that plays just that run.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SvRAM.h"
#include "recognise.h"
#include "runner.h"
#include "script_output.h"

namespace script_output = mirtel::script_output;

namespace {

using Clock = std::chrono::steady_clock;

// The keys, weighted towards those that move through the screens.
struct WeightedKey {
    // One word of the driver's script language, written to the script as it stands.
    const char* word;
    // The chance of a word is its weight over the sum of the weights in the table, so adding or
    // changing an entry shifts the picks of every seed.
    unsigned weight;
};
// run_keys walks the table in order and picks by running weight, so the order counts as much as
// the weights: moving an entry makes an old seed play other keys.
constexpr WeightedKey kKeys[] = {
    {"0", 20},
    {"1", 34},
    {"2", 34},
    {"3", 30},
    {"4", 22},
    {"5", 22},
    {"6", 20},
    {"7", 20},
    {"8", 20},
    {"9", 20},
    {"Enter", 120},
    {"Esc", 45},
    {"Backspace", 55},
    {"Up", 80},
    {"Down", 80},
    {"F1", 40},
    {"F4", 40},
    {"NumMul", 30},
    {"Period", 30},
    {"Shift", 30},
    {"Alt+F4", 10},
    {"NumEnter", 10},
    // keys that reach the terminal as no key
    {"Tab", 8},
    {"Space", 8},
    {"A", 6},
    {"Z", 4},
    {"Left", 6},
    {"Right", 6},
    {"Home", 4},
    {"End", 4},
    {"PageUp", 4},
    {"PageDown", 4},
    {"Delete", 4},
    {"Insert", 3},
    {"F2", 4},
    {"F3", 4},
    {"F5", 3},
    {"F10", 3},
    {"F12", 3},
    {"Num5", 4},
    {"Num8", 4},
    {"Num2", 4},
    {"NumAdd", 3},
    {"NumSub", 3},
    {"NumDot", 3},
    {"NumDiv", 3},
    {"Comma", 3},
    {"Minus", 3},
    {"Ctrl", 3},
    {"Alt", 3},
};

// The command line as main parsed it. The lanes hold a reference to it and read it from their
// threads, so nothing may change it once they have started.
struct Options {
    // An empty settings_tool means that there is none; check_files then hashes the raw bytes of
    // CSET instead of a dump.
    std::string program, settings_tool, dir;
    uint64_t seed = 0;
    // Kept apart from the seed so that an explicit --seed 0 is not taken for a missing one and
    // replaced by a random seed.
    bool seed_given = false;
    // 0 sets no time limit, and Lane::run then ignores the deadline.
    double minutes = 0;
    // 0 means no limit for both. Keys are counted over the lanes together, runs by each lane for
    // itself.
    uint64_t max_keys = 0, max_runs = 0;
    // Both max_chunk and checkpoint are used as divisors of a remainder and must not be 0; main
    // holds max_chunk at 1 or more. The checkpoint must be the same for make_script and
    // keys_before_line, or the count of played keys goes wrong.
    unsigned lanes = 1, max_chunk = 600, checkpoint = 25;
    double ms_per_key = 50, time_limit_s = 20;  // a run's time: the limit plus this a key
    bool memory_check = true;
    // NAME=VALUE entries for the program's environment; keep_failure also writes them into
    // replay.sh.
    std::vector<std::string> env;
    std::string transcript;
};

// The keys of one run, a pure function of (seed, lane, run).
std::vector<std::string> run_keys(uint64_t seed, unsigned lane, uint64_t run, unsigned max_chunk) {
    // The 64-bit seed and run number go in as two 32-bit halves each, because seed_seq keeps only
    // 32 bits of a value. Lane and run in the sequence give every run its own stream without
    // playing the runs before it.
    std::seed_seq seq{static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32), lane,
                      static_cast<uint32_t>(run), static_cast<uint32_t>(run >> 32)};
    std::mt19937_64 rng(seq);
    unsigned total = 0;
    for (const WeightedKey& k : kKeys) total += k.weight;
    // Mostly short runs, now and then a long one that stays in the screens.
    uint64_t r = rng();
    // One draw decides both the kind of run and its length. With max_chunk 600, r = 1601 is no
    // multiple of 8 and gives 1 + 1601 % 600 = 402 keys; r = 1600 is one and gives 1 + 1600 % 4800
    // = 1601 keys. The added 1 rules out an empty run.
    unsigned count = 1 + static_cast<unsigned>(r % (r % 8 == 0 ? max_chunk * 8 : max_chunk));
    std::vector<std::string> keys;
    keys.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        // Takes a point in the summed weights and walks the table, subtracting until the point
        // falls inside an entry. A pick of 50 passes "0" (weight 20), leaves 30, and lands in "1"
        // (weight 34). Since pick is below the total, the walk finds an entry each time.
        unsigned pick = static_cast<unsigned>(rng() % total);
        for (const WeightedKey& k : kKeys) {
            if (pick < k.weight) {
                keys.push_back(k.word);
                break;
            }
            pick -= k.weight;
        }
    }
    return keys;
}

// One word a line, so that a driver naming the line where the program ended
// tells exactly how many keys were played; a `screen` every few keys and at
// the end counts them otherwise (from below).
std::string make_script(const std::vector<std::string>& keys, unsigned checkpoint) {
    // With a checkpoint of 25, 30 keys give 32 lines: 25 keys, a screen, 5 keys, a screen. When
    // the count is a multiple of 25 the script ends in two screens, so 50 keys give 53 lines.
    std::string s;
    for (size_t i = 0; i < keys.size(); ++i) {
        s += keys[i];
        s += '\n';
        if ((i + 1) % checkpoint == 0) s += "screen\n";
    }
    s += "screen\n";
    return s;
}

// The key index of script line `line` (counted from 1): keys before it.
size_t keys_before_line(size_t line, unsigned checkpoint) {
    size_t keys = 0, at = 1;
    while (at < line) {
        ++keys;
        ++at;
        if (keys % checkpoint == 0) ++at;  // the screen line
    }
    return keys;
}

// A fingerprint for comparing the settings of two replays, not for security. The bytes are taken
// as unsigned char, so that those above 127, as in Cyrillic text, are not sign-extended before the
// xor; the product wraps at 64 bits by design.
uint64_t fnv1a(const std::string& s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

// The results of all lanes together. Lanes add to it under the mutex, and main takes the same
// mutex for its progress line; main reads it without the lock only after joining the threads.
struct Totals {
    std::mutex mutex;
    uint64_t keys_fed = 0, keys_played = 0, runs = 0, failures = 0, switch_offs = 0;
    uint64_t cset_checks = 0, screen_checks = 0;
    // One entry for each run with a measured peak, in the order the runs finished, for the median
    // at the end.
    std::vector<long> peaks_kib;  // of the runs seen running
    long peak_kib = 0, first_peak_kib = 0;
    int peak_fds = 0;
    double longest_run_s = 0;
    std::vector<std::string> failure_lines;
    std::map<std::string, uint64_t> screens;  // the first text line of each screen seen
};

// The first text line under every screen picture the driver printed.
std::vector<std::string> screen_titles(const std::string& out) {
    std::vector<std::string> titles;
    for (const script_output::Screen& s : script_output::screens(out))
        if (!s.text.empty()) titles.push_back(s.text[0]);
    return titles;
}

class Lane {
  public:
    Lane(const Options& o, unsigned lane, Totals* totals, std::atomic<bool>* stop,
         Clock::time_point deadline)
        : o_(o), lane_(lane), totals_(totals), stop_(stop), deadline_(deadline) {
        dir_ = o.dir + "/lane-" + std::to_string(lane);
        work_ = dir_ + "/work";
        soak::make_dirs(work_);
        // A folder given with --dir may hold files of an earlier session, and run 0 has to start
        // without them for the seed to replay.
        soak::clear_dir_files(work_);
        runs_csv_.open(dir_ + "/runs.csv");
        runs_csv_ << "run,keys,played,ending,seconds,peak_kib,peak_fds,problems\n";
    }

    // Limits are looked at only between runs, so a run that has begun is played and checked to its
    // end, even past the deadline or the key limit.
    void run() {
        for (uint64_t run = 0; !stop_->load(); ++run) {
            if (o_.max_runs && run >= o_.max_runs) break;
            if (o_.minutes > 0 && Clock::now() >= deadline_) break;
            one_run(run);
        }
    }

  private:
    void one_run(uint64_t run) {
        std::vector<std::string> keys = run_keys(o_.seed, lane_, run, o_.max_chunk);
        std::string script = make_script(keys, o_.checkpoint);
        std::string before = dir_ + "/before";
        soak::clear_dir_files(before);
        soak::copy_dir_files(work_, before);
        bool had_cset = soak::file_exists(work_ + "/CSET");

        soak::RunSpec job;
        job.argv = {o_.program};
        job.dir = work_;
        job.env = {"MIRTEL_FRONTEND=headless", "MIRTEL_SCRIPT=-"};
        job.env.insert(job.env.end(), o_.env.begin(), o_.env.end());
        job.input = script;
        job.time_limit_s = o_.time_limit_s + keys.size() * o_.ms_per_key / 1000.0;
        job.sample = true;
        job.feed_lines = true;
        soak::RunResult r = soak::run_program(job);

        std::vector<std::string> problems;
        // The driver takes a line only when it has played the one before, so
        // of the lines taken all but perhaps the last were played.
        size_t lines = std::count(script.begin(), script.end(), '\n');
        bool closed = r.exited && r.code == 0 && r.lines_taken == lines;
        size_t played =
            closed ? keys.size()
                   : keys_before_line(r.lines_taken > 0 ? r.lines_taken : 1, o_.checkpoint);
        // The driver's words for a script that cannot go on because the
        // program ended; any other exit code 1 is a failure (a hang, an
        // unknown word).
        script_output::Failure failure;
        if (r.exited && r.code == 1 && script_output::ended_with_words_left(r.err) &&
            script_output::failure(r.err, &failure)) {
            played = keys_before_line(failure.line, o_.checkpoint);
        } else if (r.timed_out || !r.exited || r.code != 0) {
            problems.push_back("ended with " + r.describe() + first_line(r.err));
        }
        bool switched_off = !closed;
        std::string report = soak::sanitizer_report(r.err);
        if (!report.empty()) problems.push_back("sanitizer: " + report);
        if (size_t box = r.err.find("message box: "); box != std::string::npos)
            problems.push_back(r.err.substr(box, r.err.find('\n', box) - box));
        check_memory(r, &problems);
        // After the last key the script printed one more screen, once the
        // program waited again: everything that key changed was saved by then.
        std::string last_screen;
        if (closed) last_screen = script_output::last_screen_text(r.out);
        uint64_t cset_hash = check_files(had_cset, last_screen, &problems);

        std::vector<std::string> titles = screen_titles(r.out);
        std::lock_guard lock(totals_->mutex);
        for (const std::string& t : titles) totals_->screens[t]++;
        totals_->runs++;
        totals_->keys_fed += keys.size();
        totals_->keys_played += played;
        totals_->switch_offs += switched_off;
        totals_->peak_kib = std::max(totals_->peak_kib, r.peak_kib);
        if (r.peak_kib) totals_->peaks_kib.push_back(r.peak_kib);
        if (!totals_->first_peak_kib) totals_->first_peak_kib = r.peak_kib;  // 0: not measured
        totals_->peak_fds = std::max(totals_->peak_fds, r.peak_fds);
        totals_->longest_run_s = std::max(totals_->longest_run_s, r.seconds);
        // The transcript holds what a replay gives again exactly; how many keys
        // were played before the program switched itself off is known to one key.
        char line[256];
        std::snprintf(line, sizeof line,
                      "lane %u run %" PRIu64 ": %zu keys, %s, %s, cset %016" PRIx64, lane_, run,
                      keys.size(), switched_off ? "switched off" : "closed",
                      problems.empty() ? "ok" : "FAILED", cset_hash);
        transcript_.push_back(line);
        runs_csv_ << run << ',' << keys.size() << ',' << played << ','
                  << (switched_off ? "switched off" : "closed") << ',' << r.seconds << ','
                  << r.peak_kib << ',' << r.peak_fds << ',' << problems.size() << '\n';
        std::snprintf(line + std::strlen(line), sizeof line - std::strlen(line),
                      ", %zu keys played", played);
        if (!problems.empty()) {
            totals_->failures++;
            std::string where = keep_failure(run, script, r, problems);
            for (const std::string& p : problems) {
                std::string text = std::string(line) + ": " + p + " (kept in " + where + ")";
                std::fprintf(stderr, "monkey: %s\n", text.c_str());
                if (totals_->failure_lines.size() < 50) totals_->failure_lines.push_back(text);
            }
        }
    }

  public:
    std::vector<std::string> transcript_;

  private:
    // The first line of the error output, cut to 200 bytes, as a tail for a problem text; empty
    // when there was no output.
    static std::string first_line(const std::string& err) {
        if (err.empty()) return "";
        return ": " + err.substr(0, std::min(err.find('\n'), size_t{200}));
    }

    // Looks for leaks in two ways, across the runs of the lane and inside one run, and for
    // descriptors left open. The limits leave room for normal variation.
    void check_memory(const soak::RunResult& r, std::vector<std::string>* problems) {
        if (!o_.memory_check) return;
        // The first run of the lane with a measured peak sets the baseline, and it stays for the
        // lane's life.
        if (!baseline_kib_ && r.peak_kib) baseline_kib_ = r.peak_kib;
        // Half as much again plus 2 MiB is allowed: a baseline of 10000 KiB accepts up to 17048
        // KiB. The fixed part keeps a small program from failing over a few pages.
        if (baseline_kib_ && r.peak_kib > baseline_kib_ * 3 / 2 + 2048)
            problems->push_back("peak memory " + std::to_string(r.peak_kib) + " KiB against " +
                                std::to_string(baseline_kib_) + " KiB in the first run");
        // Within a run: the last quarter of the samples against the first.
        const std::vector<long>& s = r.rss_kib;
        // Samples are at least 5 ms apart, so 40 of them cover about 0.2 s or more; shorter runs
        // show little but start-up. With 40 samples, the highest of the first 10 is set against
        // the highest of the last 10.
        if (s.size() >= 40) {
            long early = *std::max_element(s.begin(), s.begin() + s.size() / 4);
            long late = *std::max_element(s.end() - s.size() / 4, s.end());
            // With an early peak of 8000 KiB, a late one of 9024 still passes and 9025 is
            // reported.
            if (late > early + 1024)
                problems->push_back("resident memory grew from " + std::to_string(early) + " to " +
                                    std::to_string(late) + " KiB during the run");
        }
        if (r.peak_fds > 64)
            problems->push_back("up to " + std::to_string(r.peak_fds) + " open descriptors");
    }

    // The settings file loads and dumps with the settings tool; once there,
    // it stays. Returns a hash of the dump (0 with no file).
    uint64_t check_files(bool had_cset, const std::string& last_screen,
                         std::vector<std::string>* problems) {
        std::string cset = work_ + "/CSET";
        if (!soak::file_exists(cset)) {
            if (had_cset) problems->push_back("CSET was there before the run and is gone");
            return 0;
        }
        std::string ram;
        if (soak::read_file(work_ + "/RAM", &ram) && ram.size() != app::kRamImageSize)
            problems->push_back("RAM holds " + std::to_string(ram.size()) + " bytes");
        if (o_.settings_tool.empty()) {
            std::string data;
            soak::read_file(cset, &data);
            return fnv1a(data);
        }
        soak::RunSpec job;
        job.argv = {o_.settings_tool, "dump", "CSET"};
        job.dir = work_;
        job.time_limit_s = 20;
        soak::RunResult r = soak::run_program(job);
        std::lock_guard lock(totals_->mutex);
        totals_->cset_checks++;
        if (!r.exited || r.code != 0) {
            problems->push_back("settings tool: " + r.describe() + first_line(r.err));
            return 1;
        }
        nlohmann::json dump = nlohmann::json::parse(r.out, nullptr, false);
        if (dump.is_discarded()) {
            problems->push_back("settings tool printed no JSON");
            return 1;
        }
        if (agrees_with_screen(dump, last_screen, problems)) totals_->screen_checks++;
        return fnv1a(r.out);
    }

    // Strips spaces at both ends and carriage returns at the end, so padding on the screen does
    // not count as a difference.
    static std::string trimmed(std::string s) {
        while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
        while (!s.empty() && s.front() == ' ') s.erase(0, 1);
        return s;
    }

    // Letters of the two alphabets that the font draws alike read the same.
    static std::string lookalikes(std::string s) {
        // Cyrillic on the left, Latin on the right. Both the names from the dump and the lines of
        // the screen go through this table, so it does not matter which alphabet either side used.
        static const char* const kPairs[][2] = {
            {"А", "A"}, {"В", "B"}, {"Е", "E"}, {"К", "K"}, {"М", "M"}, {"Н", "H"},
            {"О", "O"}, {"Р", "P"}, {"С", "C"}, {"Т", "T"}, {"Х", "X"}, {"а", "a"},
            {"е", "e"}, {"о", "o"}, {"р", "p"}, {"с", "c"}, {"у", "y"}, {"х", "x"},
        };
        for (const auto& pair : kPairs)
            for (size_t at; (at = s.find(pair[0])) != std::string::npos;)
                s.replace(at, std::strlen(pair[0]), pair[1]);
        return trimmed(s);
    }

    // Where the last screen is the connection list, its items are "Добавить",
    // the connections' names in list order and "Выход", numbered from 1 by
    // their last digit, as many as fit, cut to the screen's width: some run of
    // them must be what the screen shows. Returns whether it could tell.
    static bool agrees_with_screen(const nlohmann::json& dump, const std::string& screen,
                                   std::vector<std::string>* problems) {
        std::istringstream lines(screen);
        std::string title;
        if (!std::getline(lines, title) || trimmed(title) != "Подключения") return false;
        const nlohmann::json& list = dump["connections"];
        if (!list.is_array()) return false;
        std::vector<std::string> items = {lookalikes("Добавить")};
        for (const nlohmann::json& c : list) items.push_back(lookalikes(c.value("Name", "")));
        items.push_back(lookalikes("Выход"));
        std::vector<std::pair<unsigned long, std::string>> shown;
        std::string text;
        for (std::string line; std::getline(lines, line);) {
            // The highlighted item is one of them too.
            if (line.compare(0, mirtel::kHighlightMark.size(), mirtel::kHighlightMark) == 0)
                line.erase(0, mirtel::kHighlightMark.size());
            char* end = nullptr;
            unsigned long digit = std::strtoul(line.c_str(), &end, 10);
            if (end == line.c_str() || *end != '.') continue;
            shown.emplace_back(digit, lookalikes(end + 1));
            text += " \"" + trimmed(line) + "\"";
        }
        if (shown.empty()) return false;
        for (size_t first = 0; first + shown.size() <= items.size(); ++first) {
            bool match = true;
            for (size_t i = 0; i < shown.size() && match; ++i) {
                const std::string& item = items[first + i];
                match = shown[i].first == (first + i + 1) % 10 &&
                        item.compare(0, shown[i].second.size(), shown[i].second) == 0;
            }
            if (match) return true;
        }
        std::string names;
        for (const nlohmann::json& c : list) names += " \"" + c.value("Name", "") + "\"";
        problems->push_back("the connection list shows" + text + " but CSET holds " +
                            std::to_string(list.size()) + " connections:" + names);
        return true;
    }

    // Saves what is needed to play the run again and returns the folder for the message, or a
    // remark in its place. Reads "before" and work_, so it must be called before the next run
    // changes them.
    std::string keep_failure(uint64_t run, const std::string& script, const soak::RunResult& r,
                             const std::vector<std::string>& problems) {
        std::string where =
            o_.dir + "/failures/lane-" + std::to_string(lane_) + "-run-" + std::to_string(run);
        // The limit is per lane and keeps a program that fails on every run from filling the disk;
        // later failures are still counted and printed.
        if (kept_ >= 10) return "(not kept: ten already)";
        ++kept_;
        soak::make_dirs(where);
        soak::copy_dir_files(dir_ + "/before", where + "/before");
        soak::copy_dir_files(work_, where + "/after");
        soak::write_file(where + "/script.txt", script);
        soak::write_file(where + "/stdout.txt", r.out);
        soak::write_file(where + "/stderr.txt", r.err);
        std::string why;
        for (const std::string& p : problems) why += "# " + p + "\n";
        std::string env;
        for (const std::string& e : o_.env) env += e + " ";
        // The script copies "before" to a fresh "replay" folder each time, so the starting files
        // stay as they were. It names script.txt through ".." because it has changed into that
        // folder. Runs count from 0, so to reach run 7 the lane needs --runs 8.
        soak::write_file(
            where + "/replay.sh",
            "#!/bin/sh\n# Plays this run again from its starting files.\n" + why +
                "# Or the whole lane: korvant-monkey --seed " + std::to_string(o_.seed) +
                " --lane " + std::to_string(lane_) + " --runs " + std::to_string(run + 1) +
                "\nset -e\ncd \"$(dirname \"$0\")\"\nrm -rf replay\ncp -r before "
                "replay\ncd replay\n" +
                env + "MIRTEL_FRONTEND=headless MIRTEL_SCRIPT=../script.txt " + o_.program + "\n");
        return where;
    }

    // Borrowed from main, which declares the options before the lanes and so destroys them after.
    const Options& o_;
    unsigned lane_;
    Totals* totals_;
    std::atomic<bool>* stop_;
    Clock::time_point deadline_;
    std::string dir_, work_;
    // 0 until a run has been measured.
    long baseline_kib_ = 0;
    std::ofstream runs_csv_;
    unsigned kept_ = 0;
};

// Exit code 2 keeps a wrong command line apart from 1, which reports failed runs.
[[noreturn]] void usage() {
    std::fputs(
        "usage: korvant-monkey [--program PATH] [--settings-tool PATH] [--dir DIR]\n"
        "                      [--seed N] [--lane N] [--lanes N] [--minutes M] [--keys N]\n"
        "                      [--runs N] [--max-chunk N] [--time-limit S] [--ms-per-key MS]\n"
        "                      [--no-memory-check] [--env NAME=VALUE] [--transcript FILE]\n"
        "Plays random keys into the program, run after run, until the time, the key\n"
        "count or the run count is reached (per lane for --runs). Exit code 0 when\n"
        "every run ended well, 1 otherwise.\n",
        stderr);
    std::exit(2);
}

}  // namespace

// Parses the options, starts one thread per lane, watches the key limit and prints progress until
// the lanes are done, then writes the transcript, the summary and the list of screens.
int main(int argc, char** argv) {
    Options o;
    int single_lane = -1;
    std::string self = soak::dir_of_self();
    o.program = self + "/korvant";
    o.settings_tool = self + "/korvant-settings";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the argument after the option and moves i past it, so the loop does not read it as
        // an option; a missing one ends in usage.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage();
            return argv[++i];
        };
        if (a == "--program")
            o.program = std::filesystem::absolute(value()).string();
        else if (a == "--settings-tool")
            o.settings_tool = std::filesystem::absolute(value()).string();
        else if (a == "--dir")
            o.dir = value();
        else if (a == "--seed")
            o.seed = std::strtoull(value().c_str(), nullptr, 10), o.seed_given = true;
        else if (a == "--lane")
            single_lane = std::atoi(value().c_str());
        else if (a == "--lanes")
            o.lanes = static_cast<unsigned>(std::max(1, std::atoi(value().c_str())));
        else if (a == "--minutes")
            o.minutes = std::atof(value().c_str());
        else if (a == "--keys")
            o.max_keys = std::strtoull(value().c_str(), nullptr, 10);
        else if (a == "--runs")
            o.max_runs = std::strtoull(value().c_str(), nullptr, 10);
        else if (a == "--max-chunk")
            o.max_chunk = static_cast<unsigned>(std::max(1, std::atoi(value().c_str())));
        else if (a == "--ms-per-key")
            o.ms_per_key = std::atof(value().c_str());
        else if (a == "--time-limit")
            o.time_limit_s = std::atof(value().c_str());
        else if (a == "--no-memory-check")
            o.memory_check = false;
        else if (a == "--env")
            o.env.push_back(value());
        else if (a == "--transcript")
            o.transcript = value();
        else
            usage();
    }
    // With no limit at all the lanes would never stop, so each plays 100 runs.
    if (!o.minutes && !o.max_keys && !o.max_runs) o.max_runs = 100;
    if (o.settings_tool == "none" || !soak::file_exists(o.settings_tool)) o.settings_tool.clear();
    if (!o.seed_given) {
        // Kept below 10^12, at most 12 digits, so that it is easy to copy from the first line of
        // output into --seed.
        std::random_device rd;
        o.seed = (uint64_t{rd()} << 32 | rd()) % 1000000000000ull;
    }
    if (o.dir.empty()) {
        // A writable array, because mkdtemp replaces the X's in place.
        char tmpl[] = "/tmp/korvant-monkey-XXXXXX";
        if (!mkdtemp(tmpl)) return std::perror("mkdtemp"), 1;
        o.dir = tmpl;
    }
    soak::make_dirs(o.dir);
    // Kept failures name their files by absolute paths.
    if (char* full = realpath(o.dir.c_str(), nullptr)) o.dir = full, std::free(full);
    std::printf(
        "monkey: seed %" PRIu64 ", %u lane%s, program %s, files in %s%s\n", o.seed,
        single_lane >= 0 ? 1 : o.lanes, o.lanes > 1 && single_lane < 0 ? "s" : "",
        o.program.c_str(), o.dir.c_str(),
        o.settings_tool.empty() ? " (no settings tool: CSET checked for presence only)" : "");
    // Flushed before any run, so the seed can be read even if the session is cut short.
    std::fflush(stdout);

    Totals totals;
    std::atomic<bool> stop{false};
    Clock::time_point start = Clock::now();
    Clock::time_point deadline =
        start + std::chrono::milliseconds(static_cast<int64_t>(o.minutes * 60000));
    // With --lane only that lane is played, under its own number, so its keys are the same as in a
    // session with many lanes.
    std::vector<unsigned> lane_numbers;
    if (single_lane >= 0)
        lane_numbers.push_back(static_cast<unsigned>(single_lane));
    else
        for (unsigned l = 0; l < o.lanes; ++l) lane_numbers.push_back(l);
    // Filled completely before the first thread starts: the threads hold references to the
    // elements, which a growing vector would move.
    std::vector<std::unique_ptr<Lane>> lanes;
    for (unsigned l : lane_numbers)
        lanes.push_back(std::make_unique<Lane>(o, l, &totals, &stop, deadline));
    std::atomic<size_t> finished{0};
    std::vector<std::thread> threads;
    for (auto& lane : lanes)
        threads.emplace_back([&lane, &finished] {
            lane->run();
            ++finished;
        });
    // Progress once a minute; the key limit is watched here.
    auto last_report = start;
    // A lane adds its keys only when a run is over, and stop is checked only between runs, so the
    // total usually passes the --keys limit by some runs.
    while (finished < lanes.size()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::lock_guard lock(totals.mutex);
        if (o.max_keys && totals.keys_played >= o.max_keys) stop = true;
        if (Clock::now() - last_report >= std::chrono::seconds(60)) {
            last_report = Clock::now();
            std::printf("monkey: %.1f min, %" PRIu64 " keys, %" PRIu64 " runs, %" PRIu64
                        " failures\n",
                        std::chrono::duration<double>(Clock::now() - start).count() / 60,
                        totals.keys_played, totals.runs, totals.failures);
            std::fflush(stdout);
        }
    }
    // From here on no lane runs, so the totals and transcripts can be read without the lock.
    for (std::thread& t : threads) t.join();
    double minutes = std::chrono::duration<double>(Clock::now() - start).count() / 60;

    if (!o.transcript.empty()) {
        // Written lane by lane rather than in order of time, so that two sessions with the same
        // seed and --runs can be compared line by line.
        std::ofstream t(o.transcript);
        for (auto& lane : lanes)
            for (const std::string& line : lane->transcript_) t << line << '\n';
    }
    long median_kib = 0;
    if (!totals.peaks_kib.empty()) {
        std::vector<long>& p = totals.peaks_kib;
        // Puts only the middle element in its place, which is enough for a median. For an even
        // count it is the upper of the two: of 10, 20, 30 and 40 it takes 30.
        std::nth_element(p.begin(), p.begin() + p.size() / 2, p.end());
        median_kib = p[p.size() / 2];
    }
    std::printf("monkey: seed %" PRIu64 ": %" PRIu64 " keys played (%" PRIu64 " fed) in %" PRIu64
                " runs (%" PRIu64 " switched off by the keys) in %.1f min, %" PRIu64
                " failures; CSET checked with the settings tool %" PRIu64 " times (%" PRIu64
                " of them against the connection list on the last screen); peak memory of a run: "
                "median %.2f MiB, highest %.2f MiB (first run %.2f MiB; %zu runs measured), at "
                "most %d descriptors, longest run %.1f s\n",
                o.seed, totals.keys_played, totals.keys_fed, totals.runs, totals.switch_offs,
                minutes, totals.failures, totals.cset_checks, totals.screen_checks,
                median_kib / 1024.0, totals.peak_kib / 1024.0, totals.first_peak_kib / 1024.0,
                totals.peaks_kib.size(), totals.peak_fds, totals.longest_run_s);
    // One line a title, with its count first; the map keeps them sorted by title.
    std::ofstream seen(o.dir + "/screens.txt");
    for (const auto& [title, times] : totals.screens) seen << times << '\t' << title << '\n';
    std::printf(
        "monkey: %zu different screens seen at the checkpoints (by their first line; "
        "list in %s/screens.txt)\n",
        totals.screens.size(), o.dir.c_str());
    for (const std::string& f : totals.failure_lines) std::printf("monkey: %s\n", f.c_str());
    return totals.failures ? 1 : 0;
}
