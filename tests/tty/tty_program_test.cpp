// The program in a terminal (a tmux pane): the picture drawn with half
// blocks, the close key, a terminal too small, and the terminal given back
// whatever ends the program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "recognise.h"
#include "support/child_process.h"
#include "support/process.h"
#include "support/recording.h"

namespace {

using testing_support::ChildProcess;
using testing_support::eventually;
using testing_support::press_until;
using testing_support::TempDir;

const std::string kUpperHalf = "\u2580";
const std::string kFullBlock = "\u2588";

// A tmux server of the test's own, with one pane running the program. The
// pane shows the program's exit status and the terminal's mode after it.
class Pane {
  public:
    Pane(int width, int height, const std::vector<std::string>& env,
         const std::string& program = BIN_DIR "/korvant") {
        socket_ = dir_.path() + "/tmux";
        std::ofstream script(dir_.path() + "/run.sh");
        script << "ulimit -c 0\n";
        for (const std::string& e : env) script << "export '" << e << "'\n";
        script << "sh -c 'echo $$ > korvant.pid; exec \"$0\"' " << program << "\n"
               << "echo \"EXIT=$?\"\n"
               << "stty -a\n"
               << "exec sleep 600\n";
        script.close();
        tmux({"new-session", "-d", "-x", std::to_string(width), "-y", std::to_string(height), "-c",
              dir_.path(), "sh " + dir_.path() + "/run.sh"});
    }
    ~Pane() { tmux({"kill-server"}); }

