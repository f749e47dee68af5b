// What a front-end does for the window system: show the picture, bring key
// input, block until something happens, show message boxes and play tones.
// Private to platform/window.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace pw {

class Frontend {
  public:
    virtual ~Frontend() = default;
    // Called on the window thread when the frame window is created.
    virtual bool open(int width, int height) = 0;
    virtual void set_title(const char* /*title*/) {}
    virtual void show() {}
    // dots: 128 x 64, 1 = lit; the rectangle (in dots) that changed.
    virtual void present(const uint8_t* dots, int left, int top, int right, int bottom) = 0;
    // Window thread: block until input may be waiting, wake() was called or
    // timeout_ms passed (negative: no limit).
    virtual void wait(int timeout_ms) = 0;
    // Any thread: end a wait() at once. The window system calls it only while
    // the window thread is in wait() or about to enter it; a wake that comes
    // just before the wait must still end that wait.
    virtual void wake() = 0;
    // Window thread: deliver pending input through input_key / input_close.
    virtual void poll() {}
    virtual void message_box(const char* caption, const char* text) = 0;
    // Without sound: silent, but as long as the tone.
    virtual void beep(unsigned /*frequency*/, unsigned ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    // A line the terminal's printer printed, its bytes as printed; for a
    // front-end that shows the paper.
    virtual void print_line(const char* /*bytes*/, size_t /*size*/) {}
    virtual void close() {}
    // Async-signal-safe: gives back what the front-end took, from any
    // thread, also inside a signal handler. The front-end is not used after.
    virtual void give_back() {}
    virtual void screen_size(int* width, int* height) {
        *width = 1024;
        *height = 768;
    }
};

// The window system's own sleep for the window thread, for a front-end
// without input of its own to wait for: until something gives the window
// thread work, or timeout_ms passed (negative: no limit).
void sleep_until_woken(int timeout_ms);

std::unique_ptr<Frontend> make_headless_frontend();
// Null where the front-end cannot start (no display, no terminal), with the
// reason in *why.
std::unique_ptr<Frontend> make_sdl_frontend(std::string* why);
std::unique_ptr<Frontend> make_tty_frontend(std::string* why);
std::unique_ptr<Frontend> make_web_frontend(std::string* why);

// The front-end to show the window with (frontend_choice.cpp), and its name.
std::unique_ptr<Frontend> choose_frontend(std::string* name);

// One line for a message box on standard error, line breaks written as \n;
// and the log of every box shown (message_box_log.cpp).
std::string message_box_line(const char* caption, const char* text);
void log_message_box(const char* caption, const char* text);

// What a front-end module reaches of the window system: handed to the module
// when it is loaded (its entry "mirtel_frontend_host"), since the library
// exports nothing but its interface.
struct FrontendHost {
    void (*input_key)(unsigned vk, bool alt, char32_t ch);
    void (*input_close)();
    std::string (*message_box_line)(const char* caption, const char* text);
    void (*end_program)(int exit_code, const std::string& why);
};

}  // namespace pw
