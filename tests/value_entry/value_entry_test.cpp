// Prompts, questions and notices through the real window thread: the test
// body is the terminal thread, a driver thread presses the keys once the
// terminal waits for them, and screens are compared with reference drawings.
#include "app/value_entry.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/catalogue.h"
#include "app/os.h"
#include "support/dos_text.h"
#include "support/keys.h"
#include "support/terminal.h"

using namespace app;
using testing_support::dos;

namespace {

using Screen = std::array<uint8_t, 1024>;

using testing_support::KeyScript;
namespace vk = testing_support::vk;

class ValueEntry : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(os::bind());
        msg_init();
    }

    // A look at the painted screen, kept in shots_.
    std::function<void()> shot() {
        // Runs as a step of a key script, while the prompt is still open; tests read shots_ only
        // after run() has returned.
        return [this] { shots_.push_back(terminal_.screen()); };
    }

    // The screen as the given drawing leaves it on a cleared display.
    template <class Draw>
    Screen reference(Draw draw) {
        // Clears the real display, so a picture of what the code under test left behind must be
        // taken before this is called.
        os::ClearScreen();
        draw();
        // Pages 0 to 7 by columns 0 to 127 cover all 1024 bytes of a Screen, so nothing drawn
        // stays unpainted when it is read.
        os::RepaintRegion(0, 7, 0, 127);
        return terminal_.screen();
    }

    testing_support::Terminal terminal_;
    std::vector<Screen> shots_;
};

