/*
 * Runs a small window system on fixed tables of windows and timers and one message queue, all
 * shared under g_mutex. The window thread sits in run_message_loop, takes the next message and
 * hands it to the single registered window procedure, while other threads post messages,
 * invalidate regions and wake it through the front-end. A paint goes from invalidate through
 * WM_PAINT to begin_paint, stretch_bitmap and end_paint, which releases threads waiting in
 * update_window. The mutex is not recursive, so the window procedure is called with it unlocked.
 */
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

#include "frontend.h"

namespace pw {
namespace {

using Clock = std::chrono::steady_clock;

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

// Everything below is shared by the window thread and its callers.
std::mutex g_mutex;
// Notified when a paint ends, when an update request turns out to need no paint, and when the loop
// ends. Waiters recheck their own condition, as one notification wakes all of them.
std::condition_variable g_painted;
std::deque<Message> g_queue;
Timer g_timers[kMaxTimers];
// Slot 0 stays unused because handle 0 means no window.
Window g_windows[kMaxWindows + 1];  // index = handle
std::string g_class_name;
WndProc g_proc = nullptr;
Hwnd g_frame = 0;
bool g_quit = false;
int g_quit_code = 0;
bool g_loop_ended = false;
// Update requests are numbered: update_window takes the next number, and g_update_done is the
// highest one answered. The two are equal when nobody is owed a paint.
uint64_t g_update_requested = 0;
uint64_t g_update_done = 0;
std::string g_box_log;
unsigned g_box_count = 0;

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

// Window-thread paint state: the update requests the paint in hand answers,
// whether a paint is under way, how many paints have ended, and whether the
// WM_PAINT in hand began a paint at all.
uint64_t g_paint_ticket = 0;
bool g_painting = false;
uint64_t g_paints_ended = 0;
bool g_paint_begun = false;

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

bool has_display() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

// Decides once; later calls return at once. A front-end named in the environment is binding and
// ends the process with code 2 if it cannot start, whereas an automatic choice falls back from sdl
// to tty to headless.
void choose_frontend() {
    if (g_frontend) return;
    const char* forced = std::getenv("MIRTEL_FRONTEND");
    std::string name;
    if (forced && *forced) {
        name = forced;
        if (name != "sdl" && name != "tty" && name != "headless") {
            std::fprintf(stderr,
                         "mirtel: unknown front-end \"%s\" in MIRTEL_FRONTEND "
                         "(use sdl, tty or headless)\n",
                         forced);
            std::fflush(stderr);
            _exit(2);
        }
    } else if (has_display()) {
        name = "sdl";
    } else if (isatty(0) && isatty(1)) {
        name = "tty";
    } else {
        name = "headless";
    }
    if (name == "sdl") g_frontend = make_sdl_frontend();
    // A display that cannot be reached leaves the terminal, if there is one.
    if (!g_frontend && name == "sdl" && !(forced && *forced) && isatty(0) && isatty(1))
        name = "tty";
    if (name == "tty") g_frontend = make_tty_frontend();
    if (!g_frontend) {
        if (forced && *forced && name != "headless") {
            std::fprintf(stderr, "mirtel: the %s front-end cannot start here\n", name.c_str());
            std::fflush(stderr);
            _exit(2);
        }
        name = "headless";
        g_frontend = make_headless_frontend();
    }
    g_frontend_name = name;
}

// Window thread: the next message, in the order the terminal software
// expects: a requested update first, then posted messages, then paint, then
// due timers. Blocks until there is one.
Message next_message() {
    for (;;) {
        // Called without g_mutex, because input_key and input_close lock it themselves.
        if (g_frontend) g_frontend->poll();
        int timeout = -1;
        {
            std::lock_guard lock(g_mutex);
            // Quit overtakes everything, including messages posted before it.
            if (g_quit) return {0, WM_QUIT, static_cast<uintptr_t>(g_quit_code), 0};
            Hwnd display = 0;
            // The scan does not stop at the first hit, so the highest invalid handle wins: with
            // windows 1 and 3 invalid, 3 is painted first.
            for (Hwnd h = 1; h <= kMaxWindows; ++h)
                if (g_windows[h].used && !g_windows[h].invalid.empty()) display = h;
            if (g_update_requested != g_update_done) {
                if (display) return {display, WM_PAINT, 0, 0};
                // Nothing is left to paint, so the request counts as answered; otherwise its
                // caller would wait for a paint that never comes.
                g_update_done = g_update_requested;
                g_painted.notify_all();
            }
            if (!g_queue.empty()) {
                Message m = g_queue.front();
                g_queue.pop_front();
                return m;
            }
            if (display) return {display, WM_PAINT, 0, 0};
            auto now = Clock::now();
            Clock::time_point first = Clock::time_point::max();
            for (Timer& t : g_timers) {
                if (!t.id) continue;
                if (t.due <= now) {
                    // The next due time counts from now, not from the missed one, so a late timer
                    // does not fire in a burst. With a period of 100 ms, due at 1000 and seen at
                    // 1350, it sends one message and is next due at 1450.
                    t.due = now + std::chrono::milliseconds(t.period_ms);
                    return {t.hwnd, WM_TIMER, t.id, 0};
                }
                first = std::min(first, t.due);
            }
            if (first != Clock::time_point::max()) {
                auto ms =
                    std::chrono::duration_cast<std::chrono::microseconds>(first - now).count();
                // Rounds up to whole milliseconds: 1500 microseconds become 2 ms. Rounding down
                // would end the wait before the timer is due and spin with a timeout of 0.
                timeout = static_cast<int>((ms + 999) / 1000);
            }
        }
        // Work may arrive between the unlock and this call, so a wake() made in that gap has to
        // end the wait too. The timeout is still -1 when no timer is set.
        g_frontend->wait(timeout);
    }
}

void wake_window_thread() {
    if (g_frontend) g_frontend->wake();
}

}  // namespace

// Keeps each box on one line: a newline becomes a backslash and an n, and carriage returns are
// dropped. Null arguments count as empty text.
std::string message_box_line(const char* caption, const char* text) {
    std::string line = "message box: ";
    line += caption ? caption : "";
    line += ": ";
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == '\n')
            line += "\\n";
        else if (*p != '\r')
            line += *p;
    }
    return line;
}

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
        // The handle is not checked here; run_message_loop drops the message if the window is gone
        // by then.
        g_queue.push_back({hwnd, msg, wparam, lparam});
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
    for (;;) {
        Message m = next_message();
        if (m.msg == WM_QUIT) {
            std::lock_guard lock(g_mutex);
            g_quit = false;
            g_loop_ended = true;
            // Releases every thread still waiting in update_window, since no paint will follow.
            // g_loop_ended stays set, so later calls from other threads return at once.
            g_update_done = g_update_requested;
            g_painted.notify_all();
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
            // Cleared before the dispatch so that afterwards it tells whether this WM_PAINT
            // reached begin_paint.
            g_paint_begun = false;
        }
        if (proc) proc(m.hwnd, m.msg, m.wparam, m.lparam);
        if (m.msg == WM_PAINT) {
            // A window procedure that does not paint still validates; one that
            // painted keeps what was invalidated after its paint began.
            std::lock_guard lock(g_mutex);
            if (valid_handle(m.hwnd) && !g_paint_begun) g_windows[m.hwnd].invalid = Rect{};
        }
    }
}

