// The SDL window on a virtual X server: the program's window as the X
// server sees it, and the window system's picture and key-downs through it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "mirtel.h"
#include "platform/window/window.h"
#include "recognise.h"
#include "support/child_process.h"
#include "support/recording.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

// Last: Xlib defines names such as None and Bool as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using testing_support::ChildProcess;
using testing_support::eventually;
using testing_support::press_until;
using testing_support::TempDir;

constexpr const char* kTitle = "TERMINAL  EMULATOR";
constexpr uint32_t kUnlit = 0xA0D070;  // RGB 160, 208, 112
constexpr uint32_t kLit = 0x000000;

// Xvfb on a display number it picks itself, with an Xlib connection.
class VirtualDisplay {
  public:
    VirtualDisplay() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        server_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                     "1024x768x24", "-nolisten", "tcp"},
            std::vector<std::string>{}, "", fds[1], true);
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c;
        while (::poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return;
        name_ = ":" + number;
        display_ = XOpenDisplay(name_.c_str());
        // A request on a window that has gone is an error to report, not a
        // reason to end the test program.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~VirtualDisplay() {
        if (display_) XCloseDisplay(display_);
    }
    // Ends the X server, as a desktop session that ends.
    void end_server() {
        if (display_) XCloseDisplay(display_);
        display_ = nullptr;
        if (server_) kill(server_->pid(), SIGTERM);
        if (server_) server_->wait_for();
    }
    Display* x() const { return display_; }
    const std::string& name() const { return name_; }

    // A window's title: _NET_WM_NAME, or WM_NAME without it.
    std::string title_of(Window w) const {
        std::string title;
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, w, XInternAtom(display_, "_NET_WM_NAME", False), 0, 256,
                               False, AnyPropertyType, &type, &format, &count, &after,
                               &data) == Success &&
            data) {
            title.assign(reinterpret_cast<char*>(data), count);
            XFree(data);
        }
        char* name = nullptr;
        if (title.empty() && XFetchName(display_, w, &name) && name) {
            title = name;
            XFree(name);
        }
        return title;
    }

    // The top-level window with the title, or 0.
    Window find(const char* title) const {
        Window root, parent, *children = nullptr, found = 0;
        unsigned count = 0;
        if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count))
            return 0;
        for (unsigned i = 0; i < count && !found; ++i)
            if (title_of(children[i]) == title) found = children[i];
        if (children) XFree(children);
        return found;
    }

    Window wait_for_window(const char* title) const {
        Window w = 0;
        eventually([&] {
            w = find(title);
            XWindowAttributes a;
            return w && XGetWindowAttributes(display_, w, &a) && a.map_state == IsViewable;
        });
        return w;
    }

    // The window's pixels as 0xRRGGBB, row by row.
    std::vector<uint32_t> pixels(Window w, int width, int height) const {
        std::vector<uint32_t> out;
        XImage* image = XGetImage(display_, w, 0, 0, width, height, AllPlanes, ZPixmap);
        if (!image) return out;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                out.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
        XDestroyImage(image);
        return out;
    }

    // What a window manager sends for the close box (and for Alt+F4).
    void request_close(Window w) const {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, w, False, NoEventMask, &e);
        XSync(display_, False);
    }

    bool has_state(Window w, const char* state) const {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        Atom wanted = XInternAtom(display_, state, False);
        bool found = false;
        if (XGetWindowProperty(display_, w, XInternAtom(display_, "_NET_WM_STATE", False), 0, 64,
                               False, XA_ATOM, &type, &format, &count, &after, &data) == Success &&
            data) {
            auto* atoms = reinterpret_cast<Atom*>(data);
            for (unsigned long i = 0; i < count; ++i) found = found || atoms[i] == wanted;
            XFree(data);
        }
        return found;
    }

    // Presses keys as a keyboard would (XTest).
    void xdotool(const std::string& words) const {
        std::vector<std::string> argv{"xdotool"};
        std::istringstream in(words);
        for (std::string w; in >> w;) argv.push_back(w);
        ChildProcess tool(argv, {"DISPLAY=" + name_}, "");
        auto status = tool.wait_for();
        ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << words;
    }

  private:
    std::unique_ptr<ChildProcess> server_;
    std::string name_;
    Display* display_ = nullptr;
};

