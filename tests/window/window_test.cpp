// Display memory, the screen bitmap and the repaint protocol, through the
// real window thread of the headless front-end.
#include "window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "clock.h"
#include "display.h"
#include "mirtel.h"
#include "support/process.h"
#include "support/terminal.h"

using testing_support::Terminal;

namespace {

// The message boxes shown once the window thread has handled everything
// posted so far.
unsigned boxes_when_caught_up() {
    pw::clock_advance(std::chrono::milliseconds(0));
    return MirtelMessageBoxes(nullptr, 0);
}

std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + 1);
    return v;
}

TEST(Window, SecondTestInOneProcessFailsAtOnce) {
    testing_support::RunResult r = testing_support::run_program(
        BIN_DIR "/test_window", "", {"MIRTEL_FRONTEND=headless"}, "", 20000,
        {"--gtest_filter=Window.LitUntilResetThenBlank:Window.DisplayBitmapClipsAndDropsRows"});
    EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("one test per process"), std::string::npos) << r.err;
}

TEST(Window, LitUntilResetThenBlank) {
    Terminal t(false);
    auto screen = t.screen();
    EXPECT_TRUE(std::all_of(screen.begin(), screen.end(), [](uint8_t b) { return b == 0; }));
    uint8_t dots[128 * 64];
    pw::read_picture(dots);
    EXPECT_TRUE(std::all_of(std::begin(dots), std::end(dots), [](uint8_t d) { return d == 1; }));

    FirstInit();
    screen = t.screen();
    EXPECT_TRUE(std::all_of(screen.begin(), screen.end(), [](uint8_t b) { return b == 0xFF; }));
    auto display = t.display();
    EXPECT_TRUE(std::all_of(display.begin(), display.end(), [](uint8_t b) { return b == 0; }));
}

TEST(Window, DisplayBitmapClipsAndDropsRows) {
    Terminal t;
    // Width 16 at column 120: 8 columns a row drawn, the source advances 16 a row.
    auto src = pattern(32);
    DisplayBitmap(0, 120, 16, 32, src.data());
    auto d = t.display();
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(d[0 * 128 + 120 + c], src[c]);
        EXPECT_EQ(d[1 * 128 + 120 + c], src[16 + c]);
    }
    EXPECT_EQ(d[0 * 128 + 119], 0);

    // Three rows from page 6: pages 6 and 7 drawn, the third row dropped.
    auto three = pattern(12);
    DisplayBitmap(6, 0, 4, 12, three.data());
    d = t.display();
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(d[6 * 128 + c], three[c]);
        EXPECT_EQ(d[7 * 128 + c], three[4 + c]);
    }
}

TEST(Window, DisplayBitmapReadsOnlyTheSourceSize) {
    Terminal t;
    // 20 bytes of width 16: one whole row and a partial one of 4 bytes. The
    // buffer is exactly 20 bytes, so reading past it shows under the address
    // sanitizer.
    std::unique_ptr<uint8_t[]> src(new uint8_t[20]);
    for (int i = 0; i < 20; ++i) src[i] = static_cast<uint8_t>(0x80 | i);
    DisplayBitmap(2, 10, 16, 20, src.get());
    auto d = t.display();
    for (int c = 0; c < 16; ++c) EXPECT_EQ(d[2 * 128 + 10 + c], 0x80 | c);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(d[3 * 128 + 10 + c], 0x80 | (16 + c));
    EXPECT_EQ(d[3 * 128 + 14], 0);
}

