// The SDL front-end: a fixed-size, always-on-top window that shows every dot
// as a square of pixels, key-downs as virtual-key numbers, SDL message boxes
// and tones. SDL is used on the window thread only, apart from SDL_PushEvent
// in wake() and the message boxes, which block the thread that shows them.
#include <SDL.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "../frontend.h"
#include "../screenshot.h"
#include "../window.h"
#include "sdl_keys.h"
#include "sdl_tone.h"
#include "sdl_typing.h"
#include "sdl_x11.h"
#include "sdl_zoom.h"

namespace pw {
namespace {

constexpr uint8_t kUnlit[3] = {160, 208, 112};
// While a tone plays the device is paused soon after it ends.
constexpr int kToneServiceMs = 20;
// The class window managers and scripts find the emulator's window by.
constexpr const char* kWindowClass = "TerminalEmulator";
// How long the title says where a screenshot went.
constexpr auto kNoticeTime = std::chrono::seconds(2);

using Clock = std::chrono::steady_clock;

// SDL shows an X11 message box in a child process of its own. The child
// dies with the thread that asked for the box, and so with the program,
// however the program ends.
thread_local bool t_showing_box = false;
pid_t g_box_parent = 0;

void box_child_dies_with_parent() {
    if (!t_showing_box) return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != g_box_parent) _exit(1);  // the parent ended already
}

void display_lost() {
    end_program(4, "the connection to the display was lost");
}

class SdlFrontend final : public Frontend {
  public:
    ~SdlFrontend() override { close(); }

    bool start(std::string* why) {
        std::string bad_scale;
        if (!sdl_scale_from(SDL_getenv("MIRTEL_SCALE"), &scale_, &bad_scale))
            end_program(2, bad_scale);
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        // The library's own handlers end the program on SIGINT and SIGTERM.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // The plain software framebuffer: asked for the window surface, SDL
        // would first try OpenGL, whose software rasteriser starts a thread
        // per core and takes tens of MiB for the same picture.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_SetHint(SDL_HINT_APP_NAME, kWindowClass);
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            *why = std::string("SDL cannot start its video: ") + SDL_GetError();
            return false;
        }
        // Without a display SDL falls back on drivers that show nothing;
        // they serve only when asked for by name.
        const char* driver = SDL_GetCurrentVideoDriver();
        const char* asked = SDL_getenv("SDL_VIDEODRIVER");
        bool invisible =
            driver && (!SDL_strcmp(driver, "offscreen") || !SDL_strcmp(driver, "dummy"));
        if (!driver || (invisible && !(asked && !SDL_strcasecmp(asked, driver)))) {
            *why = std::string("SDL found no display to show a window on (only its \"") +
                   (driver ? driver : "") + "\" driver)";
            SDL_Quit();
            return false;
        }
        wake_event_ = SDL_RegisterEvents(1);
        if (wake_event_ == static_cast<Uint32>(-1)) {
            *why = std::string("SDL has no event number left: ") + SDL_GetError();
            SDL_Quit();
            return false;
        }
        static pthread_once_t once = PTHREAD_ONCE_INIT;
        pthread_once(&once, [] {
            g_box_parent = getpid();
            pthread_atfork(nullptr, nullptr, box_child_dies_with_parent);
        });
        thread_ = std::this_thread::get_id();
        std::lock_guard lock(mutex_);
        live_ = true;
        return true;
    }

