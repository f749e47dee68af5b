// Keys typed in a terminal reach the window as virtual-key numbers, message
// boxes wait for Enter: the window system runs with the terminal front-end in
// a child process whose terminal is a pseudo-terminal the test types into.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/window.h"
#include "support/child_process.h"

namespace {

using testing_support::eventually;

int g_report = -1;  // child: where the window procedure reports

void report(const std::string& line) {
    std::string l = line + "\n";
    if (write(g_report, l.data(), l.size()) < 0) _exit(3);
}

intptr_t reporting_proc(pw::Hwnd hwnd, unsigned msg, uintptr_t wparam, intptr_t lparam) {
    switch (msg) {
        case pw::WM_KEYDOWN:
        case pw::WM_SYSKEYDOWN: {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%s %02X", msg == pw::WM_SYSKEYDOWN ? "sys" : "key",
                          static_cast<unsigned>(wparam));
            report(buf);
            // F2 asks for a message box from a thread that is not the
            // window thread, as the terminal thread shows them.
            if (wparam == 0x71 && msg == pw::WM_KEYDOWN)
                std::thread([] {
                    pw::message_box("Box text", "Caption");
                    report("box closed");
                }).detach();
            return 0;
        }
        case pw::WM_CLOSE:
            report("close");
            pw::post_quit(0);
            break;
        default:
            break;
    }
    return pw::def_window_proc(hwnd, msg, wparam, lparam);
}

[[noreturn]] void run_child(int terminal, int report_fd) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    g_report = report_fd;
    dup2(terminal, 0);
    dup2(terminal, 1);
    setenv("MIRTEL_FRONTEND", "tty", 1);
    setenv("TERM", "xterm", 1);
    pw::register_class("TtyKeysTest", reporting_proc);
    pw::Hwnd frame = pw::create_window("TtyKeysTest", 0, 0, 0, 256, 128);
    if (!frame || pw::frontend_name() != "tty") _exit(2);
    pw::set_window_text(frame, "TERMINAL  EMULATOR");
    pw::show_window(frame);
    int code = pw::run_message_loop();
    pw::shutdown();
    _exit(code);
}