// The text the window shows, read back from its pixels.
std::string text_on(const VirtualDisplay& x, Window w) {
    std::vector<uint32_t> pixels = x.pixels(w, 256, 128);
    if (pixels.size() != 256u * 128u) return "";
    uint8_t display[1024] = {};
    for (int y = 0; y < 64; ++y)
        for (int c = 0; c < 128; ++c)
            if (pixels[(2 * y) * 256 + 2 * c] == kLit) display[(y / 8) * 128 + c] |= 1 << (y % 8);
    std::string text;
    for (const std::string& line : mirtel::recognise_text(display)) text += line + "\n";
    return text;
}

// Clears the suggested name "Ethernet" in the name entry on the window.
::testing::AssertionResult empty_the_ethernet_name(const VirtualDisplay& x, Window w) {
    x.xdotool(
        "key --delay 20 BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace "
        "BackSpace BackSpace");
    if (eventually([&] { return text_on(x, w).find(">E") == std::string::npos; }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << text_on(x, w);
}

// Types the characters into the entry on the window one at a time, each seen
// (after ">" and those before it) before the next: xdotool maps a character
// the keyboard lacks onto a spare key just before pressing it, and the window
// may still read the old key map then, losing the press.
::testing::AssertionResult type_each(const VirtualDisplay& x, Window w,
                                     std::initializer_list<const char*> characters) {
    std::string typed;
    for (const char* c : characters) {
        typed += c;
        if (!press_until([&] { x.xdotool(std::string("type ") + c); },
                         [&] { return text_on(x, w).find(">" + typed) != std::string::npos; }))
            return ::testing::AssertionFailure() << typed << " not typed\n" << text_on(x, w);
    }
    return ::testing::AssertionSuccess();
}

TEST(SdlWindow, ProgramWindowOnTheXServer) {
    VirtualDisplay x;
    ASSERT_NE(x.x(), nullptr) << "Xvfb did not start";
    TempDir dir;
    ChildProcess korvant({BIN_DIR "/korvant"},
                         {"DISPLAY=" + x.name(), "MIRTEL_FRONTEND=sdl", "SDL_VIDEODRIVER=x11",
                          "SDL_AUDIODRIVER=dummy"},
                         dir.path());
    Window w = x.wait_for_window(kTitle);
    ASSERT_NE(w, 0u) << "no window titled \"" << kTitle << "\"";

    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(x.x(), w, &a));
    EXPECT_EQ(a.width, 256);
    EXPECT_EQ(a.height, 128);
    // Fixed size: the smallest and the largest size are the same.
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(x.x(), w, &hints, &supplied));
    EXPECT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize));
    EXPECT_EQ(hints.min_width, 256);
    EXPECT_EQ(hints.max_width, 256);
    EXPECT_EQ(hints.min_height, 128);
    EXPECT_EQ(hints.max_height, 128);
    EXPECT_TRUE(x.has_state(w, "_NET_WM_STATE_ABOVE"));

    // The main menu, in two colours, every dot a 2 x 2 square.
    EXPECT_TRUE(eventually([&] { return text_on(x, w).find("Подключения") != std::string::npos; }))
        << text_on(x, w);
    std::vector<uint32_t> seen = x.pixels(w, 256, 128);
    ASSERT_EQ(seen.size(), 256u * 128u);
    EXPECT_TRUE(
        std::all_of(seen.begin(), seen.end(), [](uint32_t p) { return p == kUnlit || p == kLit; }));
    EXPECT_NE(std::count(seen.begin(), seen.end(), kLit), 0);
    for (int py = 0; py < 128; ++py)
        for (int px = 0; px < 256; ++px)
            ASSERT_EQ(seen[py * 256 + px], seen[(py & ~1) * 256 + (px & ~1)]) << px << "," << py;

    // A key: Esc is Cancel, the finish confirmation follows.
    XSetInputFocus(x.x(), w, RevertToParent, CurrentTime);
    XSync(x.x(), False);
    EXPECT_TRUE(press_until([&] { x.xdotool("key Escape"); },
                            [&] { return text_on(x, w).find("Завершить") != std::string::npos; }))
        << text_on(x, w);

    x.request_close(w);
    auto status = korvant.wait_for();
    ASSERT_TRUE(status) << "the close request did not end the program";
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

