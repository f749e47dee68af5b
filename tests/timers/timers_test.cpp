// Timers, the key-cut wait, the beep and the services, through the real
// window thread and its window timers.
#include "timers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/terminal.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using testing_support::Terminal;

// The cast drops the fraction of a millisecond, so a span can read slightly short; lower bounds
// such as 598 for 600 leave room for that.
milliseconds since(Clock::time_point start) {
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

// Polls the timer until it stops running; the time that took from start.
milliseconds expiry(unsigned char number, Clock::time_point start,
                    milliseconds limit = milliseconds(5000)) {
    // The loop also ends on -1 and at the limit, so the returned time alone does not prove that
    // the timer expired.
    while (_TimerTest(number) == 1 && since(start) < limit)
        std::this_thread::sleep_for(milliseconds(1));
    return since(start);
}

TEST(Timer, EachTimerRunsUntilItsIntervalHasPassed) {
    // A tick is 10 ms. The intervals are out of order on purpose of the check: timer 3 is due
    // first, at 50 ms, and timer 0 last, at 400 ms.
    const unsigned ticks[5] = {40, 10, 25, 5, 15};
    Terminal terminal;
    auto start = Clock::now();
    for (unsigned char n = 0; n < 5; ++n) _TimerSet(n, ticks[n]);
    for (unsigned char n = 0; n < 5; ++n) EXPECT_EQ(_TimerTest(n), 1) << "timer " << int(n);
    // When each timer was first seen expired.
    milliseconds expired[5] = {};
    bool done[5] = {};
    for (unsigned left = 5; left > 0 && since(start) < milliseconds(5000);) {
        for (unsigned char n = 0; n < 5; ++n)
            if (!done[n] && _TimerTest(n) == 0) {
                // Only the first sighting is kept, because later rounds would overwrite it with a
                // larger time.
                expired[n] = since(start);
                done[n] = true;
                --left;
            }
        std::this_thread::sleep_for(milliseconds(1));
    }
    for (unsigned char n = 0; n < 5; ++n) {
        SCOPED_TRACE(testing::Message() << "timer " << int(n));
        EXPECT_TRUE(done[n]);
        // The clock started before the timers were set, so no timer may be seen expired early:
        // timer 3 needs at least 5 * 10 - 2 = 48 ms.
        EXPECT_GE(expired[n], milliseconds(ticks[n] * 10 - 2));
        EXPECT_LT(expired[n], milliseconds(ticks[n] * 10 + 1000));
    }
    // An expired timer has to stay at 0 and not start over.
    std::this_thread::sleep_for(milliseconds(50));
    for (unsigned char n = 0; n < 5; ++n) EXPECT_EQ(_TimerTest(n), 0) << "timer " << int(n);
}

TEST(Timer, RestartPostponesExpiry) {
    Terminal terminal;
    auto start = Clock::now();
    _TimerSet(3, 20);
    std::this_thread::sleep_for(milliseconds(100));
    _TimerSet(3, 50);  // now due 600 ms after start instead of 200
    // This is about 350 ms after start: past the first due time of 200 and before the new one of
    // 600, so a running timer proves that the restart replaced the old interval.
    std::this_thread::sleep_for(milliseconds(250));
    EXPECT_EQ(_TimerTest(3), 1);
    EXPECT_GE(expiry(3, start), milliseconds(598));
    // A timer that never stopped would pass the check above too, once expiry gave up after 5 s;
    // this one would catch it.
    EXPECT_EQ(_TimerTest(3), 0);
}

TEST(Timer, ZeroTicksExpiresAtTheFirstTimerMessage) {
    Terminal terminal;
    auto start = Clock::now();
    _TimerSet(2, 0);
    EXPECT_LT(expiry(2, start), milliseconds(1000));
    EXPECT_EQ(_TimerTest(2), 0);
}

// Setting timer 5 or 255 must not spill over into timers 0 to 4, which still read 0.
TEST(Timer, UnsetTimersAnswerZeroAndNumbersAboveFourAreRefused) {
    Terminal terminal;
    _TimerSet(5, 100);
    _TimerSet(255, 100);
    for (unsigned char n = 0; n < 5; ++n) EXPECT_EQ(_TimerTest(n), 0) << "timer " << int(n);
    EXPECT_EQ(_TimerTest(5), -1);
    EXPECT_EQ(_TimerTest(255), -1);
}

// No Terminal exists here, so the set has no effect and the timer reads 0, where a running one
// would read 1.
TEST(Timer, WithoutTheWindowItDoesNotRun) {
    _TimerSet(0, 100);
    EXPECT_EQ(_TimerTest(0), 0);
}

// The next queued key, waiting for the window thread to queue it.
unsigned char next_key() {
    auto start = Clock::now();
    while (since(start) < milliseconds(3000))
        if (_KeyBoardTest()) return _KeyBoardGet();
    return 0;
}

TEST(Wait, AnyKeyDownEndsItEarlyAndAMappedKeyStaysQueued) {
    struct Case {
        const char* name;
        unsigned vk;
        unsigned char key;  // 0: the key maps to no terminal key
    };
    const Case cases[] = {
        {"digit", 0x35, 53},
        {"left arrow", 0x25, 0},
    };
    Terminal terminal;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::thread presser([&] {
            // The delay lets _Wait begin first, since a key pressed before it does not cut it
            // short.
            std::this_thread::sleep_for(milliseconds(100));
            MirtelPostKey(c.vk, 0);
            MirtelPostKey(0x0D, 0);  // Enter marks the end of what was pressed
        });
        auto start = Clock::now();
        // The full wait would be 3000 ms, so finishing below 2000 shows that the key ended it.
        _Wait(300);
        auto took = since(start);
        presser.join();
        // The presser may start its 100 ms before the clock is read, hence the 10 ms of slack.
        EXPECT_GE(took, milliseconds(90));
        EXPECT_LT(took, milliseconds(2000));
        if (c.key) {
            EXPECT_EQ(next_key(), c.key);
        }
        // For the left arrow this is the first key read, so getting Enter shows that the arrow
        // queued nothing.
        EXPECT_EQ(next_key(), 13);
    }
}