// The child with the terminal's other side: what the test types, what the
// front-end writes, what the window procedure reports.
class TerminalChild {
  public:
    TerminalChild() {
        winsize ws{};
        ws.ws_col = 140;
        ws.ws_row = 40;
        int slave = -1;
        if (openpty(&master_, &slave, nullptr, nullptr, &ws) != 0) return;
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(master_);
            close(fds[0]);
            run_child(slave, fds[1]);
        }
        close(slave);
        close(fds[1]);
        reports_ = fds[0];
        reader_ = std::thread([this] { read_all(); });
    }
    ~TerminalChild() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        stop_ = true;
        if (reader_.joinable()) reader_.join();
        if (master_ >= 0) close(master_);
        if (reports_ >= 0) close(reports_);
    }
    bool started() const { return pid_ > 0; }

    void type(const std::string& bytes) const {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // The next `count` reports, fewer if they do not come.
    std::vector<std::string> take(size_t count) {
        std::vector<std::string> out;
        eventually([&] {
            std::lock_guard lock(mutex_);
            return lines_.size() >= count;
        });
        std::lock_guard lock(mutex_);
        size_t n = std::min(count, lines_.size());
        out.assign(lines_.begin(), lines_.begin() + static_cast<long>(n));
        lines_.erase(lines_.begin(), lines_.begin() + static_cast<long>(n));
        return out;
    }
    std::vector<std::string> pending() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::string output() {
        std::lock_guard lock(mutex_);
        return output_;
    }
    // The exit status, -1 if it did not end.
    int wait_exit() {
        int status = -1;
        eventually([&] {
            int s;
            if (waitpid(pid_, &s, WNOHANG) != pid_) return false;
            status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
            ended_ = true;
            return true;
        });
        return status;
    }
    termios mode() const {
        termios t{};
        tcgetattr(master_, &t);
        return t;
    }

  private:
    // Drains the terminal, so that the front-end never blocks writing, and
    // collects the reports.
    void read_all() {
        std::string partial;
        while (!stop_) {
            pollfd p[2] = {{master_, POLLIN, 0}, {reports_, POLLIN, 0}};
            if (::poll(p, 2, 50) <= 0) continue;
            char buf[4096];
            if (p[0].revents & POLLIN) {
                ssize_t n = read(master_, buf, sizeof buf);
                if (n > 0) {
                    std::lock_guard lock(mutex_);
                    output_.append(buf, static_cast<size_t>(n));
                }
            }
            if (p[1].revents & POLLIN) {
                ssize_t n = read(reports_, buf, sizeof buf);
                if (n > 0) partial.append(buf, static_cast<size_t>(n));
                for (size_t at; (at = partial.find('\n')) != std::string::npos;) {
                    std::lock_guard lock(mutex_);
                    lines_.push_back(partial.substr(0, at));
                    partial.erase(0, at + 1);
                }
            }
            if ((p[0].revents | p[1].revents) & (POLLHUP | POLLERR) && !(p[0].revents & POLLIN) &&
                !(p[1].revents & POLLIN))
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    int master_ = -1, reports_ = -1;
    pid_t pid_ = -1;
    bool ended_ = false;
    std::atomic<bool> stop_{false};
    std::thread reader_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
    std::string output_;
};

TEST(TtyKeys, TypedKeysBoxesAndTheCloseKey) {
    TerminalChild child;
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(eventually([&] {
        return child.output().find("Ctrl+Q: close") != std::string::npos;
    })) << "the front-end drew nothing";
    EXPECT_FALSE(child.mode().c_lflag & ICANON) << "not in raw mode";
    EXPECT_NE(child.output().find("\x1b="), std::string::npos) << "keypad not in application mode";

    struct Case {
        const char* bytes;
        std::vector<std::string> reports;
    };
    const Case cases[] = {
        {"\x1b[A\x1b[B\x1b[C\x1b[D", {"key 26", "key 28", "key 27", "key 25"}},
        {"\x1bOA\x1bOB", {"key 26", "key 28"}},  // cursor keys in application mode
        {"\r", {"key 0D"}},
        {"\x1b", {"key 1B"}},  // a lone ESC is Esc once no sequence follows
        {"\x7f\x08", {"key 08", "key 08"}},
        {"0.9*", {"key 30", "key BE", "key 39", "key 6A"}},
        {"aZ", {"key 41", "key 5A"}},
        {"\x1bOP\x1bOS\x1b[15~\x1b[21~\x1b[24~",
         {"key 70", "key 73", "key 74", "key 79", "key 7B"}},
        {"\x1b[[A\x1b[[D", {"key 70", "key 73"}},  // Linux console F1, F4
        {"\x1b[11~\x1b[14~", {"key 70", "key 73"}},
        {"\x1bx\x1b[1;3A", {"sys 58", "sys 26"}},  // Alt+X, Alt+Up
        {"\x1b\x1b[B", {"key 1B", "key 28"}},
        {"\xd1\x8e\xd0\xa4", {"key BE", "key 41"}},  // the Russian layout's keys
        // The ends of the Cyrillic range: а я А Я.
        {"\xd0\xb0\xd1\x8f\xd0\x90\xd0\xaf", {"key 46", "key 5A", "key 46", "key 5A"}},
        // The keypad's digits in application mode (Num Lock on): keypad keys,
        // no digits of the main block.
        {"\x1bOp\x1bOt\x1bOy", {"key 60", "key 64", "key 69"}},
    };
    for (const Case& c : cases) {
        child.type(c.bytes);
        EXPECT_EQ(child.take(c.reports.size()), c.reports) << testing::PrintToString(c.bytes);
    }

    // A message box: drawn over the picture, takes the keys, Enter closes it.
    child.type("\x1b[12~");
    EXPECT_EQ(child.take(1), std::vector<std::string>{"key 71"});
    EXPECT_TRUE(eventually([&] { return child.output().find("Box text") != std::string::npos; }));
    EXPECT_NE(child.output().find("Caption"), std::string::npos);
    child.type("5");
    child.type("\r");
    EXPECT_EQ(child.take(1), std::vector<std::string>{"box closed"});
    child.type("6");
    EXPECT_EQ(child.take(1), std::vector<std::string>{"key 36"}) << "the 5 reached the window";

    child.type("\x11");  // Ctrl+Q
    EXPECT_EQ(child.take(1), std::vector<std::string>{"close"});
    EXPECT_EQ(child.wait_exit(), 0);
    EXPECT_TRUE(child.mode().c_lflag & ICANON);
    EXPECT_TRUE(child.mode().c_lflag & ECHO);
    std::string out = child.output();
    EXPECT_NE(out.rfind("\x1b[?1049l"), std::string::npos) << "normal screen not restored";
    EXPECT_NE(out.rfind("\x1b[?25h"), std::string::npos) << "cursor not shown again";
    EXPECT_NE(out.rfind("\x1b>"), std::string::npos) << "keypad left in application mode";
}

}  // namespace