// The thread sanitizer keeps a thread of its own in every process.
#if defined(__SANITIZE_THREAD__)
constexpr size_t kSanitizerThreads = 1;
#else
constexpr size_t kSanitizerThreads = 0;
#endif

// The threads of a process, by their ids.
std::vector<int> threads_of(pid_t pid) {
    std::vector<int> ids;
    std::error_code ec;
    for (const auto& e :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec))
        ids.push_back(std::atoi(e.path().filename().c_str()));
    return ids;
}

std::vector<std::string> program_env(const VirtualDisplay& x) {
    return {"DISPLAY=" + x.name(), "MIRTEL_FRONTEND=sdl", "SDL_VIDEODRIVER=x11",
            "SDL_AUDIODRIVER=dummy"};
}

TEST(SdlWindow, LeanWindowFoundByItsClass) {
    VirtualDisplay x;
    ASSERT_NE(x.x(), nullptr) << "Xvfb did not start";
    TempDir dir;
    ChildProcess korvant({BIN_DIR "/korvant"}, program_env(x), dir.path());
    Window w = x.wait_for_window(kTitle);
    ASSERT_NE(w, 0u);
    XClassHint hint{};
    ASSERT_TRUE(XGetClassHint(x.x(), w, &hint));
    EXPECT_STREQ(hint.res_class, "TerminalEmulator");
    EXPECT_STREQ(hint.res_name, "TerminalEmulator");
    XFree(hint.res_name);
    XFree(hint.res_class);
    // The window thread and the terminal thread, nothing more: the plain
    // software framebuffer starts no rasteriser threads.
    EXPECT_TRUE(eventually([&] { return text_on(x, w).find("Подключения") != std::string::npos; }));
    EXPECT_EQ(threads_of(korvant.pid()).size(), 2u + kSanitizerThreads);
}

TEST(SdlWindow, LostDisplayEndsTheProgram) {
    VirtualDisplay x;
    ASSERT_NE(x.x(), nullptr) << "Xvfb did not start";
    TempDir dir;
    ChildProcess korvant({BIN_DIR "/korvant"}, program_env(x), dir.path(), -1, true);
    Window w = x.wait_for_window(kTitle);
    ASSERT_NE(w, 0u);
    // A picture taken of the window, as a screenshot tool does.
    EXPECT_TRUE(eventually([&] { return text_on(x, w).find("Подключения") != std::string::npos; }));
    x.end_server();
    auto status = korvant.wait_for(std::chrono::seconds(5));
    ASSERT_TRUE(status) << "the program outlived its display";
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 4);
}

// The library with the SDL window in a child process whose terminal thread
// is left in one state; SIGTERM and SIGINT end it in each, with nothing left
// behind.
TEST(SdlWindow, SignalsEndTheProgramInEveryState) {
    enum State { Box, Beep, Wait };
    struct Case {
        State state;
        int signal;
    };
    const Case cases[] = {{Box, SIGTERM}, {Beep, SIGTERM}, {Wait, SIGTERM}, {Box, SIGINT}};
    for (const Case& c : cases) {
        State state = c.state;
        VirtualDisplay x;
        ASSERT_NE(x.x(), nullptr) << "Xvfb did not start";
        pid_t child = fork();
        if (child == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            for (const std::string& e : program_env(x)) putenv(strdup(e.c_str()));
            std::atomic_flag created;
            std::thread window([&] {
                CreateTerminalWindow();
                created.test_and_set();
                created.notify_all();
                MirtelRunMessageLoop();
            });
            window.detach();
            created.wait(false);
            FirstInit();
            if (state == Box) {
                // The box holds the keyboard lock; a key-down then holds
                // the window thread too.
                _KeyBoardDisable();
                _KeyBoardTest();
            } else if (state == Beep) {
                OS_Beep(60000);
            } else {
                _Wait(60000);
            }
            _exit(7);
        }
        ASSERT_GT(child, 0);
        Window w = x.wait_for_window(kTitle);
        ASSERT_NE(w, 0u);
        const char* box_caption = "Logical contradiction!!!";
        if (state == Box) {
            ASSERT_NE(x.wait_for_window(box_caption), 0u);
            XSetInputFocus(x.x(), w, RevertToParent, CurrentTime);
            XSync(x.x(), False);
            x.xdotool("key 1");
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        kill(child, c.signal);
        int status = 0;
        bool ended = eventually([&] { return waitpid(child, &status, WNOHANG) == child; },
                                std::chrono::seconds(5));
        if (!ended) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
        EXPECT_TRUE(ended) << "state " << state;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "state " << state;
        if (state == Box) {
            EXPECT_TRUE(eventually([&] { return x.find(box_caption) == 0; }))
                << "the message box outlived the program";
        }
    }
}

// The window system with a window procedure of the test's own, shown by the
// SDL front-end.
struct Recorder {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<unsigned, bool>> keys;  // virtual key, system key
    bool closed = false;
    uint8_t bits[1024] = {};
    uint8_t inverse[1024] = {};
    std::atomic<const uint8_t*> shown{bits};  // what a paint shows

    std::vector<std::pair<unsigned, bool>> take(size_t count) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return keys.size() >= count; });
        auto out = keys;
        keys.clear();
        return out;
    }
};

