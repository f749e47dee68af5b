// Paints reach the terminal: a burst of paints, each answered once its dots
// are in the picture and written to the terminal afterwards, ends with the
// terminal showing the last picture. The window system runs with the
// terminal front-end in a child process on a pseudo-terminal; the test reads
// what it writes and plays it onto a screen of cells.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/window.h"
#include "support/child_process.h"

namespace {

using testing_support::eventually;

constexpr int kColumns = 140, kRows = 40;

// Three pictures as screen bitmaps (0 = lit): two that differ in a field,
// painted in turn, and the last one, unlike both.
struct Pictures {
    uint8_t a[1024], b[1024], last[1024];
    Pictures() {
        std::memset(a, 0xFF, sizeof a);
        std::memcpy(b, a, sizeof b);
        for (int y = 24; y < 32; ++y)
            for (int k = 5; k < 7; ++k) b[y * 16 + k] = 0x00;
        for (int i = 0; i < 1024; ++i) last[i] = static_cast<uint8_t>(i * 37 + (i >> 4));
    }
};
const Pictures g_pictures;
std::atomic<const uint8_t*> g_shown{g_pictures.a};
int g_report = -1;

intptr_t painting_proc(pw::Hwnd hwnd, unsigned msg, uintptr_t wparam, intptr_t lparam) {
    if (msg == pw::WM_PAINT) {
        pw::Rect region;
        if (pw::begin_paint(hwnd, &region)) {
            pw::stretch_bitmap(hwnd, g_shown.load(), region);
            pw::end_paint(hwnd);
        }
        return 0;
    }
    if (msg == pw::WM_CLOSE) pw::post_quit(0);
    return pw::def_window_proc(hwnd, msg, wparam, lparam);
}

// The child: the window, then from another thread (as the terminal thread
// repaints) a burst of paints ending with the last picture.
[[noreturn]] void run_child(int terminal, int report_fd) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    g_report = report_fd;
    dup2(terminal, 0);
    dup2(terminal, 1);
    setenv("MIRTEL_FRONTEND", "tty", 1);
    setenv("TERM", "xterm", 1);
    pw::register_class("TtyPaintTest", painting_proc);
    pw::Hwnd frame = pw::create_window("TtyPaintTest", 0, 0, 0, 256, 128);
    if (!frame || pw::frontend_name() != "tty") _exit(2);
    pw::show_window(frame);
    std::thread([frame] {
        for (int i = 0; i < 400; ++i) {
            g_shown = i % 2 ? g_pictures.b : g_pictures.a;
            pw::invalidate(frame, nullptr, false);
            pw::update_window(frame);
        }
        g_shown = g_pictures.last;
        pw::invalidate(frame, nullptr, false);
        pw::update_window(frame);
        if (write(g_report, "done\n", 5) != 5) _exit(3);
    }).detach();
    _exit(pw::run_message_loop());
}

// The cells a stream of terminal output leaves: cursor moves and characters
// (UTF-8); other sequences (colours, modes, clearing) are passed over.
std::vector<std::u32string> play(const std::string& out) {
    std::vector<std::u32string> cells(kRows, std::u32string(kColumns, U' '));
    int row = 0, column = 0;
    for (size_t i = 0; i < out.size();) {
        auto c = static_cast<unsigned char>(out[i]);
        if (c == 0x1b && i + 1 < out.size() && out[i + 1] == '[') {
            size_t end = i + 2;
            while (end < out.size() && !(out[end] >= 0x40 && out[end] <= 0x7e)) ++end;
            if (end < out.size() && out[end] == 'H') {
                int r = 1, col = 1;
                std::sscanf(out.c_str() + i + 2, "%d;%d", &r, &col);
                row = r - 1;
                column = col - 1;
            }
            i = end + 1;
            continue;
        }
        if (c == 0x1b) {
            i += 2;
            continue;
        }
        char32_t ch = c;
        int extra = c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra) ch = c & (extra == 2 ? 0x0F : 0x1F);
        for (int k = 1; k <= extra && i + k < out.size(); ++k)
            ch = (ch << 6) | (static_cast<unsigned char>(out[i + k]) & 0x3F);
        i += 1 + extra;
        if (c < 0x20) continue;
        if (row >= 0 && row < kRows && column >= 0 && column < kColumns) cells[row][column] = ch;
        ++column;
    }
    return cells;
}

// Whether the cells show the screen bitmap: half blocks, without colours the
// unlit dots drawn in the foreground.
bool shows(const std::vector<std::u32string>& cells, const uint8_t bits[1024]) {
    const int x0 = (kColumns - 128) / 2, y0 = (kRows - 34) / 2 + 1;
    auto lit = [&](int x, int y) { return !((bits[y * 16 + x / 8] >> (7 - x % 8)) & 1); };
    for (int r = 0; r < 32; ++r)
        for (int x = 0; x < 128; ++x) {
            const bool top = lit(x, 2 * r), bottom = lit(x, 2 * r + 1);
            const char32_t want = top && bottom     ? U' '
                                  : !top && !bottom ? U'\u2588'
                                  : top             ? U'\u2584'
                                                    : U'\u2580';
            if (cells[y0 + r][x0 + x] != want) return false;
        }
    return true;
}

TEST(TtyPaint, ABurstOfPaintsEndsWithTheLastPictureShown) {
    winsize ws{};
    ws.ws_col = kColumns;
    ws.ws_row = kRows;
    int master = -1, slave = -1, reports[2];
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    ASSERT_EQ(pipe(reports), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(master);
        close(reports[0]);
        run_child(slave, reports[1]);
    }
    close(slave);
    close(reports[1]);
    // Everything the front-end writes, read as it comes so that it never blocks.
    std::string out, report;
    auto read_some = [&] {
        pollfd p[2] = {{master, POLLIN, 0}, {reports[0], POLLIN, 0}};
        if (poll(p, 2, 50) <= 0) return;
        char buf[65536];
        ssize_t n;
        if ((p[0].revents & POLLIN) && (n = read(master, buf, sizeof buf)) > 0)
            out.append(buf, static_cast<size_t>(n));
        if ((p[1].revents & POLLIN) && (n = read(reports[0], buf, sizeof buf)) > 0)
            report.append(buf, static_cast<size_t>(n));
    };
    EXPECT_TRUE(eventually([&] {
        read_some();
        return report == "done\n";
    }));
    EXPECT_TRUE(eventually([&] {
        read_some();
        return shows(play(out), g_pictures.last);
    })) << "the terminal does not show the last picture";
    // And it stays: nothing older arrives after it.
    for (int i = 0; i < 10; ++i) read_some();
    EXPECT_TRUE(shows(play(out), g_pictures.last));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(master);
    close(reports[0]);
}

}  // namespace
