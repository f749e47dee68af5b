// Plays a key script into the window thread and prints what the display
// shows. Each key waits until the terminal waits for a key with an empty
// queue, so a run is deterministic. A module of its own beside the library,
// loaded only for a script run; it reaches the library through its host calls.

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "display_coding.h"
#include "key_names.h"
#include "mirtel.h"
#include "recognise.h"
#include "screenshot.h"
#include "script_output.h"
#include "virtual_keys.h"

namespace mirtel {
namespace {

constexpr unsigned kWaitLimitMs = 10000;
// A script line longer than this is no script (standard input from
// /dev/zero, say).
constexpr size_t kLongestLine = 4096;
// A longer sleep is a mistake, not a wish to wait that long.
constexpr long kLongestSleepMs = 10 * 60 * 1000;
// How long `expect` watches the screen unless the script says.
constexpr long kExpectDefaultMs = 5000;
// Far beyond any script a person or a recording writes; a script is read
// whole before it plays, so an endless one (`yes wait`) must stop somewhere.
constexpr size_t kLargestScript = 16u << 20;
constexpr size_t kMostWords = 1u << 20;

[[noreturn]] void fail(unsigned line, const std::string& what) {
    std::fflush(stdout);
    if (line)
        std::fprintf(stderr, "%s%u: %s\n", script_output::kLineFailure, line, what.c_str());
    else
        std::fprintf(stderr, "%s%s\n", script_output::kScriptFailure, what.c_str());
    MirtelEndProcess(1);
}

void wait_idle(unsigned line) {
    if (!MirtelWaitIdle(kWaitLimitMs))
        fail(line, "the terminal did not wait for a key within 10 s");
}

// Callers wait for idle first, so that the terminal is not drawing between the two reads.
std::string screen_text() {
    uint8_t dots[128 * 64];
    MirtelReadPicture(dots);
    uint8_t display[1024];
    MirtelReadDisplay(display);
    return format_screen(dots, display);
}

// The dot size of a picture the png word writes: MIRTEL_SCALE, as the SDL
// window's, 2 without it.
int g_png_scale = 2;

void write_screen_png(unsigned line, const std::string& path) {
    uint8_t dots[128 * 64];
    MirtelReadPicture(dots);
    const std::string png = pw::screenshot_png(dots, g_png_scale);
    if (png.empty()) fail(line, path + ": cannot make the PNG");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) fail(line, path + ": " + std::strerror(errno));
    const bool written = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    const int write_error = errno;
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) fail(line, path + ": " + std::strerror(written ? errno : write_error));
}

// TEXT already folded (fold_lookalikes).
bool shows(const uint8_t screen[1024], const std::string& folded) {
    uint8_t display[1024];
    display_from_screen(screen, display);
    for (const std::string& l : recognise_text(display))
        if (fold_lookalikes(l).find(folded) != std::string::npos) return true;
    return false;
}

// Screens painted while an `expect` watches, handed over by the paint hook.
// The window thread only copies; the recogniser runs on the script's thread.
// Far more than a busy screen paints while the reader is behind; beyond it
// the oldest go (the newest always count).
constexpr size_t kWatchedScreens = 1024;
std::mutex g_watch_mutex;
std::condition_variable g_watch_painted;
std::deque<std::array<uint8_t, 1024>> g_watched;

// Screens painted before the keys pressed so far reached the terminal show
// what was there before them: they do not count.
void watch_paint(const unsigned char screen[1024]) {
    if (MirtelKeysPending()) return;
    {
        std::lock_guard lock(g_watch_mutex);
        if (g_watched.size() >= kWatchedScreens) g_watched.pop_front();
        g_watched.emplace_back();
        std::memcpy(g_watched.back().data(), screen, 1024);
    }
    g_watch_painted.notify_one();
}

// Whether the terminal has acted on the keys pressed so far: it has tested for
// a key again since, or waits in a timed wait begun since (a notice). A key
// that has only left the queue may not have changed the screen yet.
bool terminal_reached() {
    return MirtelWaitTaking(0) != 0 || MirtelWaitTimedWait(0) != 0;
}

