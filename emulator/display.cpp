// The emulator window, display memory, the screen bitmap and the repaint
// protocol between the terminal thread and the window thread.
//
// Display memory: 8 pages x 128 columns, index page * 128 + column, bit 0 the
// top dot of the page, 1 = lit. Terminal thread only, no lock.
// Screen bitmap: 64 rows x 16 bytes, MSB the leftmost column, 0 = lit.
// Shared with the window thread under the display lock.
#include "display.h"

#include <unistd.h>

#include <atomic>
#include <bit>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "idle.h"
#include "keyboard.h"
#include "lifecycle.h"
#include "mirtel.h"
#include "script.h"
#include "serial_port.h"
#include "text.h"
#include "timers.h"

extern "C" {
MirtelRepaintHook OnDisplayRepaint = nullptr;
}

namespace mirtel {
namespace {

constexpr const char* kClassName = "TerminalEmulator";
constexpr int kWidth = 256;
constexpr int kHeight = 128;

unsigned char g_display[1024];
unsigned char g_screen[1024];
unsigned g_changed = 0;
// Read and written by both threads: switching off and closing the window may
// come from either while the other still works.
std::atomic<unsigned char> g_off_enabled{1};
std::mutex g_display_lock;
std::atomic<pw::Hwnd> g_frame{0};
std::atomic<pw::Hwnd> g_display_window{0};
// Changed under the display lock with the last painted rectangle; the count
// alone is read without it, so that a watcher polling for a paint does not
// hold up the paint.
std::atomic<unsigned> g_paint_count{0};
pw::Rect g_last_paint;
std::atomic<MirtelPaintHook> g_paint_hook{nullptr};

int scale() {
    pw::Rect r;
    if (!pw::get_client_rect(g_display_window, &r)) return 2;
    int s = (r.right - r.left) / 128;
    return s > 0 ? s : 1;
}

// The screen bitmap from display memory. Each block of 8 columns of a page
// is an 8 x 8 bit square turned on its side: gathering bit b of the 8 column
// bytes gives screen row 8p + b, the first column in the top bit.
void regenerate_screen() {
    static_assert(std::endian::native == std::endian::little, "column bytes load little-endian");
    for (int p = 0; p < 8; ++p)
        for (int k = 0; k < 16; ++k) {
            uint64_t columns;
            std::memcpy(&columns, g_display + p * 128 + k * 8, 8);
            for (int b = 0; b < 8; ++b) {
                uint64_t bits = (columns >> b) & 0x0101010101010101ull;
                g_screen[(8 * p + b) * 16 + k] =
                    static_cast<unsigned char>(~((bits * 0x8040201008040201ull) >> 56));
            }
        }
}

void paint(pw::Hwnd hwnd) {
    pw::Rect region;
    if (!pw::begin_paint(hwnd, &region)) {
        pw::message_box("NULL device context", "Error!");
        pw::def_window_proc(hwnd, pw::WM_PAINT, 0, 0);
        return;
    }
    {
        std::lock_guard lock(g_display_lock);
        pw::stretch_bitmap(hwnd, g_screen, region);
        ++g_paint_count;
        g_last_paint = region;
        if (MirtelPaintHook hook = g_paint_hook.load(std::memory_order_acquire)) hook(g_screen);
    }
    // The end of the paint lets RepaintRegion return; with the lock already
    // released, its next call does not find the lock still held.
    pw::end_paint(hwnd);
}

intptr_t window_proc(pw::Hwnd hwnd, unsigned msg, uintptr_t wparam, intptr_t lparam) {
    switch (msg) {
        case pw::WM_CREATE:
            return 0;
        case pw::WM_CLOSE:
            keyboard_record_close();
            pw::post_quit(0);
            return pw::def_window_proc(hwnd, msg, wparam, lparam);
        case pw::WM_ERASEBKGND:
            if (hwnd == g_display_window) paint(hwnd);
            return 1;
        case pw::WM_PAINT:
            if (hwnd == g_display_window)
                paint(hwnd);
            else
                pw::def_window_proc(hwnd, msg, wparam, lparam);
            return 0;
        case pw::WM_KEYDOWN:
        case pw::WM_SYSKEYDOWN: {
            // lparam is the character the key-down typed, 0 for none.
            const auto vk = static_cast<unsigned>(wparam);
            const bool alt = msg == pw::WM_SYSKEYDOWN;
            const auto ch = static_cast<char32_t>(lparam);
            const bool typed = KeyBoardPut(vk, alt, ch);
            input_observed(vk, alt, ch, typed);
            idle_key_handled();
            return 0;
        }
        case pw::WM_KILLFOCUS:
            return 0;
        case pw::WM_TIMER:
            TimerFired(static_cast<unsigned>(wparam));
            return 0;
        case pw::WM_USER:
            end_process(0);
        default:
            break;
    }
    if (msg > pw::WM_USER && msg <= 0x7FFF) {
        char text[32];
        std::snprintf(text, sizeof text, "Msg = %u", msg);
        pw::message_box(text, "WM!!!");
    }
    return pw::def_window_proc(hwnd, msg, wparam, lparam);
}

}  // namespace

pw::Hwnd display_window() {
    return g_display_window;
}

void read_display(uint8_t out[1024]) {
    std::memcpy(out, g_display, sizeof g_display);
}

uint8_t* display_memory() {
    return g_display;
}

unsigned paint_count(int rect[4]) {
    if (!rect) return g_paint_count.load(std::memory_order_acquire);
    std::lock_guard lock(g_display_lock);
    rect[0] = g_last_paint.left;
    rect[1] = g_last_paint.top;
    rect[2] = g_last_paint.right;
    rect[3] = g_last_paint.bottom;
    return g_paint_count;
}

void set_paint_hook(MirtelPaintHook hook) {
    g_paint_hook.store(hook, std::memory_order_release);
}

void read_screen(uint8_t out[1024]) {
    std::lock_guard lock(g_display_lock);
    std::memcpy(out, g_screen, sizeof g_screen);
}

}  // namespace mirtel