TEST(Window, DisplayBitmapRejectsBadArguments) {
    struct Case {
        unsigned char page, column, width;
        unsigned short size;
    };
    const Case cases[] = {
        {0, 0, 0, 16}, {0, 0, 129, 200}, {8, 0, 4, 4}, {0, 128, 4, 4}, {0, 0, 8, 7},
    };
    Terminal t;
    auto src = pattern(256);
    RepaintRegion(0, 7, 0, 127);  // the reset leaves the changed flag set
    unsigned before = t.paints();
    for (const Case& c : cases) {
        DisplayBitmap(c.page, c.column, c.width, c.size, src.data());
        RepaintRegion(0, 7, 0, 127);
    }
    auto d = t.display();
    EXPECT_TRUE(std::all_of(d.begin(), d.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(t.paints(), before);
}

int g_hook_calls = 0;

void widen(unsigned char* first_page, unsigned char* last_page, unsigned char* first_column,
           unsigned char* last_column) {
    ++g_hook_calls;
    *first_page = 0;
    *last_page = 7;
    *first_column = 0;
    *last_column = 127;
}

TEST(Window, UnchangedRedrawRepaintsNothing) {
    Terminal t;
    OnDisplayRepaint = widen;
    uint8_t bits[4] = {0xFF, 0x81, 0x81, 0xFF};
    DisplayBitmap(3, 40, 4, 4, bits);
    RepaintRegion(3, 3, 40, 43);
    unsigned paints = t.paints();
    EXPECT_EQ(g_hook_calls, 1);
    DisplayBitmap(3, 40, 4, 4, bits);
    RepaintRegion(3, 3, 40, 43);
    EXPECT_EQ(t.paints(), paints);
    EXPECT_EQ(g_hook_calls, 1);
    OnDisplayRepaint = nullptr;
}

TEST(Window, RepaintHookWidensThePaintedRectangle) {
    Terminal t;
    OnDisplayRepaint = widen;
    uint8_t bits[2] = {0x01, 0x01};
    DisplayBitmap(0, 0, 2, 2, bits);
    // Lit directly in display memory below the block: only a wider paint shows it.
    DisplayBitmap(7, 127, 1, 1, bits);
    RepaintRegion(0, 0, 0, 1);
    int rect[4];
    t.paints(rect);
    EXPECT_EQ(rect[0], 0);
    EXPECT_EQ(rect[1], 0);
    EXPECT_EQ(rect[2], 256);
    EXPECT_EQ(rect[3], 128);
    EXPECT_TRUE(t.lit(127, 56));
    OnDisplayRepaint = nullptr;
}

TEST(Window, GrBitMapUsesOneBasedCoordinates) {
    Terminal t;
    uint8_t block[16];
    std::fill(std::begin(block), std::end(block), 0xFF);
    GrBitMap(1, 1, 8, 2, block);
    int rect[4];
    t.paints(rect);
    EXPECT_EQ(rect[0], 0);
    EXPECT_EQ(rect[1], 0);
    EXPECT_EQ(rect[2], 16);
    EXPECT_EQ(rect[3], 32);
    EXPECT_TRUE(t.lit(0, 0));
    EXPECT_TRUE(t.lit(7, 15));
    EXPECT_FALSE(t.lit(8, 0));
    EXPECT_FALSE(t.lit(0, 16));

    unsigned paints = t.paints();
    auto before = t.display();
    uint8_t other[16] = {};
    GrBitMap(0, 1, 8, 2, other);
    GrBitMap(1, 0, 8, 2, other);
    EXPECT_EQ(t.display(), before);
    EXPECT_EQ(t.paints(), paints);
}

TEST(Window, ClearScreenBlanksWithoutAChange) {
    Terminal t;
    uint8_t bits[8];
    std::fill(std::begin(bits), std::end(bits), 0xFF);
    DisplayBitmap(4, 64, 8, 8, bits);
    RepaintRegion(4, 4, 64, 71);
    EXPECT_TRUE(t.lit(64, 32));
    ClearScreen();
    EXPECT_FALSE(t.lit(64, 32));
    auto d = t.display();
    EXPECT_TRUE(std::all_of(d.begin(), d.end(), [](uint8_t b) { return b == 0; }));
    // A later drawing repaints as usual.
    DisplayBitmap(4, 64, 8, 8, bits);
    RepaintRegion(4, 4, 64, 71);
    EXPECT_TRUE(t.lit(70, 39));
}

TEST(Window, AltF4DoesNotCloseTheWindow) {
    Terminal t;
    MirtelPostKey(0x73, 1);
    // Messages are handled in order: once this one's box is up, the key is through.
    pw::post_message(mirtel::display_window(), 0x0401, 0, 0);
    ASSERT_EQ(boxes_when_caught_up(), 1u);
    // The window still paints: the message loop is alive after the key.
    uint8_t bits[1] = {0xFF};
    DisplayBitmap(0, 0, 1, 1, bits);
    RepaintRegion(0, 0, 0, 0);
    EXPECT_TRUE(t.lit(0, 0));
}

class WindowEnd : public ::testing::Test {
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(WindowEnd, SwitchOffWhenForbiddenWarnsAndEnds) {
    EXPECT_EXIT(
        {
            Terminal t;
            _OffDisable();
            _SwitchOff();
        },
        ::testing::ExitedWithCode(0),
        "message box: Contradiction!: _SwitchOff calling\\\\nwhen Off disabled");
}

TEST_F(WindowEnd, EndRequestEndsTheProcess) {
    EXPECT_EXIT(
        {
            Terminal t;
            pw::post_message(mirtel::display_window(), pw::WM_USER, 0, 0);
            for (;;) pause();
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Window, RepaintShowsTheRegionBeforeItReturns) {
    struct Case {
        unsigned char first_page, last_page, first_column, last_column;
    };
    // Edges inside a bitmap byte as well as on its boundaries.
    const Case cases[] = {
        {0, 0, 0, 0}, {4, 4, 3, 5}, {2, 3, 3, 12}, {7, 7, 120, 127}, {1, 6, 7, 8}, {0, 7, 0, 127},
    };
    Terminal t;
    std::vector<uint8_t> dark(1024, 0xFF), blank(1024, 0x00);
    uint8_t dots[128 * 64];
    for (const Case& c : cases) {
        DisplayBitmap(0, 0, 128, 1024, blank.data());
        RepaintRegion(0, 7, 0, 127);
        DisplayBitmap(0, 0, 128, 1024, dark.data());
        RepaintRegion(c.first_page, c.last_page, c.first_column, c.last_column);
        pw::read_picture(dots);
        int wrong = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 128; ++x) {
                bool inside = x >= c.first_column && x <= c.last_column && y >= c.first_page * 8 &&
                              y < (c.last_page + 1) * 8;
                wrong += dots[y * 128 + x] != (inside ? 1 : 0);
            }
        EXPECT_EQ(wrong, 0) << "pages " << +c.first_page << "-" << +c.last_page << ", columns "
                            << +c.first_column << "-" << +c.last_column;
    }
}

// Waiting for a key, the terminal polls every 10 ms without the window
// thread: the window thread sleeps all the while, and a key wakes it.
unsigned g_idle_calls = 0;
unsigned char stop_after_thirty_polls() {
    return ++g_idle_calls > 30 ? 1 : 0;
}

// Presses 5 from inside GetChar, once it has emptied the queue: a key posted
// before GetChar would be lost to its reset whenever the window thread
// queued it first.
unsigned char press_five_once() {
    static bool pressed = false;
    if (!pressed) MirtelPostKey(0x35, 0);
    pressed = true;
    return 0;
}

TEST(Window, WindowThreadSleepsWhileTheTerminalWaits) {
    Terminal t;
    const uint64_t before = pw::window_wakeups();
    EXPECT_EQ(GetChar(stop_after_thirty_polls), 255);
    const uint64_t idle = pw::window_wakeups() - before;
    EXPECT_LE(idle, 2u) << "wake-ups of the window thread during " << g_idle_calls << " polls";

    EXPECT_EQ(GetChar(press_five_once), '5');
    EXPECT_GT(pw::window_wakeups(), before + idle);
}

TEST(Window, UnexpectedMessageShowsItsNumber) {
    Terminal t;
    pw::post_message(mirtel::display_window(), 0x0401, 0, 0);
    pw::post_message(mirtel::display_window(), 0x7FFF, 0, 0);
    pw::post_message(mirtel::display_window(), 0x8000, 0, 0);
    ASSERT_EQ(boxes_when_caught_up(), 2u);
    EXPECT_EQ(testing_support::message_boxes(), "WM!!!: Msg = 1025\nWM!!!: Msg = 32767\n");
}

}  // namespace
