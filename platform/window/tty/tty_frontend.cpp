// The terminal front-end: the display drawn with half blocks in the
// terminal the program runs in, keys read from it in raw mode. The window
// thread alone reads the terminal; message boxes are drawn over the picture
// and closed with Enter, which the window thread reads for them.
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "../frontend.h"
#include "../screenshot.h"
#include "../window.h"
#include "tty_keys.h"
#include "tty_screen.h"
#include "tty_terminal.h"

namespace pw {
namespace {

using Clock = std::chrono::steady_clock;

// How long the rest of an escape sequence may take: a lone ESC is the Esc
// key after this.
constexpr auto kSequenceTime = std::chrono::milliseconds(50);
// How long the title row says where a screenshot went.
constexpr auto kNoticeTime = std::chrono::seconds(2);
// A screenshot has the window's size: every dot 2 x 2 pixels.
constexpr int kScreenshotScale = 2;
constexpr unsigned kF12 = 0x7B;

class TtyFrontend final : public Frontend {
  public:
    TtyFrontend(int in, int out, TtyPicture picture)
        : in_(in),
          out_(out),
          screen_(tty_colours(std::getenv("TERM"), std::getenv("COLORTERM"),
                              std::getenv("NO_COLOR")),
                  picture) {}
    ~TtyFrontend() override { close(); }

    bool open(int, int) override {
        std::lock_guard lock(mutex_);
        if (open_) return true;
        if (!tty::enter(in_, out_)) return false;
        open_ = true;
        thread_ = std::this_thread::get_id();
        measure_locked();
        render_locked();
        // It lives as long as the process, as the front-end does.
        std::thread([this] { write_pictures(); }).detach();
        return true;
    }

    void set_title(const char* title) override {
        std::lock_guard lock(mutex_);
        title_ = title;
        if (notice_shown_) return;
        screen_.set_title(title);
        render_locked();
    }

    // The picture goes to the writer thread, which draws what changed and
    // writes it: the window thread (and the terminal thread waiting for its
    // paint) never waits on the terminal. The writer always takes the latest
    // picture, so the last one painted is the one the terminal shows.
    void present(const uint8_t* dots, int, int, int, int) override {
        {
            std::lock_guard lock(pending_mutex_);
            std::memcpy(pending_, dots, sizeof pending_);
            pending_new_ = true;
        }
        pending_cv_.notify_one();
    }

    void wait(int timeout_ms) override {
        if (notice_shown_) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(notice_end_ - Clock::now())
                    .count() +
                1;
            int t = static_cast<int>(std::max<long long>(left, 0));
            timeout_ms = timeout_ms < 0 ? t : std::min(timeout_ms, t);
        }
        if (decoder_.pending()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(sequence_deadline_ -
                                                                              Clock::now())
                            .count() +
                        1;
            int t = static_cast<int>(std::max<long long>(left, 0));
            timeout_ms = timeout_ms < 0 ? t : std::min(timeout_ms, t);
        }
        pollfd fds[2] = {{tty::wake_fd(), POLLIN, 0}, {in_, POLLIN, 0}};
        int n = input_gone_ ? 1 : 2;
        if (::poll(fds, static_cast<nfds_t>(n), timeout_ms) > 0 && n == 2 &&
            (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)))
            input_gone_ = true;
        tty::drain_wake();
    }

    void wake() override { tty::poke(); }

    void poll() override {
        // Without the lock: the writer thread may hold it while it writes.
        if (!open_) return;
        if (input_gone_ && !gone_reported_) {
            // The terminal went away: nobody can use the window any more.
            gone_reported_ = true;
            input_close();
        }
        if (tty::take_resize()) {
            std::lock_guard lock(mutex_);
            measure_locked();
            render_locked();
        }
        if (notice_shown_ && Clock::now() >= notice_end_) {
            std::lock_guard lock(mutex_);
            notice_shown_ = false;
            screen_.set_title(title_);
            render_locked();
        }
        if (tty::take_resumed()) {
            std::lock_guard lock(mutex_);
            screen_.forget();
            render_locked();
        }
        read_input();
    }

    void message_box(const char* caption, const char* text) override {
        std::unique_lock lock(mutex_);
        if (!open_) {
            lock.unlock();
            std::fprintf(stderr, "%s\n", message_box_line(caption, text).c_str());
            std::fflush(stderr);
            return;
        }
        // Boxes close in the order they were queued, so a count tells a caller that its own is
        // closed: ticket 0 waits for closed_tickets_ to reach 1, ticket 1 for 2.
        uint64_t ticket = next_ticket_++;
        boxes_.push_back({caption, text});
        if (boxes_.size() == 1) show_box_locked();
        auto done = [&] { return closed_tickets_ > ticket || !open_; };
        if (std::this_thread::get_id() != thread_) {
            box_closed_.wait(lock, done);
            return;
        }
        // On the window thread nobody else reads the terminal: read it here.
        while (!done()) {
            // poll() and deliver() lock mutex_ themselves, and other threads need it to paint
            // meanwhile.
            lock.unlock();
            wait(-1);
            poll();
            lock.lock();
        }
    }

