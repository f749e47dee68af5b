// Timers, the key-cut wait, the beep and the services, through the real
// window thread and its window timers, on a clock the tests move by hand.
#include "timers.h"

#include <gtest/gtest.h>

#include <chrono>

#include "support/stopped_clock.h"
#include "support/terminal.h"

namespace {

using std::chrono::milliseconds;
using testing_support::PendingCall;
using testing_support::Terminal;

// The clock stands still from the test's start; it moves only by
// pw::clock_advance, which returns once the window thread has delivered every
// timer due by then. So each expiry is seen at the very tick it falls on.

TEST(Timer, EachTimerRunsUntilItsIntervalHasPassed) {
    const unsigned ticks[5] = {40, 10, 25, 5, 15};
    Terminal terminal;
    pw::clock_stop();
    for (unsigned char n = 0; n < 5; ++n) _TimerSet(n, ticks[n]);
    // In steps of half a tick, to well past the longest interval.
    for (unsigned ms = 0; ms <= 450; ms += 5) {
        SCOPED_TRACE(testing::Message() << ms << " ms");
        for (unsigned char n = 0; n < 5; ++n)
            EXPECT_EQ(_TimerTest(n), ms < ticks[n] * 10 ? 1 : 0) << "timer " << int(n);
        pw::clock_advance(milliseconds(5));
    }
}

TEST(Timer, RestartPostponesExpiry) {
    Terminal terminal;
    pw::clock_stop();
    _TimerSet(3, 20);
    pw::clock_advance(milliseconds(100));
    _TimerSet(3, 50);  // now due 600 ms after the start instead of 200
    pw::clock_advance(milliseconds(499));
    EXPECT_EQ(_TimerTest(3), 1);
    pw::clock_advance(milliseconds(1));
    EXPECT_EQ(_TimerTest(3), 0);
}

TEST(Timer, ZeroTicksExpiresAtTheFirstTimerMessage) {
    Terminal terminal;
    pw::clock_stop();
    _TimerSet(2, 0);
    EXPECT_EQ(_TimerTest(2), 1);
    pw::clock_advance(milliseconds(1));  // the window timers' shortest interval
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
    pw::clock_stop();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            PendingCall wait([] { _Wait(300); });
            MirtelPostKey(c.vk, 0);
            EXPECT_TRUE(wait.ended_without_the_clock());
        }
        MirtelPostKey(0x0D, 0);  // Enter marks the end of what was pressed
        if (c.key) {
            EXPECT_EQ(_KeyBoardGet(), c.key);
        }
        EXPECT_EQ(_KeyBoardGet(), 13);
    }
}

TEST(Wait, LastsItsTimeWithoutAKeyDuringIt) {
    enum Before { kNothing, kKeyQueued, kWaitEndedByAKey };
    struct Case {
        const char* name;
        Before before;
    };
    const Case cases[] = {
        {"no key", kNothing},
        {"key pressed before", kKeyQueued},
        {"after a wait that a key ended", kWaitEndedByAKey},
    };
    Terminal terminal;
    pw::clock_stop();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before == kKeyQueued) {
            MirtelPostKey(0x31, 0);
            ASSERT_EQ(_KeyBoardTest(), 1);  // queued before the wait begins
        }
        if (c.before == kWaitEndedByAKey) {
            PendingCall earlier([] { _Wait(300); });
            MirtelPostKey(0x25, 0);
            ASSERT_TRUE(earlier.ended_without_the_clock());
        }
        PendingCall wait([] { _Wait(30); });
        pw::clock_advance(milliseconds(299));
        EXPECT_TRUE(wait.waiting());
        pw::clock_advance(milliseconds(1));
        EXPECT_FALSE(wait.waiting());
        if (c.before == kKeyQueued) {
            EXPECT_EQ(_KeyBoardGet(), 49);
        }
    }
    _Wait(0);  // returns at once: the clock stands still
}

TEST(Service, TenthOfASecondPause) {
    pw::clock_stop();
    PendingCall pause([] { OsTenthSec(); });
    pw::clock_advance(milliseconds(99));
    EXPECT_TRUE(pause.waiting());
    pw::clock_advance(milliseconds(1));
    EXPECT_FALSE(pause.waiting());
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
