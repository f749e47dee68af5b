// The keypad through the real window thread: key-downs posted as PC key
// presses, read back on the test thread, which plays the terminal thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "support/stopped_clock.h"
#include "support/terminal.h"
#include "timers.h"

namespace {

using std::chrono::milliseconds;
using testing_support::Terminal;

// The next queued key, waiting for the window thread to queue it, however
// long a loaded machine takes.
unsigned char next_key() {
    while (!_KeyBoardTest()) {
    }
    return _KeyBoardGet();
}

// Keys the test does not map to anything, then a marker key: once the
// marker is read, the window thread has handled everything posted before it.
constexpr unsigned kMarkerVk = 0x0D;
constexpr unsigned char kMarkerKey = 13;

TEST(KeyTranslation, PcKeysGiveTerminalKeys) {
    struct Case {
        const char* name;
        unsigned vk;
        int alt;
        unsigned char key;  // 0 = ignored
    };
    const Case cases[] = {
        {"main-block 0", 0x30, 0, 48},
        {"main-block 5", 0x35, 0, 53},
        {"main-block 9", 0x39, 0, 57},
        {"keypad 0", 0x60, 0, 0},
        {"keypad 5", 0x65, 0, 0},
        {"keypad 9", 0x69, 0, 0},
        {"keypad *", 0x6A, 0, 42},
        {"keypad .", 0x6E, 0, 0},
        {"main-block .", 0xBE, 0, 45},
        {"Backspace", 0x08, 0, 12},
        {"Shift", 0x10, 0, 16},
        {"Esc", 0x1B, 0, 27},
        {"Up", 0x26, 0, 38},
        {"Down", 0x28, 0, 40},
        {"Left", 0x25, 0, 0},
        {"F1", 0x70, 0, 112},
        {"F2", 0x71, 0, 0},
        {"F4", 0x73, 0, 115},
        {"Alt+F4", 0x73, 1, 115},
        {"Alt+7", 0x37, 1, 55},
        {"Ctrl", 0x11, 0, 0},
        {"Alt", 0x12, 1, 0},
    };
    Terminal terminal;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MirtelPostKey(c.vk, c.alt);
        MirtelPostKey(kMarkerVk, 0);
        if (c.key) {
            EXPECT_EQ(next_key(), c.key);
        }
        EXPECT_EQ(next_key(), kMarkerKey);
    }
}