TEST_F(ValueEntry, NumberPromptsAsShown) {
    struct Case {
        uint16_t number;
        std::string line1, line2;
    } cases[] = {
        {979, "Введите -> MMMM", "интервал ->"},
        {93, "Введите-> ЧЧММСС", "время  -> "},
        {1342, "Введите продолж.", "серии->"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        // The cases share one fixture; without this the second case would find two pictures and
        // compare the first one again.
        shots_.clear();
        char buffer[8] = "12";
        EXPECT_EQ(KeyScript().then(shot()).key(vk::kCancel).run([&] {
            return ask_number(c.number, buffer, 4, dummy_loop);
        }),
                  255);
        EXPECT_STREQ(buffer, "12");  // Cancel keeps the starting digits
        ASSERT_EQ(shots_.size(), 1u);
        // The expected second line is the prompt followed directly by the starting digits, e.g.
        // "интервал ->12". Named strings keep the c_str() pointers valid while the drawing runs.
        std::string l1 = dos(c.line1), l2 = dos(c.line2) + "12";
        EXPECT_EQ(shots_[0], reference([&] { os::display_uni(l1.c_str(), l2.c_str()); }));
    }
}

TEST_F(ValueEntry, NumberEnteredWithEnter) {
    // With a limit of 3, the typed 3 is appended to "12" and the 4 is dropped, which gives "123";
    // Enter then returns 0.
    char buffer[8] = "12";
    EXPECT_EQ(KeyScript::typed("34").key(vk::kEnter).run([&] {
        return ask_number(1342, buffer, 3, dummy_loop);
    }),
              0);
    EXPECT_STREQ(buffer, "123");  // at most three digits
}

unsigned char g_idle_calls = 0;
unsigned char stop_at_third_call() {
    // The first two calls return 0 and let the entry go on; the third returns 9, which ask_number
    // hands back as its own result.
    return ++g_idle_calls >= 3 ? 9 : 0;
}

TEST_F(ValueEntry, IdleValueEndsEntryAndKeepsBuffer) {
    char buffer[8] = "55";
    EXPECT_EQ(ask_number(979, buffer, 4, stop_at_third_call), 9);
    EXPECT_STREQ(buffer, "55");
}

TEST_F(ValueEntry, TextPromptAndEntry) {
    char buffer[17] = "AB";
    // The picture comes before the 7, so the reference below shows only the starting text AB,
    // while the buffer ends as AB7.
    EXPECT_EQ(KeyScript().then(shot()).key('7').key(vk::kEnter).run([&] {
        return ask_text(916, ">", buffer, 16, dummy_loop);
    }),
              0);
    EXPECT_STREQ(buffer, "AB7");
    EXPECT_EQ(shots_.at(0), reference([] {
                  os::display_uni("APN", ">");
                  os::display_mid("AB", 2, 1, 0);
              }));
}

const std::string kHint = "Да - Ent,  нет - Esc";

TEST_F(ValueEntry, YesNoHintIsTwentyCharactersFromCellZero) {
    EXPECT_EQ(dos(kHint).size(), 20u);
    Screen shown = reference([] { show_yes_no_hint(); });
    std::string row = dos(kHint);
    EXPECT_EQ(shown, reference([&] { os::display_small_2(row.c_str(), 7, 0, 0); }));
}

TEST_F(ValueEntry, ConfirmMessageWithEscLeavesClearedScreen) {
    EXPECT_EQ(KeyScript().then(shot()).key(vk::kCancel).run([] { return ask_confirm_msg(1074); }),
              255);
    // Copied before any reference() call, since that clears the display itself and would make the
    // blank check pass whatever Esc had left.
    Screen blank = terminal_.screen();
    std::string row = dos(kHint);
    EXPECT_EQ(shots_[0], reference([&] {
                  msg_show(1074);
                  os::display_small_2(row.c_str(), 7, 0, 0);
              }));
    EXPECT_EQ(blank, reference([] {}));
}

TEST_F(ValueEntry, ConfirmAnswersOnlyEnter) {
    struct Case {
        unsigned key;
        // The two questions answer in opposite ways: Enter gives 1 from ask_confirm but 0 from
        // ask_confirm_msg, and a refusal gives 0 and 255. A caller that tests for zero must know
        // which one it called.
        uint8_t confirm, confirm_msg;
    } cases[] = {{vk::kEnter, 1, 0}, {vk::kCancel, 0, 255}, {'1', 0, 255}};
    for (const Case& c : cases) {
        EXPECT_EQ(KeyScript{c.key}.run([] { return ask_confirm("", ""); }), c.confirm) << c.key;
        EXPECT_EQ(KeyScript{c.key}.run([] { return ask_confirm_msg(1174); }), c.confirm_msg)
            << c.key;
    }
}

TEST_F(ValueEntry, ConfirmShowsItsTexts) {
    EXPECT_EQ(
        KeyScript().then(shot()).key(vk::kEnter).run([] { return ask_confirm("First", "Second"); }),
        1);
    std::string row = dos(kHint);
    EXPECT_EQ(shots_[0], reference([&] {
                  os::display_uni("First", "");
                  os::display_small("Second", 5, 0, 0);
                  os::display_small_2(row.c_str(), 7, 0, 0);
              }));
}

TEST_F(ValueEntry, ContinueNoticeEndsAtEnterOnly) {
    // Atomic because the terminal thread sets it while the driver thread reads it.
    std::atomic<bool> returned{false};
    // Starts as true so that the test fails if the look never takes place.
    bool early = true;
    auto look = [&] {
        // Gives the notice time to return if it wrongly took the 5 as its end; only then is the
        // flag read, still ahead of Enter.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        early = returned.load();
    };
    EXPECT_EQ(KeyScript{'5'}.then(look).key(vk::kEnter).run([&] {
        uint8_t result = notice_continue(1345);
        returned = true;
        return result;
    }),
              0);
    EXPECT_FALSE(early);
    EXPECT_EQ(terminal_.screen(), reference([] {}));
}

TEST_F(ValueEntry, ContinueNoticeBlinksItsKeyName) {
    std::vector<Screen> seen;
    auto watch = [&] {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < until) {
            seen.push_back(terminal_.screen());
            // About 60 pictures in 3 s, or some eight for each 0.4 s state, so a state is not
            // missed between two looks.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    };
    KeyScript().then(watch).key(vk::kEnter).run([] { return notice_continue(1345); });
    std::string prefix = dos("Продолжить - ");
    auto with_key = [&](unsigned char inverted) {
        return reference([&] {
            msg_show(1345);
            os::display_small(prefix.c_str(), 7, 1, 0);
            // The prefix has 13 characters and starts in cell 1, so the key name follows in cell
            // 14.
            os::display_small("VAL", 7, 14, inverted);
        });
    };
    // Drawn only after the notice has ended, because both references overwrite the display that
    // was being watched.
    Screen normal = with_key(0), inverted = with_key(1);
    bool saw_normal = false, saw_inverted = false;
    int changes = 0;
    const Screen* last = nullptr;
    for (const Screen& s : seen) {
        saw_normal |= s == normal;
        saw_inverted |= s == inverted;
        // A picture that matches neither state, such as a half-painted one, gives null and leaves
        // last alone. Normal, other, inverted therefore counts as one change, and normal, other,
        // normal as none.
        const Screen* now = s == normal ? &normal : s == inverted ? &inverted : nullptr;
        if (now && last && now != last) ++changes;
        if (now) last = now;
    }
    EXPECT_TRUE(saw_normal);
    EXPECT_TRUE(saw_inverted);
    // The key name changes every 0.4 s: about 7 changes in 3 s (loose bounds).
    EXPECT_GE(changes, 4);
    EXPECT_LE(changes, 12);
}

TEST_F(ValueEntry, TimedNoticeEndsEarlyOnKeyAndKeepsIt) {
    // notice_timed blocks this thread, so the key has to come from another one, 300 ms after the
    // start.
    std::thread key([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        MirtelPostKey('7', 0);
    });
    auto start = std::chrono::steady_clock::now();
    notice_timed(1345);
    auto took = std::chrono::steady_clock::now() - start;
    // Joined before the checks; destroying a thread object that is still joinable would end the
    // whole program.
    key.join();
    EXPECT_LT(took, std::chrono::milliseconds(1900));
    // The key ends the notice without being consumed: it still waits in the queue, and the next
    // read gets it.
    EXPECT_EQ(os::_KeyBoardTest(), 1);
    EXPECT_EQ(os::_KeyBoardGet(), '7');
}

TEST(FormatTexts, OnlyTextConversions) {
    struct Case {
        const char* format;
        const char* a;
        const char* b;
        unsigned size;
        // In "%4.6s" the 4 pads "Ent" to " Ent" and the 6 cuts "ABCDEFGH" to "ABCDEF". A third %s
        // finds no text and adds nothing. %d and %n are copied as they stand and use up no
        // argument, so the %s after them still gets "t". With size 6, "%10s" keeps five of its
        // seven leading spaces plus the terminator.
        std::string out;
    } cases[] = {
        {"Y -%4.6s, N -%4.6s", "Ent", "Esc", 64, "Y - Ent, N - Esc"},
        {"%4.6s|%-5s|", "ABCDEFGH", "x", 64, "ABCDEF|x    |"},
        {"%s %s %s", "a", "b", 64, "a b "},
        {"100%% %d %n %s", "t", nullptr, 64, "100% %d %n t"},
        {"%10s", "abc", "", 6, "     "},
        {"end %", "a", "b", 64, "end %"},
    };
    for (const Case& c : cases) {
        char out[64];
        // Filled with z so that a missing terminator shows up as extra characters instead of being
        // hidden by a zero already there.
        std::memset(out, 'z', sizeof out);
        format_texts(out, c.size, c.format, c.a, c.b);
        EXPECT_EQ(std::string(out), c.out) << c.format;
    }
}

}  // namespace