// Setting an existing id again restarts that timer with the new period. With id 0 or all slots
// taken, nothing is set.
void set_timer(Hwnd hwnd, unsigned id, unsigned ms) {
    {
        std::lock_guard lock(g_mutex);
        Timer* slot = nullptr;
        // The search for the same timer must finish before a free slot is considered, or one id
        // could occupy two slots.
        for (Timer& t : g_timers)
            if (t.id == id && t.hwnd == hwnd) slot = &t;
        for (Timer& t : g_timers)
            if (!slot && !t.id) slot = &t;
        if (!slot || !id) return;
        slot->hwnd = hwnd;
        slot->id = id;
        // A period of 0 would be due on every pass and keep the loop from ever sleeping.
        slot->period_ms = std::max(ms, 1u);
        slot->due = Clock::now() + std::chrono::milliseconds(slot->period_ms);
    }
    // The window thread may be asleep with a timeout worked out before this timer existed.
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
    // The window thread calls the procedure itself; waiting here would block the only thread that
    // can paint.
    if (is_window_thread()) {
        bool pending;
        {
            std::lock_guard lock(g_mutex);
            pending = valid_handle(hwnd) && !g_windows[hwnd].invalid.empty();
        }
        if (pending && g_proc) g_proc(hwnd, WM_PAINT, 0, 0);
        return;
    }
    std::unique_lock lock(g_mutex);
    if (!valid_handle(hwnd) || g_loop_ended) return;
    if (g_windows[hwnd].invalid.empty()) {
        // The window thread may already have taken the region: wait for that paint.
        if (!g_painting) return;
        // Compares a count instead of watching g_painting, because another paint may have begun by
        // the time this thread runs again.
        uint64_t ended = g_paints_ended;
        g_painted.wait(lock, [&] { return g_paints_ended != ended || g_loop_ended; });
        return;
    }
    // A request is met by a paint that began after it was made. If requests 4 and 5 are open when
    // a paint begins, its end releases both; if 5 arrives during the paint, only 4 is released.
    uint64_t ticket = ++g_update_requested;
    lock.unlock();
    wake_window_thread();
    lock.lock();
    g_painted.wait(lock, [&] { return g_update_done >= ticket || g_loop_ended; });
}

