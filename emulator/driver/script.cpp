// Plays a key script into the window thread and prints what the display
// shows. Each key waits until the terminal waits for a key with an empty
// queue, so a run is deterministic. A module of its own beside the library,
// loaded only for a script run; it reaches the library through its host calls.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "mirtel.h"
#include "png_writer.h"
#include "recognise.h"
#include "virtual_keys.h"

namespace mirtel {
namespace {

// The failure text in wait_idle spells this limit out in seconds, so change both together.
constexpr unsigned kWaitLimitMs = 10000;

struct KeyName {
    const char* name;
    unsigned vk;
};

constexpr KeyName kKeys[] = {
    {"Backspace", pw::vk::kBack},  {"Tab", pw::vk::kTab},         {"Enter", pw::vk::kReturn},
    {"NumEnter", pw::vk::kReturn}, {"Shift", pw::vk::kShift},     {"Ctrl", pw::vk::kControl},
    {"Alt", pw::vk::kMenu},        {"Esc", pw::vk::kEscape},      {"Space", pw::vk::kSpace},
    {"PageUp", pw::vk::kPrior},    {"PageDown", pw::vk::kNext},   {"End", pw::vk::kEnd},
    {"Home", pw::vk::kHome},       {"Left", pw::vk::kLeft},       {"Up", pw::vk::kUp},
    {"Right", pw::vk::kRight},     {"Down", pw::vk::kDown},       {"Insert", pw::vk::kInsert},
    {"Delete", pw::vk::kDelete},   {"NumMul", pw::vk::kMultiply}, {"NumAdd", pw::vk::kAdd},
    {"NumSub", pw::vk::kSubtract}, {"NumDot", pw::vk::kDecimal},  {"NumDiv", pw::vk::kDivide},
    {"Comma", pw::vk::kOemComma},  {"Minus", pw::vk::kOemMinus},  {"Period", pw::vk::kOemPeriod},
};

// Names are case-sensitive and the table is searched first. On failure *vk is left as it was.
bool key_code(const std::string& name, unsigned* vk) {
    for (const KeyName& k : kKeys)
        if (name == k.name) return *vk = k.vk, true;
    // Digit and capital letter keys use their ASCII character as the key code, so "A" is accepted
    // and "a" is not.
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') return *vk = name[0], true;
    if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') return *vk = name[0], true;
    if (name.size() == 4 && name.compare(0, 3, "Num") == 0 && name[3] >= '0' && name[3] <= '9')
        return *vk = pw::vk::kNumpad0 + (name[3] - '0'), true;
    // A lone "F" has already matched as a letter. "F12" gives kF1 + 11, while "F13" and "F1x" fall
    // through to false, the latter because strtol stops before the end of the string.
    if (name.size() >= 2 && name[0] == 'F') {
        char* end = nullptr;
        long n = std::strtol(name.c_str() + 1, &end, 10);
        if (*end == 0 && n >= 1 && n <= 12)
            return *vk = pw::vk::kF1 + static_cast<unsigned>(n - 1), true;
    }
    return false;
}

[[noreturn]] void fail(unsigned line, const std::string& what) {
    std::fflush(stdout);
    if (line)
        std::fprintf(stderr, "script line %u: %s\n", line, what.c_str());
    else
        std::fprintf(stderr, "script: %s\n", what.c_str());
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

void write_screen_png(unsigned line, const std::string& path) {
    uint8_t dots[128 * 64];
    MirtelReadPicture(dots);
    std::vector<uint8_t> rgb(256 * 128 * 3);
    // Each dot becomes a 2 x 2 block of pixels: pixel (5, 3) takes dot (2, 1). Lit dots are black
    // on a light green ground.
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 256; ++x) {
            bool lit = dots[(y / 2) * 128 + x / 2];
            uint8_t* p = &rgb[(y * 256 + x) * 3];
            p[0] = lit ? 0 : 160;
            p[1] = lit ? 0 : 208;
            p[2] = lit ? 0 : 112;
        }
    std::string error;
    if (!pw::write_png(path, 256, 128, rgb.data(), &error)) fail(line, error);
}

// The text must lie within one recognised line. An empty text matches as soon as the screen holds
// any line at all.
bool screen_contains(const std::string& text) {
    uint8_t display[1024];
    MirtelReadDisplay(display);
    for (const std::string& l : recognise_text(display))
        if (l.find(text) != std::string::npos) return true;
    return false;
}

// Runs one line; returns false when the line closed the window.
bool run_line(unsigned number, const std::string& line) {
    // The comment is cut before the words are read, so a '#' cannot be part of an expected text or
    // a file name.
    std::string body = line.substr(0, line.find('#'));
    std::istringstream words(body);
    std::string word;
    while (words >> word) {
        if (word == "wait") {
            wait_idle(number);
        } else if (word == "sleep") {
            std::string ms;
            char* end = nullptr;
            // A missing number gives -1 and leaves end null. "10x" is refused because end stops at
            // the x.
            long n = (words >> ms) ? std::strtol(ms.c_str(), &end, 10) : -1;
            if (n < 0 || !end || *end) fail(number, "sleep needs a number of milliseconds");
            std::this_thread::sleep_for(std::chrono::milliseconds(n));
        } else if (word == "screen") {
            wait_idle(number);
            std::fputs(screen_text().c_str(), stdout);
            std::fflush(stdout);
        } else if (word == "png") {
            std::string path;
            if (!(words >> path)) fail(number, "png needs a file name");
            wait_idle(number);
            write_screen_png(number, path);
        } else if (word == "expect") {
            std::string text;
            // Takes the rest of the line, so no command can follow expect on it. Blanks at both
            // ends are dropped, as is the '\r' of a file with CRLF line ends, but inner spaces
            // count.
            std::getline(words, text);
            size_t start = text.find_first_not_of(" \t");
            text = start == std::string::npos ? "" : text.substr(start);
            while (!text.empty() &&
                   (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
                text.pop_back();
            wait_idle(number);
            if (!screen_contains(text)) {
                // The screen goes out before the failure message, to show what was there instead.
                std::fputs(screen_text().c_str(), stdout);
                fail(number, "expected \"" + text + "\" on the screen");
            }
        } else if (word == "close") {
            MirtelPostClose();
            // Skips the remaining words and lines, and keeps run_script from posting a second
            // close.
            return false;
        } else {
            // "Alt+F4" looks up "F4" and posts it with the Alt flag set, whereas a bare "Alt" is a
            // key of its own from the table.
            bool alt = word.compare(0, 4, "Alt+") == 0;
            unsigned vk = 0;
            if (!key_code(alt ? word.substr(4) : word, &vk))
                fail(number, "unknown word \"" + word + "\"");
            // The wait comes before the key, not after it, so the key's effect is awaited by the
            // next command that waits. Neither sleep nor close does, so a script that needs its
            // last key handled should end with "wait".
            wait_idle(number);
            MirtelPostKey(vk, alt ? 1 : 0);
        }
    }
    return true;
}

void run_script(std::string path) {
    std::ifstream file;
    std::istream* in = &std::cin;
    if (path != "-") {
        file.open(path);
        if (!file) fail(0, "cannot read " + path);
        in = &file;
    }
    std::string line;
    unsigned number = 0;
    while (std::getline(*in, line)) {
        ++number;
        if (!run_line(number, line)) return;
    }
    // getline stops alike at the end of input and on a read error, and bad() tells them apart. A
    // script that simply runs out closes the window as if it ended with "close".
    if (in->bad()) fail(number, "cannot read " + path);
    MirtelPostClose();
}

}  // namespace
}  // namespace mirtel

extern "C" __attribute__((visibility("default"))) void mirtel_script_start(const char* path) {
    // The path is copied into a string before the thread starts, so the caller's pointer need not
    // outlive this call. Detaching lets the call return at once while the script plays.
    std::thread(mirtel::run_script, std::string(path)).detach();
}