Recorder g_recorder;

intptr_t recording_proc(pw::Hwnd hwnd, unsigned msg, uintptr_t wparam, intptr_t lparam) {
    switch (msg) {
        case pw::WM_KEYDOWN:
        case pw::WM_SYSKEYDOWN: {
            std::lock_guard lock(g_recorder.mutex);
            g_recorder.keys.push_back({static_cast<unsigned>(wparam), msg == pw::WM_SYSKEYDOWN});
            g_recorder.changed.notify_all();
            return 0;
        }
        case pw::WM_CLOSE: {
            {
                std::lock_guard lock(g_recorder.mutex);
                g_recorder.closed = true;
            }
            pw::post_quit(0);
            break;
        }
        case pw::WM_PAINT: {
            pw::Rect region;
            if (pw::begin_paint(hwnd, &region)) {
                pw::stretch_bitmap(hwnd, g_recorder.shown.load(), region);
                pw::end_paint(hwnd);
            }
            return 0;
        }
        default:
            break;
    }
    return pw::def_window_proc(hwnd, msg, wparam, lparam);
}

// SDL and the system libraries it loads (X11, D-Bus) keep memory past
// SDL_Quit, some of it per thread; that is theirs, not a leak to report here.
void ignore_sdl_leaks_on_this_thread() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
}

// An irregular picture, so that a swapped axis, a wrong scale or a shifted
// row shows: dot (x, y) lit when (x * 7 + y * 3) % 5 == 0, and the frame.
bool pattern_lit(int x, int y) {
    return (x * 7 + y * 3) % 5 == 0 || x == 0 || y == 63;
}