bool begin_paint(Hwnd hwnd, Rect* region) {
    std::lock_guard lock(g_mutex);
    if (!valid_handle(hwnd)) return false;
    // Request number and region are taken under one lock, so the paint answers exactly the
    // requests made before it. Clearing the region now, not in end_paint, keeps whatever is
    // invalidated while painting.
    g_paint_ticket = g_update_requested;
    g_painting = true;
    g_paint_begun = true;
    if (region) *region = g_windows[hwnd].invalid;
    g_windows[hwnd].invalid = Rect{};
    return true;
}

// Updates only the dots under the region in g_picture, then passes the front-end that dot
// rectangle. The other dots keep their earlier values.
void stretch_bitmap(Hwnd hwnd, const uint8_t bits[1024], const Rect& region) {
    int width, height;
    {
        std::lock_guard lock(g_mutex);
        if (!valid_handle(hwnd)) return;
        width = g_windows[hwnd].width;
        height = g_windows[hwnd].height;
    }
    // Also guards the divisions below against a width or height of zero.
    if (width <= 0 || height <= 0 || region.empty()) return;
    // Region in pixels to the dots it touches.
    int left = std::clamp(region.left * 128 / width, 0, 128);
    // Left and top round down, right and bottom round up, so partly covered dots are included. In
    // a window 300 pixels wide, pixels 10 to 20 give left 4 and right 9, that is dots 4 to 8.
    int right = std::clamp((region.right * 128 + width - 1) / width, 0, 128);
    int top = std::clamp(region.top * 64 / height, 0, 64);
    int bottom = std::clamp((region.bottom * 64 + height - 1) / height, 0, 64);
    {
        // Dot x = 10 is in byte 1 of its row, shifted right by 5. The bit is inverted, as 0 means
        // lit in the image but 1 means lit in g_picture.
        std::lock_guard lock(g_mutex);
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                g_picture[y * 128 + x] = ((bits[y * 16 + x / 8] >> (7 - x % 8)) & 1) ? 0 : 1;
    }
    if (g_frontend) g_frontend->present(g_picture, left, top, right, bottom);
}

void end_paint(Hwnd) {
    std::lock_guard lock(g_mutex);
    // The maximum keeps the answered number from going back, which would put a met request in
    // doubt again.
    g_update_done = std::max(g_update_done, g_paint_ticket);
    g_painting = false;
    ++g_paints_ended;
    g_painted.notify_all();
}

void message_box(const char* text, const char* caption) {
    std::string line = message_box_line(caption, text);
    {
        // Logged before the box is shown, so message_box_log already has it while the call below
        // blocks.
        std::lock_guard lock(g_mutex);
        g_box_log += line.substr(std::strlen("message box: "));
        g_box_log += '\n';
        ++g_box_count;
    }
    choose_frontend();
    g_frontend->message_box(caption ? caption : "", text ? text : "");
}

std::string message_box_log(unsigned* count) {
    std::lock_guard lock(g_mutex);
    if (count) *count = g_box_count;
    return g_box_log;
}

void beep(unsigned frequency, unsigned ms) {
    choose_frontend();
    g_frontend->beep(frequency, ms);
}

void input_key(unsigned vk, bool alt) {
    Hwnd frame;
    {
        std::lock_guard lock(g_mutex);
        // Copied out first because post_message locks the same mutex. Without a frame the key is
        // dropped.
        frame = g_frame;
    }
    if (frame) post_message(frame, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, 0);
}

void input_close() {
    Hwnd frame;
    {
        std::lock_guard lock(g_mutex);
        frame = g_frame;
    }
    // Only a request: the window procedure decides, and def_window_proc answers it by destroying
    // the window.
    if (frame) post_message(frame, WM_CLOSE, 0, 0);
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

}  // namespace pw