TEST(KeyQueue, Holds256KeysInOrderAndDropsTheNextWithABeep) {
    // Every mapped PC key in turn; 20 of them, so the pattern does not line
    // up with the 256 slots.
    const unsigned vks[] = {0x08, 0x0D, 0x10, 0x1B, 0x26, 0x28, 0x30, 0x31, 0x32, 0x33,
                            0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x6A, 0x70, 0x73, 0xBE};
    const unsigned char keys[] = {12, 13, 16, 27, 38, 40, 48, 49,  50,  51,
                                  52, 53, 54, 55, 56, 57, 42, 112, 115, 45};
    constexpr unsigned n = sizeof vks / sizeof vks[0];
    Terminal terminal;
    for (unsigned i = 0; i < 257; ++i) MirtelPostKey(vks[i % n], 0);

    // The 257th key is the one that beeps.
    while (mirtel::beeps_sounded().count == 0) std::this_thread::sleep_for(milliseconds(1));
    mirtel::BeepRecord beep = mirtel::beeps_sounded();
    EXPECT_EQ(beep.count, 1u);
    EXPECT_EQ(beep.ms, 10u);

    std::vector<unsigned char> got, want;
    for (unsigned i = 0; i < 256; ++i) {
        got.push_back(_KeyBoardGet());
        want.push_back(keys[i % n]);
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(_KeyBoardGet(), 0);

    // The ring carries on after wrapping round.
    MirtelPostKey(0x33, 0);
    MirtelPostKey(0x34, 0);
    EXPECT_EQ(next_key(), 51);
    EXPECT_EQ(next_key(), 52);
    EXPECT_EQ(mirtel::beeps_sounded().count, 1u);
}

// Returns once the window thread has handled every message posted so far.
void window_thread_caught_up() {
    pw::clock_advance(milliseconds(0));
}

TEST(KeyQueue, KeysWhileDisabledAreLost) {
    Terminal terminal;
    _KeyBoardDisable();
    MirtelPostKey(0x31, 0);
    MirtelPostKey(0x32, 0);
    window_thread_caught_up();
    _KeyBoardEnable();
    MirtelPostKey(kMarkerVk, 0);
    EXPECT_EQ(next_key(), kMarkerKey);
    EXPECT_EQ(_KeyBoardGet(), 0);
}

TEST(KeypadState, ResetEmptiesTheQueueAndEnables) {
    Terminal terminal;
    for (bool disable : {false, true}) {
        SCOPED_TRACE(disable ? "disabled before" : "enabled before");
        MirtelPostKey(0x35, 0);
        while (!_KeyBoardTest()) {
        }
        if (disable) _KeyBoardDisable();
        _KeyBoardReset();
        EXPECT_EQ(_GetStatusKeyBoard(), 1);
        EXPECT_EQ(_KeyBoardGet(), 0);
    }
}

// Idle function for GetChar: posts a key on its first call and asks to stop
// from the call numbered g_stop_at on (0 = never).
std::atomic<unsigned> g_post_vk{0};
std::atomic<unsigned> g_stop_at{0};
std::atomic<unsigned> g_idle_calls{0};

unsigned char scripted_idle() {
    unsigned call = ++g_idle_calls;
    if (call == 1 && g_post_vk) MirtelPostKey(g_post_vk, 0);
    return g_stop_at && call >= g_stop_at ? 7 : 0;
}

int collection_requested() {
    return 1;
}

TEST(GetChar, ReturnsTheKeyOrTheIdleStopAndPutsTheKeypadStateBack) {
    struct Case {
        const char* name;
        bool enabled_before;
        unsigned post_vk;
        unsigned stop_at;
        unsigned char result;
    };
    const Case cases[] = {
        {"key, enabled before", true, 0x36, 0, 54},
        {"key, disabled before", false, 0x36, 0, 54},
        {"idle stop, enabled before", true, 0, 3, 255},
        {"idle stop, disabled before", false, 0, 3, 255},
    };
    Terminal terminal;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _KeyBoardEnable();
        // A key already waiting is dropped: GetChar starts with an empty queue.
        MirtelPostKey(0x39, 0);
        while (!_KeyBoardTest()) {
        }
        if (!c.enabled_before) _KeyBoardDisable();
        g_post_vk = c.post_vk;
        g_stop_at = c.stop_at;
        g_idle_calls = 0;
        EXPECT_EQ(GetChar(scripted_idle), c.result);
        EXPECT_EQ(_GetStatusKeyBoard(), c.enabled_before ? 1 : 0);
        if (c.stop_at) {
            EXPECT_EQ(g_idle_calls.load(), c.stop_at);
        }
    }
}

TEST(GetChar, CollectionRequestGives254AndLeavesTheKeypadDisabled) {
    Terminal terminal;
    for (bool enabled_before : {true, false}) {
        SCOPED_TRACE(enabled_before ? "enabled before" : "disabled before");
        _KeyBoardReset();
        if (!enabled_before) _KeyBoardDisable();
        EXPECT_EQ(SetIsNeedToCallColl(collection_requested), collection_requested);
        g_post_vk = 0;
        g_stop_at = 0;
        g_idle_calls = 0;
        EXPECT_EQ(GetChar(scripted_idle), 254);
        EXPECT_EQ(_GetStatusKeyBoard(), 0);
        EXPECT_EQ(g_idle_calls.load(), 0u);  // the request is asked first
        EXPECT_EQ(SetIsNeedToCallColl(nullptr), nullptr);
    }
}

TEST(EmptyQueue, ReadsAnswerNoKeyAfter10ms) {
    struct Case {
        const char* name;
        unsigned char (*call)();
    };
    const Case cases[] = {
        {"_KeyBoardTest", _KeyBoardTest},
        {"_KeyBoardGet", _KeyBoardGet},
        {"OsScanning", OsScanning},
    };
    Terminal terminal;
    pw::clock_stop();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned char answer = 0xAA;
        {
            testing_support::PendingCall read([&] { answer = c.call(); });
            pw::clock_advance(milliseconds(9));
            EXPECT_TRUE(read.waiting());
            pw::clock_advance(milliseconds(1));
            EXPECT_FALSE(read.waiting());
        }
        EXPECT_EQ(answer, 0);
    }
}