using namespace mirtel;

extern "C" {

int CreateTerminalWindow(void) {
    if (!pw::register_class(kClassName, window_proc)) return 0;
    install_signal_handlers();
    int sw = 0, sh = 0;
    pw::screen_size(&sw, &sh);
    g_frame = pw::create_window(kClassName, 0, sw / 2 - 128, sh / 2 - 64, kWidth, kHeight);
    g_display_window = pw::create_window(kClassName, g_frame, 0, 0, kWidth, kHeight);
    {
        std::lock_guard lock(g_display_lock);
        std::memset(g_screen, 0, sizeof g_screen);
    }
    pw::Rect client;
    int dx = 0, dy = 0;
    if (pw::get_client_rect(g_frame, &client)) {
        dx = kWidth - client.right;
        dy = kHeight - client.bottom;
    }
    pw::set_window_size(g_frame, kWidth + dx, kHeight + dy);
    pw::set_window_text(g_frame, "TERMINAL  EMULATOR");
    pw::set_window_size(g_display_window, kWidth, kHeight);
    pw::show_window(g_frame);
    pw::show_window(g_display_window);
    pw::invalidate(g_display_window, nullptr, true);
    pw::update_window(g_frame);
    pw::update_window(g_display_window);
    script_start_if_asked();
    return g_display_window ? 1 : 0;
}

void DisplayBitmap(unsigned char page, unsigned char column, unsigned char width,
                   unsigned short size, const unsigned char* bytes) {
    if (!bytes || page > 7 || column > 127 || width == 0 || width > 128) return;
    if (static_cast<unsigned char>(size / width) == 0) return;
    unsigned count = width;
    if (column + width > 128) count = 128u - column;
    for (unsigned offset = 0; offset < size && page <= 7; offset += width, ++page) {
        // A last partial row copies only the bytes the source holds.
        unsigned n = count;
        if (size - offset < n) n = size - offset;
        unsigned char* dst = g_display + page * 128 + column;
        if (!g_changed && std::memcmp(dst, bytes + offset, n) != 0) g_changed = 1;
        std::memcpy(dst, bytes + offset, n);
    }
}

void RepaintRegion(unsigned char first_page, unsigned char last_page, unsigned char first_column,
                   unsigned char last_column) {
    if (!g_changed) return;
    if (OnDisplayRepaint) OnDisplayRepaint(&first_page, &last_page, &first_column, &last_column);
    {
        std::lock_guard lock(g_display_lock);
        regenerate_screen();
    }
    // Invalidated once the lock is released: the window thread, woken by the
    // invalidation, paints at once instead of waiting for the lock.
    int s = scale();
    pw::Rect r{first_column * s, first_page * 8 * s, (last_column + 1) * s,
               (last_page + 1) * 8 * s};
    pw::invalidate(g_display_window, &r, false);
    pw::update_window(g_display_window);
    g_changed = 0;
}

void GrBitMap(unsigned char x, unsigned char y, unsigned char width, unsigned char height,
              const unsigned char* bytes) {
    DisplayBitmap(static_cast<unsigned char>(y - 1), static_cast<unsigned char>(x - 1), width,
                  static_cast<unsigned short>(width * height), bytes);
    RepaintRegion(static_cast<unsigned char>(y - 1), static_cast<unsigned char>(y - 1 + height - 1),
                  static_cast<unsigned char>(x - 1), static_cast<unsigned char>(x - 1 + width - 1));
}

void ClearScreen(void) {
    std::memset(g_display, 0, sizeof g_display);
    {
        std::lock_guard lock(g_display_lock);
        std::memset(g_screen, 0xFF, sizeof g_screen);
    }
    pw::invalidate(g_display_window, nullptr, true);
}

unsigned char FirstInit(void) {
    sound_first_init();
    set_text_coding(1);
    g_changed = 1;
    ClearScreen();
    FirstResetTimers();
    FirstInitKeyBoard();
    keyboard_mark_initialised();
    serial::first_init();
    return 0;
}

void _OffEnable(void) {
    g_off_enabled = 1;
}
void _OffDisable(void) {
    g_off_enabled = 0;
}

void _SwitchOff(void) {
    if (!g_off_enabled) pw::message_box("_SwitchOff calling\nwhen Off disabled", "Contradiction!");
    if (pw::is_window_thread() || !g_display_window) end_process(0);
    pw::post_message(g_display_window, pw::WM_USER, 0, 0);
    // The window thread ends the process; this thread waits for it.
    for (;;) pause();
}

unsigned char dummy_loop(void) {
    return 0;
}

}  // extern "C"