    void beep(unsigned, unsigned ms) override {
        {
            std::lock_guard lock(mutex_);
            // Under the lock, so the bell byte does not land inside an escape sequence being
            // painted. The sleep comes after the lock is released and does not hold up painting.
            if (open_) tty::write_all(tty::output_fd(), "\a", 1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }

    void give_back() override { tty::leave(); }

    void close() override {
        {
            std::lock_guard lock(mutex_);
            if (!open_) return;
            open_ = false;
            tty::leave();
            box_closed_.notify_all();
        }
        {
            std::lock_guard lock(pending_mutex_);
            writer_stop_ = true;
        }
        pending_cv_.notify_one();
    }

  private:
    struct Box {
        std::string caption, text;
    };

    void measure_locked() {
        winsize ws{};
        // Without a size the screen counts as 0 x 0, which render() treats as too small.
        if (ioctl(tty::output_fd(), TIOCGWINSZ, &ws) != 0) ws = winsize{};
        screen_.resize(ws.ws_col, ws.ws_row);
    }

    void render_locked() {
        if (!open_) return;
        output_.clear();
        screen_.render(&output_);
        if (!output_.empty()) tty::write_picture(output_.data(), output_.size());
    }

    void show_box_locked() {
        if (boxes_.empty())
            screen_.set_box("", "", false);
        else
            screen_.set_box(boxes_.front().caption, boxes_.front().text, true);
        render_locked();
    }

    // The writer thread: each new picture drawn into the terminal, in one
    // write of the cells that changed.
    void write_pictures() {
        uint8_t dots[128 * 64];
        for (;;) {
            {
                std::unique_lock lock(pending_mutex_);
                pending_cv_.wait(lock, [&] { return pending_new_ || writer_stop_; });
                if (writer_stop_) return;
                std::memcpy(dots, pending_, sizeof dots);
                pending_new_ = false;
            }
            std::lock_guard lock(mutex_);
            std::memcpy(picture_, dots, sizeof picture_);
            screen_.set_picture(dots);
            render_locked();
        }
    }

    // Window thread.
    void read_input() {
        char buf[256];
        for (;;) {
            ssize_t n = ::read(in_, buf, sizeof buf);
            if (n <= 0) break;
            size_t used = 0;
            while (used < static_cast<size_t>(n)) {
                // feed() may take less than it is given; deliver() then empties the buffer of
                // whole keys to make room for the rest.
                size_t took = decoder_.feed(buf + used, static_cast<size_t>(n) - used);
                used += took;
                // A buffer full of an unfinished sequence is taken as it is.
                deliver(took == 0);
            }
        }
        if (!decoder_.pending()) {
            sequence_started_ = false;
            return;
        }
        auto now = Clock::now();
        // The time runs from the first call that finds an unfinished sequence. More bytes of it do
        // not extend the time, but a delivered key restarts it for what follows.
        if (!sequence_started_) {
            sequence_started_ = true;
            sequence_deadline_ = now + kSequenceTime;
        } else if (now >= sequence_deadline_) {
            deliver(true);
            sequence_started_ = false;
        }
    }

    void deliver(bool expired) {
        TtyKey key;
        while (decoder_.next(&key, expired)) {
            sequence_started_ = false;
            if (key.kind == TtyKey::Close) {
                input_close();
                continue;
            }
            std::unique_lock lock(mutex_);
            if (boxes_.empty()) {
                lock.unlock();
                // F12 stays the key-down it was; the picture is taken first.
                if (key.vk == kF12 && !key.alt) screenshot();
                input_key(key.vk, key.alt, key.ch);
                continue;
            }
            // A box takes the keys; Enter closes it.
            if (key.vk == 0x0D && !key.alt) {
                boxes_.pop_front();
                ++closed_tickets_;
                show_box_locked();
                box_closed_.notify_all();
            }
        }
    }

    // Window thread: the display into a file, and for a while the title
    // row saying where.
    void screenshot() {
        std::lock_guard lock(mutex_);
        const std::string notice = save_screenshot(picture_, kScreenshotScale);
        notice_shown_ = true;
        notice_end_ = Clock::now() + kNoticeTime;
        screen_.set_title(notice);
        render_locked();
    }

    const int in_, out_;

    std::mutex mutex_;               // everything below that other threads touch
    std::atomic<bool> open_{false};  // changed under the lock; poll() reads it without
    TtyScreen screen_;
    uint8_t picture_[128 * 64] = {};
    std::string title_;
    std::atomic<bool> notice_shown_{false};
    Clock::time_point notice_end_;  // window thread
    std::string output_;
    std::deque<Box> boxes_;
    uint64_t next_ticket_ = 0;
    uint64_t closed_tickets_ = 0;
    std::condition_variable box_closed_;

    // The picture handed from the window thread to the writer thread.
    std::mutex pending_mutex_;
    std::condition_variable pending_cv_;
    uint8_t pending_[128 * 64] = {};
    bool pending_new_ = false;
    bool writer_stop_ = false;

    // Window thread.
    std::thread::id thread_;
    TtyKeyDecoder decoder_;
    bool sequence_started_ = false;
    Clock::time_point sequence_deadline_;
    bool input_gone_ = false;
    bool gone_reported_ = false;
};

}  // namespace

std::unique_ptr<Frontend> make_tty_frontend(std::string* why) {
    // MIRTEL_TTY chooses the picture; without it the larger one that fits.
    const char* asked = std::getenv("MIRTEL_TTY");
    const std::string picture_name = asked ? asked : "";
    TtyPicture picture = TtyPicture::Fit;
    if (picture_name == "blocks")
        picture = TtyPicture::Blocks;
    else if (picture_name == "braille")
        picture = TtyPicture::Braille;
    else if (!picture_name.empty())
        end_program(2, "unknown picture \"" + picture_name +
                           "\" in MIRTEL_TTY (use blocks or braille)");
    if (!isatty(0) || !isatty(1)) {
        *why = "no terminal (standard input and output are not both terminals)";
        return nullptr;
    }
    tty::open_wake_pipe();
    return std::make_unique<TtyFrontend>(0, 1, picture);
}

}  // namespace pw