// Whether the screen shows TEXT (or, gone, no longer shows it) at any moment
// within ms, once the keys pressed before have reached the terminal: the
// screen now, then every paint until then.
bool watch_screen(const std::string& text, bool gone, long ms) {
    const std::string folded = fold_lookalikes(text);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    {
        std::lock_guard lock(g_watch_mutex);
        g_watched.clear();
    }
    MirtelSetPaintHook(watch_paint);
    // The screen as it is counts once the terminal has acted on the keys: a
    // key may leave the screen as it was, with nothing painted.
    bool looked = false, met = false;
    while (!met) {
        if (!looked && terminal_reached()) {
            looked = true;
            uint8_t now[1024];
            MirtelReadScreen(now);
            if ((met = shows(now, folded) != gone)) break;
        }
        std::array<uint8_t, 1024> screen;
        {
            std::unique_lock lock(g_watch_mutex);
            const auto until = looked ? deadline
                                      : std::min(deadline, std::chrono::steady_clock::now() +
                                                               std::chrono::milliseconds(1));
            if (!g_watch_painted.wait_until(lock, until, [] { return !g_watched.empty(); })) {
                if (std::chrono::steady_clock::now() >= deadline) break;
                continue;
            }
            screen = g_watched.front();
            g_watched.pop_front();
        }
        met = shows(screen.data(), folded) != gone;
    }
    MirtelSetPaintHook(nullptr);
    return met;
}

// One word of a script, checked before any word is played.
struct Step {
    enum Kind { Key, Wait, Sleep, Screen, Png, Expect, Type, Close } kind = Key;
    // Key: when it is pressed. At a settled screen; typed ahead, as soon as
    // the terminal tests for a key; or cutting a timed wait short.
    enum When { Settled, Ahead, Cut } when = Settled;
    unsigned line = 0;
    unsigned vk = 0;
    bool alt = false;
    long ms = 0;                // Sleep; Expect: how long it watches
    bool gone = false;          // Expect: waits until the text has left
    std::string text;           // Png: the path; Expect: the text; Type: as written
    std::u32string characters;  // Type: the text's characters
};

// The key that types a character whose key is a terminal key: the digits,
// '.' and '*'. 0 for the others, which are typed as characters.
unsigned typing_key(char32_t ch) {
    if (ch >= '0' && ch <= '9') return static_cast<unsigned>(ch);
    if (ch == '.') return pw::vk::kOemPeriod;
    if (ch == '*') return pw::vk::kMultiply;
    return 0;
}

// The text's characters; false if it is not UTF-8 or holds a control
// character.
bool decode_text(const std::string& text, std::u32string* out) {
    for (size_t i = 0; i < text.size();) {
        char32_t ch = coding::next_utf8(text, i);
        if (ch == 0xFFFD || ch < 0x20 || ch == 0x7F) return false;
        *out += ch;
    }
    return true;
}

// A word of the script as a message shows it: control characters and bytes
// that are not UTF-8 written as \xNN, so that no message drives the terminal.
std::string shown_word(const std::string& word) {
    std::string out;
    for (size_t i = 0; i < word.size();) {
        const size_t from = i;
        const char32_t ch = coding::next_utf8(word, i);
        if (ch == 0xFFFD || ch < 0x20 || ch == 0x7F) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(word[from]));
            out += hex;
            i = from + 1;
        } else {
            out.append(word, from, i - from);
        }
    }
    return out;
}

std::vector<Step> g_steps;
// Steps done so far; a step is done once it has acted (a key posted).
std::atomic<size_t> g_done{0};
std::atomic<bool> g_failed{false};

[[noreturn]] void fail_script(unsigned line, const std::string& what) {
    g_failed = true;
    fail(line, what);
}

