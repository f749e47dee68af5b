#include "window.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "clock.h"
#include "frontend.h"
#include "handoff.h"
#include "paint_handshake.h"

namespace pw {
namespace {

// Only posted messages are stored in the queue; next_message makes WM_PAINT, WM_TIMER and WM_QUIT
// on the spot from the shared state.
struct Message {
    Hwnd hwnd;
    unsigned msg;
    uintptr_t wparam;
    intptr_t lparam;
};

// A slot with id 0 is free, which is why set_timer refuses that id.
struct Timer {
    Hwnd hwnd = 0;
    unsigned id = 0;
    unsigned period_ms = 0;
    Clock::time_point due;
};

struct Window {
    bool used = false;
    Hwnd parent = 0;
    int width = 0, height = 0;
    bool visible = false;
    Rect invalid;  // empty = valid
    std::string title;
};

constexpr int kMaxWindows = 8;
constexpr int kMaxTimers = 16;
// Key-downs from the front-end beyond this many waiting are dropped: a
// flood of input (a paste, a stuck key) costs no memory and the close
// request is not kept waiting behind it.
constexpr unsigned kMaxQueuedKeys = 512;
// How long a busy window thread goes at most without reading input, and
// without presenting what it painted.
constexpr auto kPollEvery = std::chrono::milliseconds(1);
constexpr auto kPresentEvery = std::chrono::milliseconds(1);

bool is_key(unsigned msg) {
    return msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
}

// Everything below is shared by the window thread and its callers.
std::mutex g_mutex;
std::deque<Message> g_queue;
unsigned g_queued_keys = 0;  // key-downs in g_queue
Timer g_timers[kMaxTimers];
Window g_windows[kMaxWindows + 1];  // index = handle
std::string g_class_name;
WndProc g_proc = nullptr;
Hwnd g_frame = 0;
bool g_quit = false;
int g_quit_code = 0;
// The advance of a stopped clock (clock.h) whose due timers the window
// thread has delivered, and whether its loop runs to do so.
bool g_loop_running = false;
uint64_t g_clock_caught_up = 0;
std::condition_variable g_clock_seen;

// Set when the loop starts; the terminal thread may already be asking.
std::atomic<std::thread::id> g_window_thread;
// The front-end lives as long as the process: at a normal exit the window
// thread may still wait inside it while static destructors run.
// It is chosen once and never freed.
class KeptFrontend {
  public:
    // Takes over the pointer without deleting an earlier one. A null result leaves the holder
    // false, so choose_frontend can try the next kind.
    KeptFrontend& operator=(std::unique_ptr<Frontend> f) {
        frontend_ = f.release();
        return *this;
    }
    explicit operator bool() const { return frontend_ != nullptr; }
    Frontend* operator->() const { return frontend_; }