    std::string tmux(const std::vector<std::string>& words, bool output = false) const {
        std::vector<std::string> argv{"tmux", "-S", socket_};
        argv.insert(argv.end(), words.begin(), words.end());
        std::string out_file = dir_.path() + "/out";
        std::string command;
        for (const std::string& w : argv) command += "'" + w + "' ";
        if (output) command += "> '" + out_file + "'";
        ChildProcess sh({"sh", "-c", command}, {}, dir_.path());
        sh.wait_for();
        if (!output) return "";
        std::ifstream in(out_file);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string screen(bool colours = false) const {
        std::vector<std::string> w{"capture-pane", "-p"};
        if (colours) w.push_back("-e");
        return tmux(w, true);
    }
    bool shows(const std::string& text) const {
        return eventually([&] { return screen().find(text) != std::string::npos; });
    }
    pid_t program() const {
        pid_t pid = 0;
        eventually([&] {
            std::ifstream in(dir_.path() + "/korvant.pid");
            return static_cast<bool>(in >> pid);
        });
        return pid;
    }
    // The exit status the pane printed, or -1.
    int exit_status() const {
        int status = -1;
        eventually([&] {
            std::string s = screen();
            size_t at = s.find("EXIT=");
            if (at == std::string::npos) return false;
            status = std::atoi(s.c_str() + at + 5);
            return true;
        });
        return status;
    }

    // The folder the program runs in.
    const std::string& folder() const { return dir_.path(); }

  private:
    TempDir dir_;
    std::string socket_;
};

// Lines of the screen holding `count` copies of `cell` in a row.
int rows_of(const std::string& screen, const std::string& cell, int count) {
    std::string run;
    for (int i = 0; i < count; ++i) run += cell;
    int rows = 0;
    std::istringstream in(screen);
    for (std::string line; std::getline(in, line);)
        if (line.find(run) != std::string::npos) ++rows;
    return rows;
}

// The display read back from a pane without colours, in display memory
// layout (8 pages of 128 columns, bit 0 on top, 1 = lit): full block = both
// dots unlit, upper half = the top one unlit, lower half = the bottom one
// unlit, blank = both lit.
std::vector<uint8_t> display_of(const std::string& screen, int width, int height) {
    std::vector<std::string> lines;
    std::istringstream in(screen);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::vector<uint8_t> display(1024, 0);
    int x0 = (width - 128) / 2, y0 = (height - 34) / 2 + 1;
    for (int row = 0; row < 32; ++row) {
        std::string line = y0 + row < static_cast<int>(lines.size()) ? lines[y0 + row] : "";
        int column = 0;
        for (size_t i = 0; i < line.size() && column < x0 + 128; ++column) {
            bool top_lit = true, bottom_lit = true;
            if (line.compare(i, 3, kFullBlock) == 0) top_lit = bottom_lit = false;
            if (line.compare(i, 3, kUpperHalf) == 0) top_lit = false;
            if (line.compare(i, 3, "\u2584") == 0) bottom_lit = false;
            i += static_cast<unsigned char>(line[i]) >= 0x80 ? 3 : 1;
            int x = column - x0;
            if (x < 0) continue;
            for (int half = 0; half < 2; ++half) {
                int y = 2 * row + half;
                if (half ? bottom_lit : top_lit) display[(y / 8) * 128 + x] |= 1 << (y % 8);
            }
        }
        // Blanks the pane left out at the end of the line are lit dots.
        for (int x = std::max(column - x0, 0); x < 128; ++x)
            for (int half = 0; half < 2; ++half) {
                int y = 2 * row + half;
                display[(y / 8) * 128 + x] |= 1 << (y % 8);
            }
    }
    return display;
}

std::string text_of(const Pane& pane) {
    std::string text;
    for (const std::string& line :
         mirtel::recognise_text(display_of(pane.screen(), 140, 40).data()))
        text += line + "\n";
    return text;
}

bool pane_reads(const Pane& pane, const std::string& words) {
    return eventually([&] { return text_of(pane).find(words) != std::string::npos; });
}

void expect_terminal_given_back(const Pane& pane, const char* how) {
    std::string screen = pane.screen();
    EXPECT_NE(screen.find(" icanon"), std::string::npos) << how << "\n" << screen;
    EXPECT_NE(screen.find(" echo "), std::string::npos) << how;
    EXPECT_EQ(screen.find("-icanon"), std::string::npos) << how;
    EXPECT_EQ(screen.find(" -echo "), std::string::npos) << how;
    // Cursor shown, normal screen.
    EXPECT_EQ(pane.tmux({"display", "-p", "#{cursor_flag} #{alternate_on}"}, true), "1 0\n") << how;
}

TEST(TtyProgram, PictureInColourAndTheCloseKey) {
    Pane pane(140, 40,
              {"MIRTEL_FRONTEND=tty", "TERM=xterm-256color", "COLORTERM=truecolor", "NO_COLOR="});
    ASSERT_TRUE(pane.shows("Ctrl+Q: close")) << pane.screen();
    EXPECT_TRUE(pane.shows("TERMINAL  EMULATOR"));
    // The 64 dot rows as 32 rows of 128 upper half blocks, the top dot in
    // the foreground colour and the bottom one in the background colour:
    // black for lit dots, pale green for unlit ones.
    EXPECT_TRUE(eventually([&] { return rows_of(pane.screen(), kUpperHalf, 128) == 32; }))
        << pane.screen();
    EXPECT_TRUE(eventually([&] {
        return pane.screen(true).find("38;2;0;0;0") != std::string::npos;
    })) << "no lit dot once the menu shows";
    std::string colours = pane.screen(true);
    EXPECT_NE(colours.find("38;2;160;208;112"), std::string::npos);
    EXPECT_NE(colours.find("48;2;160;208;112"), std::string::npos);
    EXPECT_NE(colours.find("48;2;0;0;0"), std::string::npos);
    EXPECT_EQ(pane.tmux({"display", "-p", "#{cursor_flag} #{alternate_on}"}, true), "0 1\n");

    pane.tmux({"send-keys", "C-q"});
    EXPECT_EQ(pane.exit_status(), 0);
    expect_terminal_given_back(pane, "Ctrl+Q");
}

TEST(TtyProgram, OutputWhileDrawnAppearsWhenTheTerminalIsGivenBack) {
    Pane pane(140, 40, {"MIRTEL_FRONTEND=tty", "TERM=screen", "COLORTERM=", "NO_COLOR="},
              BIN_DIR "/tty_printing_host");
    ASSERT_TRUE(pane_reads(pane, "DRAWN")) << pane.screen();
    // What the program printed does not tear the picture.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::string drawn = pane.screen();
    EXPECT_EQ(drawn.find("WHILE-DRAWN"), std::string::npos) << drawn;

    pane.tmux({"send-keys", "C-q"});
    EXPECT_EQ(pane.exit_status(), 0);
    EXPECT_TRUE(pane.shows("PRINTED-WHILE-DRAWN")) << pane.screen();
    EXPECT_TRUE(pane.shows("ERROR-WHILE-DRAWN")) << pane.screen();
    expect_terminal_given_back(pane, "Ctrl+Q");
}

TEST(TtyProgram, MainMenuKeysAndTheEndByConfirmation) {
    Pane pane(140, 40, {"MIRTEL_FRONTEND=tty", "TERM=screen", "COLORTERM=", "NO_COLOR="});
    for (const char* words : {"ПОДКЛЮЧ.", "Подключения", "Инкассация", "Авторизация"})
        EXPECT_TRUE(pane_reads(pane, words)) << words << "\n" << text_of(pane) << pane.screen();
    // Esc is Cancel: the finish confirmation; Enter confirms, and the program
    // switches itself off.
    EXPECT_TRUE(press_until(
        [&] {
            pane.tmux({"send-keys", "Escape"});
        },
        [&] { return text_of(pane).find("Завершить") != std::string::npos; }))
        << text_of(pane);
    EXPECT_TRUE(press_until(
        [&] {
            pane.tmux({"send-keys", "Enter"});
        },
        [&] { return pane.screen().find("EXIT=") != std::string::npos; }));
    EXPECT_EQ(pane.exit_status(), 0);
    expect_terminal_given_back(pane, "switched off");
}

TEST(TtyProgram, TerminalGivenBackWhateverEndsTheProgram) {
    struct End {
        const char* how;
        const char* key;  // sent to the pane, or null
        int signal;       // sent to the program, or 0
        bool clean;       // ends like the close box, exit code 0
    };
    const End ends[] = {
        {"Ctrl+C", "C-c", 0, true},           {"SIGTERM", nullptr, SIGTERM, true},
        {"SIGHUP", nullptr, SIGHUP, true},    {"SIGSEGV", nullptr, SIGSEGV, false},
        {"SIGABRT", nullptr, SIGABRT, false},
    };
    for (const End& end : ends) {
#if defined(__SANITIZE_THREAD__)
        // The thread sanitizer's own report of a crash signal sent from
        // outside can hang the program; the crash rows are for other builds.
        if (!end.clean) continue;
#endif
        Pane pane(140, 40, {"MIRTEL_FRONTEND=tty", "TERM=screen", "COLORTERM=", "NO_COLOR="});
        ASSERT_TRUE(pane.shows("Ctrl+Q: close")) << end.how;
        pid_t pid = pane.program();
        ASSERT_GT(pid, 0);
        if (end.key) pane.tmux({"send-keys", end.key});
        if (end.signal) kill(pid, end.signal);
        int status = pane.exit_status();
        if (end.clean)
            EXPECT_EQ(status, 0) << end.how;
        else
            EXPECT_NE(status, 0) << end.how;
        expect_terminal_given_back(pane, end.how);
    }
}

TEST(TtyProgram, TerminalGivenBackWhenTheHostServicesAreMissing) {
    // The program, the emulator library and the file API without the host
    // services beside them.
    TempDir bin;
    namespace fs = std::filesystem;
    for (const char* file : {"korvant", "libmirtel.so.1", "libranvik.so"})
        fs::copy_file(std::string(BIN_DIR) + "/" + file, bin.file(file));
    Pane pane(140, 40,
              {"MIRTEL_FRONTEND=tty", "TERM=screen", "COLORTERM=", "NO_COLOR=", "LD_LIBRARY_PATH="},
              bin.file("korvant"));
    EXPECT_EQ(pane.exit_status(), 3) << pane.screen();
    EXPECT_TRUE(pane.shows("libpellisto.so"));
    expect_terminal_given_back(pane, "missing host services");
}

// A line of /proc/PID/status ("VmHWM:") as a number of KiB; 0 if absent.
[[maybe_unused]] long status_kib(pid_t pid, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
    return 0;
}

// Bytes the process has read so far.
long bytes_read(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/io");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("rchar:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

TEST(TtyProgram, InputFloodLeavesTheCloseKeyAndMemoryAlone) {
    struct Flood {
        const char* how;
        std::string bytes;
    };
    const Flood floods[] = {
        {"pasted digits", std::string(1 << 20, '0')},
        {"an endless escape sequence", "\x1b[" + std::string(1 << 20, '1')},
    };
    for (const Flood& flood : floods) {
        Pane pane(140, 40, {"MIRTEL_FRONTEND=tty", "TERM=screen", "COLORTERM=", "NO_COLOR="});
        ASSERT_TRUE(pane.shows("Ctrl+Q: close")) << flood.how;
        pid_t pid = pane.program();
        TempDir dir;
        std::ofstream(dir.file("flood")) << flood.bytes;
        long before = bytes_read(pid);
        pane.tmux({"load-buffer", "-b", "flood", dir.file("flood")});
        pane.tmux({"paste-buffer", "-b", "flood"});
        EXPECT_TRUE(eventually(
            [&] { return bytes_read(pid) - before >= static_cast<long>(flood.bytes.size()); },
            std::chrono::seconds(20)))
            << flood.how << ": the input was not read";
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // What is queued is bounded: no memory per input byte.
        EXPECT_LT(status_kib(pid, "VmHWM:"), 16 * 1024) << flood.how;
#endif
        pane.tmux({"send-keys", "C-q"});
        EXPECT_EQ(pane.exit_status(), 0) << flood.how << ": Ctrl+Q was not acted on";
        expect_terminal_given_back(pane, flood.how);
    }
}

TEST(TtyProgram, StopAndContinueStormLeavesTheTerminalRaw) {
    Pane pane(140, 40, {"MIRTEL_FRONTEND=tty", "TERM=screen", "COLORTERM=", "NO_COLOR="});
    ASSERT_TRUE(pane.shows("Ctrl+Q: close"));
    pid_t pid = pane.program();
    std::string tty = pane.tmux({"display", "-p", "#{pane_tty}"}, true);
    tty = tty.substr(0, tty.find('\n'));
    for (int storm = 0; storm < 30; ++storm) {
        for (int i = 0; i < 20; ++i) {
            kill(pid, SIGTSTP);
            kill(pid, SIGCONT);
        }
        // Continued (a stop handled after the last continue stops it again,
        // so continue until it runs), the terminal in raw mode. However long
        // a loaded machine takes to deliver the signals, the program that
        // still runs must come back to raw mode: no deadline but its end.
        termios mode{};
        bool raw_again = false, running = true;
        while (!raw_again && running) {
            kill(pid, SIGCONT);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            int fd = open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
            raw_again = fd >= 0 && tcgetattr(fd, &mode) == 0 && !(mode.c_lflag & ICANON) &&
                        !(mode.c_lflag & ECHO);
            if (fd >= 0) close(fd);
            running = kill(pid, 0) == 0;
        }
        ASSERT_TRUE(raw_again) << "storm " << storm << ": the terminal left in cooked mode";
    }
    // A stop still on its way (a sanitizer runs signal handlers late) may stop
    // the program once more after the check: keep it continued until it ends.
    std::atomic<bool> ended{false};
    std::thread continuer([&] {
        while (!ended) {
            kill(pid, SIGCONT);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    // Ctrl+Q pressed while such a stop holds reaches a terminal given back
    // to its own mode, where it is the flow-control character and never
    // reaches the program: press it again, as a user would.
    bool exited = false;
    for (int press = 0; press < 20 && !exited; ++press) {
        pane.tmux({"send-keys", "C-q"});
        exited = eventually([&] { return pane.screen().find("EXIT=") != std::string::npos; },
                            std::chrono::milliseconds(1000));
    }
    int status = pane.exit_status();
    ended = true;
    continuer.join();
    EXPECT_EQ(status, 0);
    expect_terminal_given_back(pane, "after the storms");
}

TEST(TtyProgram, TooSmallThenLargeEnough) {
    Pane pane(
        100, 30,
        {"MIRTEL_FRONTEND=tty", "MIRTEL_TTY=blocks", "TERM=screen", "COLORTERM=", "NO_COLOR="});
    ASSERT_TRUE(pane.shows("128 x 34")) << pane.screen();
    EXPECT_TRUE(pane.shows("100 x 30"));
    EXPECT_EQ(rows_of(pane.screen(), kFullBlock, 16), 0);

    // A resize draws the picture.
    pane.tmux({"resize-window", "-x", "140", "-y", "40"});
    EXPECT_TRUE(pane.shows("Ctrl+Q: close")) << pane.screen();
    EXPECT_TRUE(pane_reads(pane, "Подключения")) << pane.screen();
    EXPECT_EQ(pane.screen().find("128 x 34"), std::string::npos);

    pane.tmux({"send-keys", "C-q"});
    EXPECT_EQ(pane.exit_status(), 0);
    expect_terminal_given_back(pane, "Ctrl+Q after a resize");
}

}  // namespace

namespace {

// Characters typed in the terminal, Cyrillic among them (UTF-8), go into a
// text entry as typed: a connection's name.
TEST(TtyProgram, TypedCyrillicName) {
    Pane pane(140, 40, {"MIRTEL_FRONTEND=tty", "TERM=screen", "COLORTERM=", "NO_COLOR="});
    ASSERT_TRUE(pane_reads(pane, "Подключения")) << text_of(pane);
    auto step = [&](const std::vector<std::string>& keys, const char* then) {
        std::vector<std::string> words{"send-keys"};
        words.insert(words.end(), keys.begin(), keys.end());
        return press_until([&] { pane.tmux(words); },
                           [&] { return text_of(pane).find(then) != std::string::npos; });
    };
    // One key at a time: a menu empties the key queue when it redraws.
    ASSERT_TRUE(step({"Enter"}, "Добавить")) << text_of(pane);
    ASSERT_TRUE(step({"Enter"}, "Исход. подкл.")) << text_of(pane);
    const std::string types = pane.screen();
    ASSERT_TRUE(press_until(
        [&] {
            pane.tmux({"send-keys", "7"});
        },
        [&] { return pane.screen() != types; }));
    ASSERT_TRUE(step({"Enter"}, ">Ethernet")) << text_of(pane);
    for (int i = 0; i < 8; ++i) pane.tmux({"send-keys", "BSpace"});
    pane.tmux({"send-keys", "-l", "Сеть-Юг 1"});
    ASSERT_TRUE(pane_reads(pane, ">Сеть-Юг 1")) << text_of(pane);
    ASSERT_TRUE(step({"Enter"}, "Размер пакета")) << text_of(pane);
    ASSERT_TRUE(step({"Escape"}, "2.Сеть-Юг 1")) << text_of(pane);
    pane.tmux({"send-keys", "C-q"});
    EXPECT_EQ(pane.exit_status(), 0);
}

}  // namespace

namespace {

// F12 writes the display into the working folder as the window's picture
// (256 x 128) and the title row says where for a while; the key does nothing
// else.
TEST(TtyProgram, F12TakesAScreenshot) {
    Pane pane(140, 40, {"MIRTEL_FRONTEND=tty", "TERM=screen", "COLORTERM=", "NO_COLOR="});
    ASSERT_TRUE(pane_reads(pane, "Подключения")) << text_of(pane);
    pane.tmux({"send-keys", "F12"});
    ASSERT_TRUE(pane.shows("Screenshot: ")) << pane.screen();
    std::string screen = pane.screen();
    size_t at = screen.find("Screenshot: ") + 12;
    std::string shot = screen.substr(at, screen.find_first_of(" \n", at) - at);
    ASSERT_TRUE(std::filesystem::exists(shot)) << shot;
    EXPECT_NE(shot.find("/screenshot-"), std::string::npos);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, shot.c_str()));
    EXPECT_EQ(image.width, 256u);
    EXPECT_EQ(image.height, 128u);
    image.format = PNG_FORMAT_GRAY;
    std::vector<unsigned char> grey(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr));
    // Its dots, each 2 x 2, are the pane's.
    std::vector<uint8_t> display(1024, 0);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x)
            if (grey[(2 * y) * 256 + 2 * x] == 0) display[(y / 8) * 128 + x] |= 1 << (y % 8);
    EXPECT_EQ(display, display_of(pane.screen(), 140, 40));
    EXPECT_TRUE(pane.shows("TERMINAL  EMULATOR")) << pane.screen();
    EXPECT_TRUE(pane_reads(pane, "Подключения")) << text_of(pane);
    pane.tmux({"send-keys", "C-q"});
    EXPECT_EQ(pane.exit_status(), 0);
}

}  // namespace

namespace {

// The display's dots from the half-block frame a key script's `screen` prints.
std::vector<uint8_t> display_of_frame(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("│", 0) == 0) lines.push_back(line);
    std::vector<uint8_t> display(1024, 0);
    for (int row = 0; row < 32 && row < static_cast<int>(lines.size()); ++row) {
        size_t i = std::string("│").size();
        for (int x = 0; x < 128; ++x) {
            const std::string cell = lines[row].substr(i, 3);
            bool top = cell == "█" || cell == "▀", bottom = cell == "█" || cell == "▄";
            i += cell[0] == ' ' ? 1 : 3;
            for (int half = 0; half < 2; ++half)
                if (half ? bottom : top)
                    display[((2 * row + half) / 8) * 128 + x] |= 1 << ((2 * row + half) % 8);
        }
    }
    return display;
}

// The display read back from a pane showing the braille picture (lit dots
// raised), in display memory layout.
std::vector<uint8_t> display_of_braille(const std::string& screen, int width, int height) {
    std::vector<std::string> lines;
    std::istringstream in(screen);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    const int rows = height > 17 ? 18 : 17;
    const int x0 = (width - 64) / 2, y0 = (height - rows) / 2 + 1;
    std::vector<uint8_t> display(1024, 0);
    static constexpr uint8_t kBit[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
    for (int row = 0; row < 16; ++row) {
        const std::string line = y0 + row < static_cast<int>(lines.size()) ? lines[y0 + row] : "";
        size_t i = 0;
        for (int column = 0; column < x0 + 64 && i < line.size(); ++column) {
            const auto b = [&](size_t k) { return static_cast<unsigned char>(line[i + k]); };
            unsigned bits = 0;
            if (b(0) == 0xE2 && (b(1) & 0xFC) == 0xA0) bits = ((b(1) & 0x03) << 6) | (b(2) & 0x3F);
            i += b(0) >= 0x80 ? 3 : 1;
            const int x = column - x0;
            if (x < 0) continue;
            for (int dy = 0; dy < 4; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    if (bits & kBit[dy][dx]) {
                        const int y = 4 * row + dy;
                        display[(y / 8) * 128 + 2 * x + dx] |= 1 << (y % 8);
                    }
        }
    }
    return display;
}

// A terminal smaller than 128 x 34 gets the braille picture, dot for dot the
// display; enlarged it gets the half blocks, and back.
TEST(TtyProgram, BrailleInASmallTerminal) {
    TempDir dir;
    testing_support::RunResult headless = testing_support::run_program(
        BIN_DIR "/korvant", dir.path(), {"MIRTEL_FRONTEND=headless", "MIRTEL_SCRIPT=-"},
        "wait\nscreen\n");
    ASSERT_EQ(headless.exit_code, 0) << headless.err;
    const std::vector<uint8_t> menu = display_of_frame(headless.out);
    ASSERT_NE(std::count(menu.begin(), menu.end(), 0), 1024);

    Pane pane(80, 24, {"MIRTEL_FRONTEND=tty", "TERM=screen", "COLORTERM=", "NO_COLOR="});
    ASSERT_TRUE(pane.shows("Ctrl+Q: close")) << pane.screen();
    EXPECT_TRUE(eventually([&] { return display_of_braille(pane.screen(), 80, 24) == menu; }))
        << pane.screen();
    pane.tmux({"resize-window", "-x", "140", "-y", "40"});
    EXPECT_TRUE(eventually([&] { return display_of(pane.screen(), 140, 40) == menu; }))
        << pane.screen();
    pane.tmux({"resize-window", "-x", "64", "-y", "17"});
    EXPECT_TRUE(eventually([&] { return display_of_braille(pane.screen(), 64, 17) == menu; }))
        << pane.screen();
    pane.tmux({"resize-window", "-x", "60", "-y", "17"});
    EXPECT_TRUE(pane.shows("64 x 17")) << pane.screen();
    pane.tmux({"send-keys", "C-q"});
    EXPECT_EQ(pane.exit_status(), 0);
}

// MIRTEL_TTY forces one picture; another name stops the program.
TEST(TtyProgram, PictureChosenByName) {
    {
        Pane pane(140, 40,
                  {"MIRTEL_FRONTEND=tty", "MIRTEL_TTY=braille", "TERM=screen",
                   "COLORTERM=", "NO_COLOR="});
        ASSERT_TRUE(pane.shows("Ctrl+Q: close")) << pane.screen();
        EXPECT_TRUE(pane.shows("\u28FF")) << pane.screen();
        EXPECT_EQ(rows_of(pane.screen(), kUpperHalf, 1), 0);
        pane.tmux({"send-keys", "C-q"});
        EXPECT_EQ(pane.exit_status(), 0);
    }
    {
        Pane pane(
            80, 24,
            {"MIRTEL_FRONTEND=tty", "MIRTEL_TTY=blocks", "TERM=screen", "COLORTERM=", "NO_COLOR="});
        EXPECT_TRUE(pane.shows("128 x 34")) << pane.screen();
        pane.tmux({"send-keys", "C-q"});
        EXPECT_EQ(pane.exit_status(), 0);
    }
    Pane pane(80, 24, {"MIRTEL_FRONTEND=tty", "MIRTEL_TTY=dots", "TERM=screen"});
    EXPECT_EQ(pane.exit_status(), 2);
    EXPECT_TRUE(pane.shows("MIRTEL_TTY")) << pane.screen();
}

}  // namespace

namespace {

// A session in the terminal recorded with MIRTEL_RECORD, then played again
// headless: typed characters, digits typed ahead in one burst while the entry
// redraws, and the close key.
TEST(TtyRecord, SessionPlaysAgainHeadless) {
    const std::string clock = "PELLISTO_CLOCK=2026-01-05 10:00:00";
    Pane pane(140, 40,
              {"MIRTEL_FRONTEND=tty", "TERM=screen",
               "COLORTERM=", "NO_COLOR=", "MIRTEL_RECORD=session.txt", clock});
    ASSERT_TRUE(pane_reads(pane, "Подключения")) << text_of(pane);
    auto step = [&](const std::vector<std::string>& keys, const char* then) {
        std::vector<std::string> words{"send-keys"};
        words.insert(words.end(), keys.begin(), keys.end());
        return press_until([&] { pane.tmux(words); },
                           [&] { return text_of(pane).find(then) != std::string::npos; });
    };
    ASSERT_TRUE(step({"Enter"}, "Добавить")) << text_of(pane);
    ASSERT_TRUE(step({"Enter"}, "Исход. подкл.")) << text_of(pane);
    ASSERT_TRUE(step({"7"}, "▶ 7.Ethernet")) << text_of(pane);
    ASSERT_TRUE(step({"Enter"}, ">Ethernet")) << text_of(pane);
    for (int i = 0; i < 8; ++i) pane.tmux({"send-keys", "BSpace"});
    pane.tmux({"send-keys", "-l", "Юг"});
    ASSERT_TRUE(pane_reads(pane, ">Юг")) << text_of(pane);
    ASSERT_TRUE(step({"Enter"}, "Размер пакета")) << text_of(pane);
    ASSERT_TRUE(step({"Enter"}, "1024")) << text_of(pane);
    // One write: the keys after the first come while the entry redraws.
    pane.tmux({"send-keys", "BSpace", "BSpace", "BSpace", "BSpace", "1", "5", "0", "0", "Enter"});
    ASSERT_TRUE(pane_reads(pane, "▶ 1.Размер пакета")) << text_of(pane);
    ASSERT_TRUE(step({"Escape"}, "2.Юг")) << text_of(pane);
    pane.tmux({"send-keys", "C-q"});
    ASSERT_EQ(pane.exit_status(), 0);

    const std::string recording = pane.folder() + "/session.txt";
    const std::string words = testing_support::file_bytes(recording);
    EXPECT_NE(words.find("\ntype Юг\n"), std::string::npos) << words;
    EXPECT_NE(words.find("\nahead "), std::string::npos) << words;
    EXPECT_NE(words.find("\nclose\n"), std::string::npos) << words;
    testing_support::expect_replayed(pane.folder(), recording, {clock});
}

}  // namespace