TEST(SdlWindow, PictureKeysAndCloseRequests) {
    VirtualDisplay x;
    ASSERT_NE(x.x(), nullptr) << "Xvfb did not start";
    setenv("DISPLAY", x.name().c_str(), 1);
    setenv("MIRTEL_FRONTEND", "sdl", 1);
    // The real X11 window, even where the test runs ask SDL for none.
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 0);  // tones without disturbing anyone
    for (int y = 0; y < 64; ++y)
        for (int c = 0; c < 128; ++c)
            if (!pattern_lit(c, y)) g_recorder.bits[y * 16 + c / 8] |= 0x80 >> (c % 8);

    std::atomic<pw::Hwnd> frame{0};
    std::atomic_flag created;
    std::atomic<int> loop_result{-1};
    std::thread window([&] {
        ignore_sdl_leaks_on_this_thread();
        pw::Hwnd h = 0;
        if (pw::register_class("SdlWindowTest", recording_proc))
            h = pw::create_window("SdlWindowTest", 0, 0, 0, 256, 128);
        pw::set_window_text(h, kTitle);
        pw::show_window(h);
        frame = h;
        created.test_and_set();
        created.notify_all();
        if (h) loop_result = pw::run_message_loop();
    });
    created.wait(false);
    if (!frame.load()) window.join();
    ASSERT_NE(frame.load(), 0u);
    EXPECT_EQ(pw::frontend_name(), "sdl");
    pw::invalidate(frame, nullptr, true);
    pw::update_window(frame);

    Window w = x.wait_for_window(kTitle);
    ASSERT_NE(w, 0u);
    std::vector<uint32_t> seen;
    auto matches = [&] {
        seen = x.pixels(w, 256, 128);
        if (seen.size() != 256u * 128u) return false;
        for (int py = 0; py < 128; ++py)
            for (int px = 0; px < 256; ++px)
                if (seen[py * 256 + px] != (pattern_lit(px / 2, py / 2) ? kLit : kUnlit))
                    return false;
        return true;
    };
    EXPECT_TRUE(eventually(matches)) << "the picture differs from the dots, each 2 x 2 pixels";

    // A burst of paints, each answered once its dots are in the picture and
    // shown afterwards: the window ends showing the last one, and keeps it.
    for (int i = 0; i < 1024; ++i)
        g_recorder.inverse[i] = static_cast<uint8_t>(~g_recorder.bits[i]);
    for (int i = 0; i <= 400; ++i) {
        g_recorder.shown = i % 2 ? g_recorder.bits : g_recorder.inverse;
        pw::invalidate(frame, nullptr, false);
        pw::update_window(frame);
    }
    auto inverted = [&] {
        seen = x.pixels(w, 256, 128);
        if (seen.size() != 256u * 128u) return false;
        for (int py = 0; py < 128; ++py)
            for (int px = 0; px < 256; ++px)
                if (seen[py * 256 + px] != (pattern_lit(px / 2, py / 2) ? kUnlit : kLit))
                    return false;
        return true;
    };
    EXPECT_TRUE(eventually(inverted)) << "the window does not show the last picture painted";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(inverted()) << "an older picture came after the last one";
    g_recorder.shown = g_recorder.bits;
    pw::invalidate(frame, nullptr, false);
    pw::update_window(frame);
    EXPECT_TRUE(eventually(matches));

    XSetInputFocus(x.x(), w, RevertToParent, CurrentTime);
    XSync(x.x(), False);

    struct Case {
        const char* keys;
        std::vector<std::pair<unsigned, bool>> expected;
    };
    const Case cases[] = {
        {"key BackSpace Return KP_Enter Escape space",
         {{0x08, false}, {0x0D, false}, {0x0D, false}, {0x1B, false}, {0x20, false}}},
        {"key Left Up Right Down", {{0x25, false}, {0x26, false}, {0x27, false}, {0x28, false}}},
        {"key 0 9 a z", {{0x30, false}, {0x39, false}, {0x41, false}, {0x5A, false}}},
        {"key KP_Multiply KP_Add KP_Subtract KP_Divide",
         {{0x6A, false}, {0x6B, false}, {0x6D, false}, {0x6F, false}}},
        {"key F1 F4 F12", {{0x70, false}, {0x73, false}, {0x7B, false}}},
        {"key period comma minus", {{0xBE, false}, {0xBC, false}, {0xBD, false}}},
        {"key shift+a ctrl+b", {{0x10, false}, {0x41, false}, {0x11, false}, {0x42, false}}},
        {"key alt+c", {{0x12, true}, {0x43, true}}},
        {"key F10", {{0x79, true}}},
    };
    for (const Case& c : cases) {
        x.xdotool(c.keys);
        EXPECT_EQ(g_recorder.take(c.expected.size()), c.expected) << c.keys;
    }

    // A held key repeats, and every repeat arrives.
    x.xdotool("keydown d sleep 1.5 keyup d");
    auto repeated = g_recorder.take(3);
    EXPECT_GE(repeated.size(), 3u);
    for (auto& k : repeated) EXPECT_EQ(k, std::make_pair(0x44u, false));

    // Alt+F4: the window manager's close request while Alt is held is
    // ignored. The key pressed after it shows the request was handled.
    x.xdotool("keydown alt+F4");
    EXPECT_EQ(g_recorder.take(2),
              (std::vector<std::pair<unsigned, bool>>{{0x12, true}, {0x73, true}}));
    x.request_close(w);
    x.xdotool("key e");
    EXPECT_EQ(g_recorder.take(1), (std::vector<std::pair<unsigned, bool>>{{0x45, true}}));
    x.xdotool("keyup alt+F4");
    {
        std::lock_guard lock(g_recorder.mutex);
        EXPECT_FALSE(g_recorder.closed) << "Alt+F4 closed the window";
    }

    // A message box from another thread: a window of its own that blocks the
    // thread until it is answered.
    std::atomic<bool> answered{false};
    std::thread asking([&] {
        ignore_sdl_leaks_on_this_thread();
        pw::message_box("Box text", "Caption");
        answered = true;
    });
    Window box = x.wait_for_window("Caption");
    EXPECT_NE(box, 0u) << "no message box window";
    EXPECT_FALSE(answered.load());
    if (box) {
        XSetInputFocus(x.x(), box, RevertToParent, CurrentTime);
        XSync(x.x(), False);
        x.xdotool("key Return");
    }
    EXPECT_TRUE(eventually([&] { return answered.load(); })) << "Enter did not answer the box";
    if (!answered) x.xdotool("key Escape");
    asking.join();

    // A tone blocks for its length, also without a sound device.
    auto start = std::chrono::steady_clock::now();
    pw::beep(1000, 200);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(190));

    // The close box closes it.
    x.request_close(w);
    bool closed = eventually([] {
        std::lock_guard lock(g_recorder.mutex);
        return g_recorder.closed;
    });
    EXPECT_TRUE(closed) << "the close request did not reach the window";
    if (!closed) pw::post_quit(1);
    window.join();
    EXPECT_EQ(loop_result.load(), 0);
}

}  // namespace

