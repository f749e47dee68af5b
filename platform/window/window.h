// A small window system: windows with a window procedure, one message queue
// served by the window thread, window timers, invalidation with an immediate
// update that waits for the paint, message boxes and the beep. It moves
// messages, pixels and key codes; it knows nothing of what it shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pw {

using Hwnd = unsigned;  // 0 = none
using WndProc = intptr_t (*)(Hwnd hwnd, unsigned msg, uintptr_t wparam, intptr_t lparam);

// Message numbers keep the values of the system the terminal software was written for.
enum : unsigned {
    WM_CREATE = 0x0001,
    WM_DESTROY = 0x0002,
    WM_KILLFOCUS = 0x0008,
    WM_PAINT = 0x000F,
    WM_CLOSE = 0x0010,
    WM_QUIT = 0x0012,
    WM_ERASEBKGND = 0x0014,
    WM_KEYDOWN = 0x0100,
    WM_SYSKEYDOWN = 0x0104,
    WM_TIMER = 0x0113,
    WM_USER = 0x0400,
};

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
    bool empty() const { return right <= left || bottom <= top; }
};

// Window class and windows. The first window created without a parent is the
// frame; key-downs and close requests of the front-end go to it.
bool register_class(const char* name, WndProc proc);
void unregister_class(const char* name);
Hwnd create_window(const char* class_name, Hwnd parent, int x, int y, int width, int height);
void destroy_window(Hwnd hwnd);
void set_window_text(Hwnd hwnd, const char* text);
bool get_client_rect(Hwnd hwnd, Rect* out);
void set_window_size(Hwnd hwnd, int width, int height);
void show_window(Hwnd hwnd);
intptr_t def_window_proc(Hwnd hwnd, unsigned msg, uintptr_t wparam, intptr_t lparam);
// Size of the screen the window is centred on.
void screen_size(int* width, int* height);

// Messages. post_message is safe on any thread and wakes the window thread.
void post_message(Hwnd hwnd, unsigned msg, uintptr_t wparam, intptr_t lparam);
void post_quit(int exit_code);
// Runs on the calling thread (which becomes the window thread) until the quit
// message; returns its exit code.
int run_message_loop();
bool is_window_thread();
void set_window_thread();

// Timers: WM_TIMER with the id every `ms` milliseconds until killed.
void set_timer(Hwnd hwnd, unsigned id, unsigned ms);
void kill_timer(Hwnd hwnd, unsigned id);

// Invalidation and painting. update_window paints the invalid region now: on
// the window thread at once, from another thread by asking the window thread
// and waiting until it has painted.
void invalidate(Hwnd hwnd, const Rect* rect, bool erase);
void update_window(Hwnd hwnd);
// Inside WM_PAINT: begin_paint hands out the region to paint and validates it.
bool begin_paint(Hwnd hwnd, Rect* region);
// Copies a 128 x 64 one-bit image (rows of 16 bytes, MSB leftmost; 0 = lit)
// stretched over the client area, inside the region.
void stretch_bitmap(Hwnd hwnd, const uint8_t bits[1024], const Rect& region);
void end_paint(Hwnd hwnd);

// A blocking message box on the calling thread; answered with OK.
void message_box(const char* text, const char* caption);
// Every message box shown so far, one message_box_line each.
std::string message_box_log(unsigned* count);
// A tone; blocks for its length.
void beep(unsigned frequency, unsigned ms);
// A line the printer has printed (its bytes, without the line end), for a
// front-end that shows the paper.
void print_line(const char* bytes, size_t size);

// Input from the front-end, on any thread. A key-down may carry the
// character it typed (a Unicode code point, 0 for none); it travels in the
// key-down message's lparam. A character typed without a key of its own (an
// input method, a paste) comes with vk::kNone.
void input_key(unsigned vk, bool alt, char32_t ch = 0);
void input_close();

// The front-end chosen when the first window is created ("sdl", "tty",
// "web", "headless"); empty before.
const std::string& frontend_name();
// The front-end's picture of the display: 128 x 64 dots, one byte per dot,
// 1 = lit. Filled by painting.
void read_picture(uint8_t dots[128 * 64]);
// Ends the front-end (restores a terminal, closes a window). Safe to call twice.
void shutdown();
// Gives back what the front-end took (a terminal's mode and screen) with
// async-signal-safe calls only: any thread, also inside a signal handler.
void give_back();

// How the host ends the process (its stop steps, then the exit code). The
// window system calls it when it cannot go on; without one, _exit.
using EndHandler = void (*)(int exit_code);
void set_end_handler(EndHandler handler);
// Writes "mirtel: WHY" on standard error, then ends the process.
[[noreturn]] void end_program(int exit_code, const std::string& why);

// How often the window thread has come back from sleeping for want of work.
uint64_t window_wakeups();

}  // namespace pw