  private:
    Frontend* frontend_ = nullptr;
};
KeptFrontend g_frontend;
std::string g_frontend_name;
uint8_t g_picture[128 * 64];  // the front-end's picture, 1 = lit
// Window thread: the dots painted into the picture and not yet presented.
Rect g_unpresented;

PaintHandshake g_paint;
// Window thread: whether the WM_PAINT in hand began a paint at all.
bool g_paint_begun = false;

// The window thread sleeps on g_wake (handoff.h) while it has nothing to do;
// whatever gives it work bumps the word once the work is in place. It spins
// first right after it has handled a message, never while idle.
WaitWord g_wake;
SpinLimit g_wake_spin;
uint32_t g_wake_seen = 0;  // window thread: the word when it last looked for work
// Set while the window thread sleeps (in the front-end's wait); a wake then
// also goes through the front-end.
std::atomic<bool> g_window_asleep{false};
std::atomic<uint64_t> g_wakeups{0};

// The result is the bounding box: {0,0,10,10} and {20,5,30,8} give {0,0,30,10}. Empty inputs are
// skipped, or a valid window's zero rectangle would stretch every region to the origin.
Rect unite(const Rect& a, const Rect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

// The caller holds g_mutex, since the slot may be freed by another thread.
bool valid_handle(Hwnd h) {
    return h >= 1 && h <= kMaxWindows && g_windows[h].used;
}

std::atomic<EndHandler> g_end_handler{nullptr};

void choose_frontend() {
    if (!g_frontend) g_frontend = pw::choose_frontend(&g_frontend_name);
}

// Window thread: sleeps until woken or timeout_ms passed. Right after it has
// handled a message it spins first: a paint, a key-down or an end request is
// often answered at once with more work (the next field's repaint, the
// redrawn menu), and a thread that is still awake needs no wake-up.
void wait_for_work(uint32_t seen, int timeout_ms, bool spin) {
    const auto t0 = Clock::now();
    if (spin && g_wake.spin(seen, g_wake_spin)) return;
    g_wake_seen = seen;
    g_window_asleep.store(true, std::memory_order_seq_cst);
    if (g_wake.value() == seen) g_frontend->wait(timeout_ms);
    g_window_asleep.store(false, std::memory_order_relaxed);
    g_wakeups.fetch_add(1, std::memory_order_relaxed);
    if (spin && g_wake.value() != seen)
        g_wake_spin.slept(static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count()));
}

// Window thread: the front-end shows what was painted since it last
// presented (SDL's window update, the terminal's write). A paint counts as
// done once its dots are in the picture, so its caller goes on meanwhile.
// The window thread presents as soon as no paint follows within its spin
// (a field drawn after another is painted first, and one presentation shows
// both), and while paints keep coming at least every kPresentEvery. Nothing
// is lost: the picture presented is always the latest, and the window
// thread presents before it sleeps.
Clock::time_point g_presented;

void present_unpresented() {
    const Rect r = g_unpresented;
    g_unpresented = Rect{};
    g_presented = Clock::now();
    if (!r.empty() && g_frontend) g_frontend->present(g_picture, r.left, r.top, r.right, r.bottom);
}

bool presentation_overdue() {
    return !g_unpresented.empty() && Clock::now() - g_presented >= kPresentEvery;
}

// Window thread: the next message, in the order the terminal software
// expects: a requested update first, then posted messages, then paint, then
// due timers. Blocks until there is one.
Message next_message() {
    bool spin = true;  // once, after the message just handled; never while idle
    // The front-end's input is read after every sleep, and while the thread
    // stays busy (paint after paint) at least every millisecond: reading it
    // costs system calls that a paint answered at once does not need.
    static Clock::time_point polled;
    bool woke = false;
    for (;;) {
        const uint32_t seen = g_wake.value();
        const auto now = Clock::now();
        if (g_frontend && (woke || now - polled >= kPollEvery)) {
            g_frontend->poll();
            polled = now;
        }
        int timeout = -1;
        bool caught_up = false;
        bool have = false;
        Message m{};
        {
            std::lock_guard lock(g_mutex);
            Hwnd display = 0;
            for (Hwnd h = 1; h <= kMaxWindows; ++h)
                if (g_windows[h].used && !g_windows[h].invalid.empty()) display = h;
            if (g_quit) {
                m = {0, WM_QUIT, static_cast<uintptr_t>(g_quit_code), 0};
                have = true;
            } else if (g_paint.wanted() && display) {
                m = {display, WM_PAINT, 0, 0};
                have = true;
            } else {
                if (g_paint.wanted()) {
                    // Nothing left to paint: answered by an empty paint.
                    g_paint.begin();
                    g_paint.end();
                }
                if (!g_queue.empty()) {
                    m = g_queue.front();
                    g_queue.pop_front();
                    if (is_key(m.msg)) --g_queued_keys;
                    have = true;
                } else if (display) {
                    m = {display, WM_PAINT, 0, 0};
                    have = true;
                }
            }
            uint64_t advances;
            const auto now = clock_now(&advances);
            Clock::time_point first = Clock::time_point::max();
            for (Timer& t : g_timers) {
                if (have || !t.id) continue;
                if (t.due <= now) {
                    t.due = now + std::chrono::milliseconds(t.period_ms);
                    m = {t.hwnd, WM_TIMER, t.id, 0};
                    have = true;
                } else {
                    first = std::min(first, t.due);
                }
            }
            if (!have && advances > g_clock_caught_up) {
                g_clock_caught_up = advances;
                caught_up = true;
            }
            if (!have && first != Clock::time_point::max()) {
                auto us =
                    std::chrono::duration_cast<std::chrono::microseconds>(first - now).count();
                timeout = static_cast<int>((us + 999) / 1000);
            }
        }
        if (caught_up) g_clock_seen.notify_all();
        if (have) return m;
        if (!g_unpresented.empty()) {
            // More work coming at once goes first; else the picture now.
            if (!spin || !g_wake.spin(seen, g_wake_spin)) present_unpresented();
            spin = false;
            continue;
        }
        wait_for_work(seen, timeout, spin);
        spin = false;
        woke = true;
    }
}

void wake_window_thread() {
    g_wake.bump();
    if (g_frontend && g_window_asleep.load(std::memory_order_seq_cst)) g_frontend->wake();
}

}  // namespace

// Holds one class at a time; a second registration fails until the first is removed. The caller
// becomes the window thread already here, so update_window paints directly on it even before the
// loop runs.
bool register_class(const char* name, WndProc proc) {
    std::lock_guard lock(g_mutex);
    if (g_proc || !name || !proc) return false;
    g_class_name = name;
    g_proc = proc;
    set_window_thread();
    return true;
}

void unregister_class(const char* name) {
    std::lock_guard lock(g_mutex);
    if (name && g_class_name == name) {
        g_proc = nullptr;
        g_class_name.clear();
    }
}

// Takes the lowest free handle, so handles are reused after destroy_window. The position is
// ignored. Returns 0 for an unknown class, a full table or a front-end that does not open.
Hwnd create_window(const char* class_name, Hwnd parent, int, int, int width, int height) {
    Hwnd h = 0;
    WndProc proc;
    {
        std::lock_guard lock(g_mutex);
        if (!g_proc || !class_name || g_class_name != class_name) return 0;
        for (Hwnd i = 1; i <= kMaxWindows && !h; ++i)
            if (!g_windows[i].used) h = i;
        if (!h) return 0;
        g_windows[h] = Window{};
        g_windows[h].used = true;
        g_windows[h].parent = parent;
        g_windows[h].width = width;
        g_windows[h].height = height;
        proc = g_proc;
    }
    if (!parent) {
        choose_frontend();
        // A failed open frees the reserved slot before the window procedure has heard of the
        // window.
        if (!g_frontend->open(width, height)) {
            std::lock_guard lock(g_mutex);
            g_windows[h].used = false;
            return 0;
        }
        std::lock_guard lock(g_mutex);
        if (!g_frame) g_frame = h;
    }
    // Sent directly rather than queued, so the window has handled WM_CREATE before the caller gets
    // its handle.
    proc(h, WM_CREATE, 0, 0);
    return h;
}

// Works depth first: if window 1 has child 2, then 2 gets WM_DESTROY and loses its slot before 1
// does. The lock is dropped around each recursion and each procedure call, as both lock it again.
void destroy_window(Hwnd hwnd) {
    WndProc proc;
    bool frame;
    {
        std::lock_guard lock(g_mutex);
        if (!valid_handle(hwnd)) return;
        proc = g_proc;
        frame = hwnd == g_frame;
    }
    // Children go first, as their parent takes them with it.
    for (Hwnd h = 1; h <= kMaxWindows; ++h) {
        bool child;
        {
            std::lock_guard lock(g_mutex);
            child = g_windows[h].used && g_windows[h].parent == hwnd;
        }
        if (child) destroy_window(h);
    }
    // The slot is still in use here, so the procedure can still query the window while handling
    // WM_DESTROY.
    if (proc) proc(hwnd, WM_DESTROY, 0, 0);
    std::lock_guard lock(g_mutex);
    g_windows[hwnd] = Window{};
    // Timers go with the window, or a later window given the same handle would receive their
    // ticks.
    for (Timer& t : g_timers)
        if (t.hwnd == hwnd) t = Timer{};
    // With g_frame at 0, further keys and close requests are dropped. The front-end object is
    // kept, and a new parentless window opens it again.
    if (frame) {
        g_frame = 0;
        if (g_frontend) g_frontend->close();
    }
}

void set_window_text(Hwnd hwnd, const char* text) {
    {
        std::lock_guard lock(g_mutex);
        if (!valid_handle(hwnd)) return;
        g_windows[hwnd].title = text ? text : "";
    }
    if (hwnd == g_frame && g_frontend) g_frontend->set_title(text ? text : "");
}

bool get_client_rect(Hwnd hwnd, Rect* out) {
    std::lock_guard lock(g_mutex);
    if (!valid_handle(hwnd) || !out) return false;
    *out = {0, 0, g_windows[hwnd].width, g_windows[hwnd].height};
    return true;
}

// Only records the size; nothing is invalidated, so a repaint needs its own invalidate call.
void set_window_size(Hwnd hwnd, int width, int height) {
    std::lock_guard lock(g_mutex);
    if (!valid_handle(hwnd)) return;
    g_windows[hwnd].width = width;
    g_windows[hwnd].height = height;
}

void show_window(Hwnd hwnd) {
    bool frame;
    {
        std::lock_guard lock(g_mutex);
        if (!valid_handle(hwnd)) return;
        g_windows[hwnd].visible = true;
        frame = hwnd == g_frame;
    }
    if (frame && g_frontend) g_frontend->show();
}

void screen_size(int* width, int* height) {
    choose_frontend();
    g_frontend->screen_size(width, height);
}

intptr_t def_window_proc(Hwnd hwnd, unsigned msg, uintptr_t, intptr_t) {
    switch (msg) {
        case WM_CLOSE:
            destroy_window(hwnd);
            return 0;
        case WM_PAINT: {
            Rect r;
            // Paints nothing, but the pair validates the window and answers a waiting
            // update_window.
            if (begin_paint(hwnd, &r)) end_paint(hwnd);
            return 0;
        }
        default:
            return 0;
    }
}

void post_message(Hwnd hwnd, unsigned msg, uintptr_t wparam, intptr_t lparam) {
    {
        std::lock_guard lock(g_mutex);
        g_queue.push_back({hwnd, msg, wparam, lparam});
        if (is_key(msg)) ++g_queued_keys;
    }
    wake_window_thread();
}

void post_quit(int exit_code) {
    {
        std::lock_guard lock(g_mutex);
        // A flag rather than a queued message, so a second call before the loop sees it merely
        // replaces the exit code.
        g_quit = true;
        g_quit_code = exit_code;
    }
    wake_window_thread();
}

void set_window_thread() {
    g_window_thread = std::this_thread::get_id();
}

bool is_window_thread() {
    return std::this_thread::get_id() == g_window_thread.load();
}

int run_message_loop() {
    choose_frontend();
    set_window_thread();
    {
        std::lock_guard lock(g_mutex);
        g_loop_running = true;
    }
    for (;;) {
        Message m = next_message();
        if (m.msg == WM_QUIT) {
            {
                std::lock_guard lock(g_mutex);
                g_quit = false;
                g_loop_running = false;
            }
            g_paint.end(true);
            g_clock_seen.notify_all();
            return static_cast<int>(m.wparam);
        }
        WndProc proc;
        {
            std::lock_guard lock(g_mutex);
            proc = g_proc;
            if (!valid_handle(m.hwnd)) continue;
        }
        if (m.msg == WM_PAINT) {
            std::lock_guard lock(g_mutex);
            g_paint_begun = false;
        }
        if (proc) proc(m.hwnd, m.msg, m.wparam, m.lparam);
        if (presentation_overdue() && !g_paint.wanted()) present_unpresented();
        if (m.msg == WM_PAINT) {
            // A window procedure that does not paint still validates; one that
            // painted keeps what was invalidated after its paint began.
            std::lock_guard lock(g_mutex);
            if (valid_handle(m.hwnd) && !g_paint_begun) g_windows[m.hwnd].invalid = Rect{};
        }
    }
}

void set_timer(Hwnd hwnd, unsigned id, unsigned ms) {
    {
        std::lock_guard lock(g_mutex);
        Timer* slot = nullptr;
        for (Timer& t : g_timers)
            if (t.id == id && t.hwnd == hwnd) slot = &t;
        for (Timer& t : g_timers)
            if (!slot && !t.id) slot = &t;
        if (!slot || !id) return;
        slot->hwnd = hwnd;
        slot->id = id;
        slot->period_ms = std::max(ms, 1u);
        slot->due = clock_now() + std::chrono::milliseconds(slot->period_ms);
    }
    wake_window_thread();
}

void kill_timer(Hwnd hwnd, unsigned id) {
    std::lock_guard lock(g_mutex);
    for (Timer& t : g_timers)
        if (t.id == id && t.hwnd == hwnd) t = Timer{};
}

// Clips to the client area and adds to the one pending rectangle. In a 256 x 128 window,
// {250,-5,300,20} becomes {250,0,256,20}. A null rectangle means the whole window; one entirely
// outside wakes nobody.
void invalidate(Hwnd hwnd, const Rect* rect, bool) {
    {
        std::lock_guard lock(g_mutex);
        if (!valid_handle(hwnd)) return;
        Window& w = g_windows[hwnd];
        Rect r = rect ? *rect : Rect{0, 0, w.width, w.height};
        r.left = std::max(r.left, 0);
        r.top = std::max(r.top, 0);
        r.right = std::min(r.right, w.width);
        r.bottom = std::min(r.bottom, w.height);
        if (r.empty()) return;
        w.invalid = unite(w.invalid, r);
    }
    wake_window_thread();
}

void update_window(Hwnd hwnd) {
    if (is_window_thread()) {
        bool pending;
        {
            std::lock_guard lock(g_mutex);
            pending = valid_handle(hwnd) && !g_windows[hwnd].invalid.empty();
        }
        if (pending && g_proc) g_proc(hwnd, WM_PAINT, 0, 0);
        present_unpresented();
        return;
    }
    PaintHandshake::Ticket ticket;
    {
        std::lock_guard lock(g_mutex);
        if (!valid_handle(hwnd)) return;
        ticket = g_paint.ask(!g_windows[hwnd].invalid.empty());
    }
    // No wake here: the invalidation has woken the window thread already, and
    // it does not sleep while a region is invalid.
    g_paint.wait(ticket, g_window_asleep);
}

bool begin_paint(Hwnd hwnd, Rect* region) {
    std::lock_guard lock(g_mutex);
    if (!valid_handle(hwnd)) return false;
    g_paint.begin();
    g_paint_begun = true;
    if (region) *region = g_windows[hwnd].invalid;
    g_windows[hwnd].invalid = Rect{};
    return true;
}

namespace {

// The eight dots of a bitmap byte, leftmost first, 1 = lit (a 0 bit).
struct DotRows {
    uint8_t dots[256][8];
    constexpr DotRows() : dots{} {
        for (int byte = 0; byte < 256; ++byte)
            for (int x = 0; x < 8; ++x) dots[byte][x] = ((byte >> (7 - x)) & 1) ? 0 : 1;
    }
};
constexpr DotRows kDotRows;

}  // namespace

void stretch_bitmap(Hwnd hwnd, const uint8_t bits[1024], const Rect& region) {
    int width, height;
    {
        std::lock_guard lock(g_mutex);
        if (!valid_handle(hwnd)) return;
        width = g_windows[hwnd].width;
        height = g_windows[hwnd].height;
    }
    if (width <= 0 || height <= 0 || region.empty()) return;
    // Region in pixels to the dots it touches.
    int left = std::clamp(region.left * 128 / width, 0, 128);
    int right = std::clamp((region.right * 128 + width - 1) / width, 0, 128);
    int top = std::clamp(region.top * 64 / height, 0, 64);
    int bottom = std::clamp((region.bottom * 64 + height - 1) / height, 0, 64);
    {
        // A byte (eight dots) at a time; the bytes at either end only in part.
        std::lock_guard lock(g_mutex);
        const int first_whole = (left + 7) / 8, end_whole = right / 8;
        const int head_end = std::min(right, first_whole * 8);
        const int tail = std::max(end_whole * 8, head_end);
        for (int y = top; y < bottom; ++y) {
            const uint8_t* row = bits + y * 16;
            uint8_t* out = g_picture + y * 128;
            for (int x = left; x < head_end; ++x) out[x] = kDotRows.dots[row[x / 8]][x % 8];
            for (int k = first_whole; k < end_whole; ++k)
                std::memcpy(out + k * 8, kDotRows.dots[row[k]], 8);
            for (int x = tail; x < right; ++x) out[x] = kDotRows.dots[row[x / 8]][x % 8];
        }
    }
    // Presented once the paint has been answered (present_unpresented).
    g_unpresented = unite(g_unpresented, Rect{left, top, right, bottom});
}

void end_paint(Hwnd) {
    g_paint.end();
}

void message_box(const char* text, const char* caption) {
    log_message_box(caption, text);
    choose_frontend();
    g_frontend->message_box(caption ? caption : "", text ? text : "");
}

void beep(unsigned frequency, unsigned ms) {
    choose_frontend();
    g_frontend->beep(frequency, ms);
}

void print_line(const char* bytes, size_t size) {
    if (g_frontend) g_frontend->print_line(bytes, size);
}

void input_key(unsigned vk, bool alt, char32_t ch) {
    Hwnd frame;
    {
        std::lock_guard lock(g_mutex);
        frame = g_frame;
        if (g_queued_keys >= kMaxQueuedKeys) return;
    }
    if (frame) post_message(frame, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, static_cast<intptr_t>(ch));
}

// A close request goes ahead of the keys still waiting.
void input_close() {
    {
        std::lock_guard lock(g_mutex);
        if (!g_frame) return;
        g_queue.push_front({g_frame, WM_CLOSE, 0, 0});
    }
    wake_window_thread();
}

const std::string& frontend_name() {
    return g_frontend_name;
}

void read_picture(uint8_t dots[128 * 64]) {
    // stretch_bitmap writes under the same lock, so the copy never holds a half-written update.
    std::lock_guard lock(g_mutex);
    std::memcpy(dots, g_picture, sizeof g_picture);
}

void shutdown() {
    if (g_frontend) g_frontend->close();
}

void give_back() {
    if (g_frontend) g_frontend->give_back();
}

void set_end_handler(EndHandler handler) {
    g_end_handler = handler;
}

void end_program(int exit_code, const std::string& why) {
    std::fprintf(stderr, "mirtel: %s\n", why.c_str());
    std::fflush(stderr);
    EndHandler handler = g_end_handler;
    if (handler) handler(exit_code);
    _exit(exit_code);
}

void window_catch_up_clock(uint64_t advances) {
    if (is_window_thread()) return;
    wake_window_thread();
    std::unique_lock lock(g_mutex);
    g_clock_seen.wait(lock, [&] { return !g_loop_running || g_clock_caught_up >= advances; });
}

uint64_t window_wakeups() {
    return g_wakeups.load(std::memory_order_relaxed);
}

void sleep_until_woken(int timeout_ms) {
    g_wake.sleep(g_wake_seen, timeout_ms);
}

}  // namespace pw