    // The window's size follows the scale: 128 x 64 dots of scale x scale.
    bool open(int, int) override {
        if (window_) return true;
        window_ = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 128 * scale_,
                                   64 * scale_, SDL_WINDOW_HIDDEN | SDL_WINDOW_ALWAYS_ON_TOP);
        if (!window_) {
            std::fprintf(stderr, "mirtel: SDL cannot make the window: %s\n", SDL_GetError());
            return false;
        }
        x11_set_class(window_, kWindowClass);
        // Characters typed come as SDL_TEXTINPUT beside the key-downs.
        SDL_StartTextInput();
        // A lost display ends the program at once, touching nothing of the
        // dead connection.
        x11_on_connection_lost(display_lost);
        std::lock_guard lock(mutex_);
        box_parent_ = window_;
        return true;
    }

    void set_title(const char* title) override {
        title_ = title;
        if (window_ && !notice_shown_) SDL_SetWindowTitle(window_, title);
    }

    void show() override {
        if (!window_) return;
        SDL_ShowWindow(window_);
        shown_ = true;
        draw(0, 0, 128, 64);
    }

    void present(const uint8_t* dots, int left, int top, int right, int bottom) override {
        std::memcpy(picture_, dots, sizeof picture_);
        if (shown_) draw(left, top, right, bottom);
    }

    void wait(int timeout_ms) override {
        if (!window_ || closed_) {
            std::unique_lock lock(mutex_);
            auto woken = [&] { return woken_; };
            if (timeout_ms < 0)
                closed_cv_.wait(lock, woken);
            else
                closed_cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), woken);
            woken_ = false;
            return;
        }
        int t = timeout_ms;
        if (tone_.running()) t = t < 0 ? kToneServiceMs : std::min(t, kToneServiceMs);
        if (notice_shown_) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(notice_end_ - Clock::now())
                    .count() +
                1;
            int n = static_cast<int>(std::max<long long>(left, 0));
            t = t < 0 ? n : std::min(t, n);
        }
        SDL_WaitEventTimeout(nullptr, t);
    }

    void wake() override {
        std::lock_guard lock(mutex_);
        if (!live_) {
            woken_ = true;
            closed_cv_.notify_all();
            return;
        }
        // One wake event in the queue is enough.
        if (wake_pending_) return;
        SDL_Event e{};
        e.type = wake_event_;
        if (SDL_PushEvent(&e) == 1) wake_pending_ = true;
    }

    void poll() override {
        if (!window_ || closed_) return;
        tone_.service();
        if (notice_shown_ && Clock::now() >= notice_end_) {
            notice_shown_ = false;
            SDL_SetWindowTitle(window_, title_.c_str());
        }
        bool close_requested = false;
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == wake_event_) {
                std::lock_guard lock(mutex_);
                wake_pending_ = false;
                continue;
            }
            switch (e.type) {
                case SDL_KEYDOWN:
                case SDL_KEYUP:
                    if (e.key.keysym.scancode == SDL_SCANCODE_LALT) left_alt_ = e.key.state;
                    if (e.key.keysym.scancode == SDL_SCANCODE_RALT) right_alt_ = e.key.state;
                    if (e.type == SDL_KEYDOWN && window_key(e.key)) break;
                    // Every key-down, auto-repeated ones too, with the
                    // character it types (the SDL_TEXTINPUT after it).
                    if (e.type == SDL_KEYDOWN)
                        typing_.key_down(sdl_virtual_key(e.key.keysym),
                                         sdl_system_key(e.key.keysym),
                                         (e.key.keysym.mod & KMOD_CTRL) != 0);
                    break;
                case SDL_TEXTINPUT:
                    typing_.text(e.text.text);
                    break;
                case SDL_WINDOWEVENT:
                    if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                        // Alt+F4 must not close the window. A window manager
                        // keeps the F4 press to itself and sends a close
                        // request instead, so an Alt key held at that point
                        // of the event stream marks the shortcut.
                        if (!left_alt_ && !right_alt_) close_requested = true;
                    } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                               e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                               e.window.event == SDL_WINDOWEVENT_RESTORED) {
                        if (shown_) draw(0, 0, 128, 64);
                    }
                    break;
                case SDL_QUIT:  // SDL's own quit request
                    close_requested = true;
                    break;
                default:
                    break;
            }
        }
        typing_.flush();
        if (close_requested) input_close();
    }

    void message_box(const char* caption, const char* text) override {
        SDL_Window* parent;
        {
            std::lock_guard lock(mutex_);
            parent = box_parent_;
        }
        t_showing_box = true;
        int shown = SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption, text, parent);
        t_showing_box = false;
        if (shown != 0) {
            std::fprintf(stderr, "%s\n", message_box_line(caption, text).c_str());
            std::fflush(stderr);
        }
    }

    void beep(unsigned frequency, unsigned ms) override {
        bool here = std::this_thread::get_id() == thread_;
        {
            std::lock_guard lock(mutex_);
            if (!live_) here = false;
        }
        tone_.request(frequency, ms);
        if (here)
            tone_.service();
        else
            wake();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        if (here)
            tone_.service();
        else
            wake();
    }

    void close() override {
        {
            std::lock_guard lock(mutex_);
            if (!live_) return;
            live_ = false;
            box_parent_ = nullptr;
            woken_ = true;
        }
        closed_cv_.notify_all();
        // The window and SDL stay as they are until the process ends, which
        // takes them down with its connection: taking them down here would
        // race with wake-ups sent to the window, and at the end of the
        // program gains nothing. Another thread leaves SDL alone altogether.
        if (std::this_thread::get_id() != thread_) return;
        closed_ = true;
        tone_.close();
    }

    void screen_size(int* width, int* height) override {
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
            *width = mode.w;
            *height = mode.h;
        } else {
            Frontend::screen_size(width, height);
        }
    }

  private:
    // The window's own keys. Ctrl+Plus and Ctrl+Minus zoom and go no
    // further (true); F12 takes a screenshot and still reaches the window
    // system as the key-down it was before.
    bool window_key(const SDL_KeyboardEvent& key) {
        if (int step = sdl_zoom_step(key.keysym)) {
            zoom(step);
            return true;
        }
        // One picture for a held key.
        if (key.keysym.scancode == SDL_SCANCODE_F12 && !key.repeat) screenshot();
        return false;
    }

    // A new dot size, the window resized about its centre.
    void zoom(int step) {
        const int scale = std::clamp(scale_ + step, kMinScale, kMaxScale);
        if (scale == scale_) return;
        int x = 0, y = 0, w = 0, h = 0;
        SDL_GetWindowPosition(window_, &x, &y);
        SDL_GetWindowSize(window_, &w, &h);
        scale_ = scale;
        SDL_SetWindowSize(window_, 128 * scale_, 64 * scale_);
        SDL_SetWindowPosition(window_, x + (w - 128 * scale_) / 2, y + (h - 64 * scale_) / 2);
        if (shown_) draw(0, 0, 128, 64);
    }

    void screenshot() {
        const std::string notice = save_screenshot(picture_, scale_);
        notice_shown_ = true;
        notice_end_ = Clock::now() + kNoticeTime;
        SDL_SetWindowTitle(window_, notice.c_str());
    }

    // Draws the dots of the rectangle onto the window surface, each an
    // integer square of pixels.
    void draw(int left, int top, int right, int bottom) {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (!surface) return;
        int sx = std::max(surface->w / 128, 1);
        int sy = std::max(surface->h / 64, 1);
        Uint32 unlit = SDL_MapRGB(surface->format, kUnlit[0], kUnlit[1], kUnlit[2]);
        Uint32 lit = SDL_MapRGB(surface->format, 0, 0, 0);
        left = std::clamp(left, 0, 128);
        right = std::clamp(right, left, 128);
        top = std::clamp(top, 0, 64);
        bottom = std::clamp(bottom, top, 64);
        if (surface->format->BytesPerPixel == 4 && !SDL_MUSTLOCK(surface) &&
            right * sx <= surface->w && bottom * sy <= surface->h) {
            // Pixel by pixel into the surface: a rectangle call per dot
            // costs more than the paint it shows.
            for (int y = top; y < bottom; ++y)
                for (int py = y * sy; py < (y + 1) * sy; ++py) {
                    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface->pixels) +
                                                          py * surface->pitch);
                    for (int x = left; x < right; ++x) {
                        const Uint32 colour = picture_[y * 128 + x] ? lit : unlit;
                        for (int px = x * sx; px < (x + 1) * sx; ++px) row[px] = colour;
                    }
                }
        } else {
            for (int y = top; y < bottom; ++y)
                for (int x = left; x < right; ++x) {
                    SDL_Rect r{x * sx, y * sy, sx, sy};
                    SDL_FillRect(surface, &r, picture_[y * 128 + x] ? lit : unlit);
                }
        }
        SDL_Rect changed{left * sx, top * sy, (right - left) * sx, (bottom - top) * sy};
        if (changed.w > 0 && changed.h > 0 && !x11_show(window_, surface, changed))
            SDL_UpdateWindowSurfaceRects(window_, &changed, 1);
    }

    // Window thread.
    std::thread::id thread_;
    SDL_Window* window_ = nullptr;
    bool shown_ = false;
    bool closed_ = false;
    bool left_alt_ = false, right_alt_ = false;
    uint8_t picture_[128 * 64] = {};
    int scale_ = kDefaultScale;
    std::string title_;
    bool notice_shown_ = false;
    Clock::time_point notice_end_;
    Uint32 wake_event_ = 0;
    SdlTone tone_;
    SdlTyping typing_;

    // Shared with other threads.
    std::mutex mutex_;
    bool live_ = false;
    bool wake_pending_ = false;
    SDL_Window* box_parent_ = nullptr;
    // After close: wait() and wake() without SDL.
    std::condition_variable closed_cv_;
    bool woken_ = false;
};

}  // namespace

}  // namespace pw

// The module's one entry: a started SDL front-end, or null where SDL cannot
// show a window here.
extern "C" __attribute__((visibility("default"))) pw::Frontend* mirtel_sdl_frontend(char* why,
                                                                                    unsigned size) {
    auto frontend = std::make_unique<pw::SdlFrontend>();
    std::string reason;
    if (!frontend->start(&reason)) {
        if (why && size) std::snprintf(why, size, "%s", reason.c_str());
        return nullptr;
    }
    return frontend.release();
}