namespace {

// Characters typed into the SDL window go into a text entry as typed:
// Cyrillic through a keyboard mapping of its own, '!' with Shift on the key
// 1, which stays the digit 1 without Shift.
TEST(SdlWindow, TypedCharactersInANameEntry) {
    VirtualDisplay x;
    ASSERT_NE(x.x(), nullptr) << "Xvfb did not start";
    TempDir dir;
    ChildProcess korvant({BIN_DIR "/korvant"}, program_env(x), dir.path());
    Window w = x.wait_for_window(kTitle);
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(eventually([&] { return text_on(x, w).find("Подключения") != std::string::npos; }));
    XSetInputFocus(x.x(), w, RevertToParent, CurrentTime);
    XSync(x.x(), False);
    // One key at a time: a menu empties the key queue when it redraws.
    auto step = [&](const std::string& key, const char* then) {
        return press_until([&] { x.xdotool("key " + key); },
                           [&] { return text_on(x, w).find(then) != std::string::npos; });
    };
    ASSERT_TRUE(step("Return", "Добавить")) << text_on(x, w);
    ASSERT_TRUE(step("Return", "Исход. подкл.")) << text_on(x, w);
    std::vector<uint32_t> types = x.pixels(w, 256, 128);
    ASSERT_TRUE(
        press_until([&] { x.xdotool("key 7"); }, [&] { return x.pixels(w, 256, 128) != types; }));
    ASSERT_TRUE(step("Return", ">Ethernet")) << text_on(x, w);
    ASSERT_TRUE(empty_the_ethernet_name(x, w));
    ASSERT_TRUE(type_each(x, w, {"Ю", "г", "!", "1", "f", "z"}));
    EXPECT_NE(text_on(x, w).find(">Юг!1fz"), std::string::npos) << text_on(x, w);
    x.request_close(w);
    EXPECT_TRUE(korvant.wait_for());
}

// A session in the window recorded with MIRTEL_RECORD, then played again
// headless: typed characters, a key that cuts a timed notice short, and the
// close box.
TEST(SdlRecord, SessionPlaysAgainHeadless) {
    VirtualDisplay x;
    ASSERT_NE(x.x(), nullptr) << "Xvfb did not start";
    TempDir dir;
    const std::string clock = "PELLISTO_CLOCK=2026-01-05 10:00:00";
    std::vector<std::string> env = program_env(x);
    env.push_back("MIRTEL_RECORD=session.txt");
    env.push_back(clock);
    ChildProcess korvant({BIN_DIR "/korvant"}, env, dir.path());
    Window w = x.wait_for_window(kTitle);
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(eventually([&] { return text_on(x, w).find("Подключения") != std::string::npos; }));
    XSetInputFocus(x.x(), w, RevertToParent, CurrentTime);
    XSync(x.x(), False);
    auto step = [&](const std::string& key, const char* then) {
        return press_until([&] { x.xdotool("key " + key); },
                           [&] { return text_on(x, w).find(then) != std::string::npos; });
    };
    ASSERT_TRUE(step("Return", "Добавить")) << text_on(x, w);
    ASSERT_TRUE(step("Return", "Исход. подкл.")) << text_on(x, w);
    ASSERT_TRUE(step("7", "▶ 7.Ethernet")) << text_on(x, w);
    ASSERT_TRUE(step("Return", ">Ethernet")) << text_on(x, w);
    ASSERT_TRUE(empty_the_ethernet_name(x, w));
    ASSERT_TRUE(type_each(x, w, {"Ю", "г"}));
    ASSERT_TRUE(step("Return", "Размер пакета")) << text_on(x, w);
    ASSERT_TRUE(step("Escape", "2.Юг")) << text_on(x, w);
    ASSERT_TRUE(step("Escape", "▶ 1.Подключения")) << text_on(x, w);
    // The authorisation table, the connection's hosts, the first host.
    ASSERT_TRUE(step("3", "▶ 3.Авторизация")) << text_on(x, w);
    ASSERT_TRUE(step("Return", "(-)Юг")) << text_on(x, w);
    ASSERT_TRUE(step("Return", "Настройки хостов")) << text_on(x, w);
    ASSERT_TRUE(step("4", "▶ 4.Настройки хостов")) << text_on(x, w);
    ASSERT_TRUE(step("Return", "Хост 1")) << text_on(x, w);
    ASSERT_TRUE(step("Return", "Включить хост")) << text_on(x, w);
    // Switched on without an address: a two-second notice, cut short. A key
    // that comes after the notice is drawn but before its wait begins does
    // not cut it: a second one 200 ms later does.
    ASSERT_TRUE(step("Return", "Не введен")) << text_on(x, w);
    x.xdotool("key --delay 200 5 5");
    ASSERT_TRUE(eventually([&] {
        return text_on(x, w).find("Включить хост") != std::string::npos;
    })) << text_on(x, w);
    x.request_close(w);
    ASSERT_TRUE(korvant.wait_for());

    const std::string recording = dir.file("session.txt");
    const std::string words = testing_support::file_bytes(recording);
    EXPECT_NE(words.find("\ntype Юг\n"), std::string::npos) << words;
    EXPECT_NE(words.find("\ncut 5\n"), std::string::npos) << words;
    EXPECT_NE(words.find("close\n"), std::string::npos) << words;
    testing_support::expect_replayed(dir.path(), recording, {clock});
}

}  // namespace