TEST(KeyQueue, ReadWhileDisabledShowsTheContradictionAndKeepsTheQueue) {
    Terminal terminal;
    MirtelPostKey(0x34, 0);
    while (!_KeyBoardTest()) {
    }
    _KeyBoardDisable();
    EXPECT_EQ(_KeyBoardTest(), 0);
    EXPECT_EQ(_KeyBoardGet(), 0);
    const std::string box =
        "Logical contradiction!!!: _KeyBoardTest calling\\nwhile keyboard is disabled\n";
    EXPECT_EQ(testing_support::message_boxes(), box + box);
    _KeyBoardEnable();
    EXPECT_EQ(_KeyBoardGet(), 52);
}

std::atomic<unsigned> g_hook_calls{0};
void count_hook() {
    ++g_hook_calls;
}

TEST(KeyQueue, OnlyTheTestCallsTheKeyboardHook) {
    Terminal terminal;
    OnKeyboardTest = count_hook;
    _KeyBoardGet();
    EXPECT_EQ(g_hook_calls.load(), 0u);
    _KeyBoardTest();
    EXPECT_EQ(g_hook_calls.load(), 1u);
    OnKeyboardTest = nullptr;
}

// Whether FirstInit has run before FirstInitKeyBoard is called again.
class FirstInitKeyBoardTest : public testing::TestWithParam<bool> {};

TEST_P(FirstInitKeyBoardTest, BlanksThreeSmallCellsOnlyOnceTheTerminalIsReset) {
    const bool reset = GetParam();
    Terminal terminal(reset);
    // Light page 0 from column 90 to the right edge.
    unsigned char lit[38];
    std::fill(std::begin(lit), std::end(lit), 0xFF);
    DisplayBitmap(0, 90, 38, 38, lit);
    _KeyBoardDisable();
    FirstInitKeyBoard();
    EXPECT_EQ(_GetStatusKeyBoard(), 1);
    auto d = terminal.display();
    // Small-font cell k covers columns 7k + 1 ... 7k + 7: cells 14 ... 16 are
    // columns 99 ... 119.
    for (int c = 90; c < 128; ++c) {
        bool blanked = reset && c >= 99 && c <= 119;
        EXPECT_EQ(d[c], blanked ? 0 : 0xFF) << "column " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Reset, FirstInitKeyBoardTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "AfterFirstInit" : "BeforeFirstInit";
                         });

TEST(WaitIdle, AnswersOnceGetCharHasTakenTheKeyAndWaitsAgain) {
    Terminal terminal;
    std::atomic<unsigned char> first{0};
    std::thread terminal_thread([&] {
        first = GetChar(dummy_loop);
        GetChar(dummy_loop);
    });
    EXPECT_EQ(MirtelWaitIdle(3000), 1);  // waiting, nothing posted
    MirtelPostKey(0x31, 0);
    EXPECT_EQ(MirtelWaitIdle(3000), 1);
    EXPECT_EQ(first.load(), 49);
    MirtelPostKey(0x32, 0);
    terminal_thread.join();
}

// A menu has drawn its list before it tests for a key: its screen is known
// settled at the first test. A key loop that may test before it draws is
// settled only at the second test, one empty-queue wait later.
TEST(WaitIdle, AMenuSettlesAtItsFirstKeyTestAnyOtherLoopAtItsSecond) {
    Terminal terminal;
    pw::clock_stop();
    {
        testing_support::PendingCall menu([] { Menu_Rus("Title\rab\rcd\r", 1); });
        EXPECT_EQ(MirtelWaitIdle(0), 1);
        MirtelPostKey(0x1B, 0);  // Esc leaves the menu
    }
    {
        testing_support::PendingCall loop([] { GetChar(dummy_loop); });
        EXPECT_EQ(MirtelWaitIdle(0), 0);
        pw::clock_advance(milliseconds(10));
        EXPECT_EQ(MirtelWaitIdle(3000), 1);
        MirtelPostKey(0x31, 0);
    }
}

}  // namespace