TEST(Wait, LastsItsTimeWithoutAKeyDuringIt) {
    struct Case {
        const char* name;
        unsigned short ticks;
        bool key_before;
        milliseconds at_least, below;
    };
    const Case cases[] = {
        {"no key", 30, false, milliseconds(298), milliseconds(2000)},
        {"key pressed before", 30, true, milliseconds(298), milliseconds(2000)},
        {"no time", 0, false, milliseconds(0), milliseconds(100)},
    };
    Terminal terminal;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.key_before) {
            MirtelPostKey(0x31, 0);
            // The key must be queued before the wait starts; if it arrived during the wait it
            // would end it early.
            while (!_KeyBoardTest()) {
            }
        }
        auto start = Clock::now();
        _Wait(c.ticks);
        auto took = since(start);
        EXPECT_GE(took, c.at_least);
        EXPECT_LT(took, c.below);
        if (c.key_before) {
            EXPECT_EQ(_KeyBoardGet(), 49);
        }
    }
}

TEST(Service, TenthOfASecondPause) {
    auto start = Clock::now();
    OsTenthSec();
    auto took = since(start);
    EXPECT_GE(took, milliseconds(99));
    EXPECT_LT(took, milliseconds(1000));
}

TEST(Service, FixedAnswers) {
    EXPECT_EQ(Random(), 33);
    EXPECT_EQ(Random(), 33);
    EXPECT_EQ(OsBackLight(7), 7);
    EXPECT_EQ(OsBackLight(0), 0);
    // The answer keeps the low eight bits of the second argument: 0x1FF becomes 0xFF.
    EXPECT_EQ(OsSetFlag(1, 0x1FF), 0xFF);
}

TEST(Beep, SilentBeforeTheTerminalIsReset) {
    Terminal terminal(false);
    OS_Beep(10);
    OsBeep(1000);
    OsBuzzer(2);
    EXPECT_EQ(mirtel::beeps_sounded().count, 0u);
}

TEST(Beep, LengthsAfterTheReset) {
    struct Case {
        const char* name;
        void (*sound)();
        unsigned ms;
    };
    // OsBeep divides its argument by 100 and drops the remainder: 1299 gives 12 ms, not 13.
    const Case cases[] = {
        {"OS_Beep(7)", [] { OS_Beep(7); }, 7},
        {"OsBeep(1000)", [] { OsBeep(1000); }, 10},
        {"OsBeep(1299)", [] { OsBeep(1299); }, 12},
        {"OsBuzzer(2)", [] { OsBuzzer(2); }, 100},
    };
    Terminal terminal;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The count runs on from row to row, so each row compares with the value just before its
        // own sound.
        unsigned before = mirtel::beeps_sounded().count;
        c.sound();
        mirtel::BeepRecord beep = mirtel::beeps_sounded();
        EXPECT_EQ(beep.count, before + 1);
        EXPECT_EQ(beep.frequency, 1170u);
        EXPECT_EQ(beep.ms, c.ms);
    }
}

}  // namespace