namespace {

XWindowAttributes attributes(const VirtualDisplay& x, Window w) {
    XWindowAttributes a{};
    XGetWindowAttributes(x.x(), w, &a);
    return a;
}

// Whether the pixels are the two colours in squares of n x n, some lit.
::testing::AssertionResult dots_of_size(const std::vector<uint32_t>& pixels, int n) {
    const int width = 128 * n, height = 64 * n;
    if (pixels.size() != static_cast<size_t>(width) * height)
        return ::testing::AssertionFailure() << pixels.size() << " pixels";
    size_t lit = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t p = pixels[y * width + x];
            if (p != kLit && p != kUnlit) return ::testing::AssertionFailure() << "colour " << p;
            if (p != pixels[(y - y % n) * width + (x - x % n)])
                return ::testing::AssertionFailure() << "not a square at " << x << "," << y;
            lit += p == kLit;
        }
    if (!lit) return ::testing::AssertionFailure() << "nothing lit";
    return ::testing::AssertionSuccess();
}

// MIRTEL_SCALE sets the dot size at start; a bad one stops the program.
TEST(SdlZoom, ScaleAtStart) {
    for (int n : {1, 2, 4}) {
        VirtualDisplay x;
        ASSERT_NE(x.x(), nullptr) << "Xvfb did not start";
        TempDir dir;
        std::vector<std::string> env = program_env(x);
        env.push_back("MIRTEL_SCALE=" + std::to_string(n));
        ChildProcess korvant({BIN_DIR "/korvant"}, env, dir.path());
        Window w = x.wait_for_window(kTitle);
        ASSERT_NE(w, 0u);
        EXPECT_EQ(attributes(x, w).width, 128 * n);
        EXPECT_EQ(attributes(x, w).height, 64 * n);
        EXPECT_TRUE(eventually([&] { return dots_of_size(x.pixels(w, 128 * n, 64 * n), n); }))
            << dots_of_size(x.pixels(w, 128 * n, 64 * n), n);
        x.request_close(w);
        EXPECT_TRUE(korvant.wait_for());
    }
    for (const char* bad : {"0", "9", "2x", "big"}) {
        VirtualDisplay x;
        TempDir dir;
        std::vector<std::string> env = program_env(x);
        env.push_back(std::string("MIRTEL_SCALE=") + bad);
        ChildProcess korvant({BIN_DIR "/korvant"}, env, dir.path());
        auto status = korvant.wait_for();
        ASSERT_TRUE(status) << bad;
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2) << bad;
    }
}