bool same_word(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

// The blank-separated words of a line, read one at a time (a string stream
// would do, but its first use builds the C++ locale: a tenth of a
// millisecond at every start).
class Words {
  public:
    explicit Words(std::string text) : text_(std::move(text)) {}
    // The next word; false at the end.
    bool next(std::string& word) {
        size_t from = text_.find_first_not_of(kBlanks, at_);
        if (from == std::string::npos) {
            at_ = text_.size();
            return false;
        }
        at_ = std::min(text_.find_first_of(kBlanks, from), text_.size());
        word.assign(text_, from, at_ - from);
        return true;
    }
    // Where the last word ended; npos when it ended the text.
    size_t end_of_word() const { return at_ < text_.size() ? at_ : std::string::npos; }
    size_t position() const { return at_; }
    void go_back(size_t position) { at_ = position; }
    // The rest of the text, taken whole.
    std::string rest() {
        std::string rest = text_.substr(at_);
        at_ = text_.size();
        return rest;
    }

  private:
    static constexpr const char* kBlanks = " \t\n\v\f\r";
    std::string text_;
    size_t at_ = 0;
};

// The words of one line, appended to g_steps.
void parse_line(unsigned number, const std::string& line) {
    Words words(line.substr(0, line.find('#')));
    std::string word;
    while (words.next(word)) {
        Step step;
        step.line = number;
        if (same_word(word, "type")) {
            // The rest of the line after one blank, '#' and blanks included.
            size_t at = words.end_of_word();
            std::string text = at < line.size() ? line.substr(at + 1) : "";
            if (!text.empty() && text.back() == '\r') text.pop_back();
            if (text.empty()) fail_script(number, "type needs a text");
            if (!decode_text(text, &step.characters))
                fail_script(number, "type: the text is not UTF-8 or holds a control character");
            step.kind = Step::Type;
            step.text = text;
            if (g_steps.size() >= kMostWords)
                fail_script(number,
                            "a script holds at most " + std::to_string(kMostWords) + " words");
            g_steps.push_back(step);
            return;
        }
        if (same_word(word, "wait")) {
            step.kind = Step::Wait;
        } else if (same_word(word, "sleep")) {
            std::string ms;
            char* end = nullptr;
            long n = words.next(ms) ? std::strtol(ms.c_str(), &end, 10) : -1;
            if (n < 0 || !end || *end || ms.empty())
                fail_script(number, "sleep needs a number of milliseconds");
            if (n > kLongestSleepMs)
                fail_script(number, "sleep takes at most " + std::to_string(kLongestSleepMs) +
                                        " milliseconds");
            step.kind = Step::Sleep;
            step.ms = n;
        } else if (same_word(word, "screen")) {
            step.kind = Step::Screen;
        } else if (same_word(word, "png")) {
            if (!words.next(step.text)) fail_script(number, "png needs a file name");
            step.kind = Step::Png;
        } else if (same_word(word, "expect")) {
            // expect [gone] [within MS] TEXT: the rest of the line is the text.
            step.kind = Step::Expect;
            step.ms = kExpectDefaultMs;
            for (;;) {
                const size_t at = words.position();
                std::string option;
                if (!words.next(option)) break;
                if (same_word(option, "gone") && !step.gone) {
                    step.gone = true;
                } else if (same_word(option, "within")) {
                    std::string ms;
                    char* end = nullptr;
                    long n = words.next(ms) ? std::strtol(ms.c_str(), &end, 10) : -1;
                    if (n < 0 || !end || *end || ms.empty())
                        fail_script(number, "expect within needs a number of milliseconds");
                    if (n > kLongestSleepMs)
                        fail_script(number, "expect within takes at most " +
                                                std::to_string(kLongestSleepMs) + " milliseconds");
                    step.ms = n;
                } else {
                    words.go_back(at);
                    break;
                }
            }
            std::string text = words.rest();
            size_t start = text.find_first_not_of(" \t");
            text = start == std::string::npos ? "" : text.substr(start);
            while (!text.empty() &&
                   (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
                text.pop_back();
            if (text.empty()) fail_script(number, "expect needs a text");
            step.text = text;
        } else if (same_word(word, "close")) {
            step.kind = Step::Close;
        } else if (same_word(word, "ahead") || same_word(word, "cut")) {
            step.when = same_word(word, "ahead") ? Step::Ahead : Step::Cut;
            std::string key;
            if (!words.next(key)) fail_script(number, shown_word(word) + " needs a key");
            step.alt = key.size() > 4 && strncasecmp(key.c_str(), "Alt+", 4) == 0;
            if (!key_code(step.alt ? key.substr(4) : key, &step.vk))
                fail_script(number, "unknown key \"" + shown_word(key) + "\"");
        } else {
            step.alt = word.size() > 4 && strncasecmp(word.c_str(), "Alt+", 4) == 0;
            if (!key_code(step.alt ? word.substr(4) : word, &step.vk))
                fail_script(number, "unknown word \"" + shown_word(word) + "\"");
        }
        if (g_steps.size() >= kMostWords)
            fail_script(number, "a script holds at most " + std::to_string(kMostWords) + " words");
        g_steps.push_back(step);
    }
}

// Reads the whole script: a regular file, a pipe or a terminal, its lines
// bounded in length.
void read_script(const std::string& path) {
    std::string name = path == "-" ? "standard input" : path;
    int fd = path == "-" ? 0 : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0)
        fail_script(0, "cannot read " + name + ": " + std::strerror(errno));
    if (S_ISDIR(st.st_mode)) fail_script(0, "cannot read " + name + ": it is a folder");
    std::string line;
    unsigned number = 0;
    char buf[4096];
    size_t total = 0;
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail_script(number + 1, "cannot read " + name + ": " + std::strerror(errno));
        if (n == 0) break;
        total += static_cast<size_t>(n);
        if (total > kLargestScript)
            fail_script(number + 1, "a script is at most " + std::to_string(kLargestScript >> 20) +
                                        " MiB (" + std::to_string(kLargestScript) + " bytes)");
        for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] == '\n') {
                parse_line(++number, line);
                line.clear();
            } else if (line.size() >= kLongestLine) {
                fail_script(number + 1,
                            "a line longer than " + std::to_string(kLongestLine) + " bytes");
            } else {
                line += buf[i];
            }
        }
    }
    if (!line.empty()) parse_line(++number, line);
    if (fd != 0) close(fd);
}