// Ctrl+Plus and Ctrl+Minus resize the window in whole dots, within 1 ... 8;
// F12 then writes the display at the scale of the moment and the title says
// where for a while.
TEST(SdlZoom, KeysResizeAndF12TakesAScreenshot) {
    VirtualDisplay x;
    ASSERT_NE(x.x(), nullptr) << "Xvfb did not start";
    TempDir dir;
    ChildProcess korvant({BIN_DIR "/korvant"}, program_env(x), dir.path());
    Window w = x.wait_for_window(kTitle);
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(eventually([&] { return text_on(x, w).find("Подключения") != std::string::npos; }));
    XSetInputFocus(x.x(), w, RevertToParent, CurrentTime);
    XSync(x.x(), False);
    auto size_is = [&](int n) {
        return eventually([&] {
            XWindowAttributes a = attributes(x, w);
            return a.width == 128 * n && a.height == 64 * n;
        });
    };
    x.xdotool("key ctrl+plus");
    EXPECT_TRUE(size_is(3)) << attributes(x, w).width;
    x.xdotool("key ctrl+minus ctrl+minus ctrl+minus");
    EXPECT_TRUE(size_is(1)) << attributes(x, w).width;
    x.xdotool("key ctrl+equal ctrl+equal ctrl+equal");
    EXPECT_TRUE(size_is(4)) << attributes(x, w).width;
    EXPECT_TRUE(eventually([&] { return dots_of_size(x.pixels(w, 512, 256), 4); }));

    x.xdotool("key F12");
    std::string shot;
    ASSERT_TRUE(eventually([&] {
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            if (e.path().filename().string().rfind("screenshot-", 0) == 0) shot = e.path();
        return !shot.empty();
    }));
    EXPECT_THAT(std::filesystem::path(shot).filename().string(),
                testing::MatchesRegex("screenshot-[0-9]{8}-[0-9]{6}\\.png"))
        << shot;
    EXPECT_TRUE(eventually([&] { return x.title_of(w) == "Screenshot: " + shot; }))
        << x.title_of(w);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(eventually([&] {
        image = png_image{};
        image.version = PNG_IMAGE_VERSION;
        return png_image_begin_read_from_file(&image, shot.c_str()) != 0;
    }));
    ASSERT_EQ(image.width, 512u);
    ASSERT_EQ(image.height, 256u);
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    std::vector<uint32_t> pixels;
    for (size_t i = 0; i < rgb.size(); i += 3)
        pixels.push_back(static_cast<uint32_t>(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]));
    EXPECT_TRUE(dots_of_size(pixels, 4));
    EXPECT_EQ(pixels, x.pixels(w, 512, 256));
    // The title comes back.
    EXPECT_TRUE(eventually([&] { return x.title_of(w) == kTitle; })) << x.title_of(w);
    x.request_close(w);
    EXPECT_TRUE(korvant.wait_for());
}

}  // namespace