void play(const Step& step) {
    switch (step.kind) {
        case Step::Wait:
            wait_idle(step.line);
            break;
        case Step::Sleep:
            std::this_thread::sleep_for(std::chrono::milliseconds(step.ms));
            break;
        case Step::Screen:
            wait_idle(step.line);
            std::fputs(screen_text().c_str(), stdout);
            std::fflush(stdout);
            break;
        case Step::Png:
            wait_idle(step.line);
            write_screen_png(step.line, step.text);
            break;
        case Step::Expect:
            if (!watch_screen(step.text, step.gone, step.ms)) {
                std::fputs(screen_text().c_str(), stdout);
                fail_script(
                    step.line,
                    std::string(step.gone ? "\"" + step.text + "\" still on the screen"
                                          : "expected \"" + step.text + "\" on the screen") +
                        " within " + std::to_string(step.ms) + " ms");
            }
            break;
        case Step::Key:
            if (step.when == Step::Ahead && !MirtelWaitTaking(kWaitLimitMs))
                fail(step.line, "the terminal did not test for a key within 10 s");
            if (step.when == Step::Cut && !MirtelWaitTimedWait(kWaitLimitMs))
                fail(step.line, "the terminal did not begin a timed wait within 10 s");
            if (step.when == Step::Settled) wait_idle(step.line);
            // Done once posted: the key may end the program at once.
            g_done.fetch_add(1);
            MirtelPostKey(step.vk, step.alt ? 1 : 0);
            return;
        case Step::Type:
            for (size_t i = 0; i < step.characters.size(); ++i) {
                const char32_t ch = step.characters[i];
                wait_idle(step.line);
                if (const unsigned vk = typing_key(ch)) {
                    MirtelPostKeyChar(vk, 0, ch);
                    continue;
                }
                if (!MirtelCanType(ch)) {
                    std::string shown;
                    coding::append_utf8(shown, ch);
                    fail_script(step.line, "the entry on the screen cannot take \"" + shown + "\"");
                }
                MirtelPostKeyChar(pw::vk::kNone, 0, ch);
            }
            break;
        case Step::Close:
            g_done.fetch_add(1);
            MirtelPostClose();
            return;
    }
    g_done.fetch_add(1);
}

// Asked by the process's ending: a script with words left fails the run.
// Async-signal-safe: it may run in a signal handler.
int script_verdict(int exit_code) {
    size_t done = g_done.load();
    if (exit_code != 0 || g_failed.load() || done >= g_steps.size()) return exit_code;
    char message[96] = {};
    size_t at = sizeof script_output::kLineFailure - 1;
    std::memcpy(message, script_output::kLineFailure, at);
    char digits[16];
    size_t n = 0;
    for (unsigned v = g_steps[done].line; n == 0 || v; v /= 10) digits[n++] = '0' + v % 10;
    while (n) message[at++] = digits[--n];
    message[at++] = ':';
    message[at++] = ' ';
    std::memcpy(message + at, script_output::kEndedBeforeWord,
                sizeof script_output::kEndedBeforeWord - 1);
    at += sizeof script_output::kEndedBeforeWord - 1;
    message[at++] = '\n';
    ssize_t written = write(2, message, at);
    (void)written;
    return 1;
}

void run_script(std::string path) {
    if (const char* scale = std::getenv("MIRTEL_SCALE"); scale && *scale) {
        char* end = nullptr;
        const long n = std::strtol(scale, &end, 10);
        if (*end || n < 1 || n > 8)
            fail_script(0, std::string("MIRTEL_SCALE is \"") + scale +
                               "\"; it must be a whole number from 1 to 8");
        g_png_scale = static_cast<int>(n);
    }
    read_script(path);
    MirtelSetEndHook(script_verdict);
    for (const Step& step : g_steps) {
        play(step);
        if (step.kind == Step::Close) return;
    }
    // What the last keys started (a save, say) finishes before the window
    // closes; a program that ends meanwhile ends the run as it is.
    MirtelWaitIdle(kWaitLimitMs);
    MirtelPostClose();
}

}  // namespace
}  // namespace mirtel

// Plays the script on the calling thread, to its end.
extern "C" __attribute__((visibility("default"))) void mirtel_script_run(const char* path) {
    mirtel::run_script(std::string(path));
}
