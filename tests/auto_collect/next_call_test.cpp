// The next call time from the last session, the window and the interval,
// with the host's clock fixed through PELLISTO_CLOCK and the real host
// services library.
#include "app/next_call.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "Common/SvRAM.h"
#include "app/collect_values.h"
#include "app/date_time.h"
#include "date_text.h"

using namespace app;

namespace {

// Pins the clock to a chosen text through an environment variable, then checks the six host clock
// bytes and the two ways of setting next_call_time against it. next_call_update works from shared
// globals, namely the last session's date and time, the window and the interval, so each case
// writes them after the clock and before the call. next_call_set is given a delay and counts from
// the clock alone. Both results are compared as text from date_text.
class NextCall : public ::testing::Test {
  protected:
    // The variable belongs to the whole process, so a fixed time left set would reach the tests
    // that run afterwards.
    void TearDown() override { unsetenv("PELLISTO_CLOCK"); }
    static void clock(const char* now) { setenv("PELLISTO_CLOCK", now, 1); }
};

TEST_F(NextCall, HostClockFixedAndLocal) {
    clock("2024-02-29 23:59:58");
    unsigned char host[kHostDateTimeSize];
    ASSERT_TRUE(host_now(host));
    // The bytes are year less 1900, month from 1, day, hour, minute and second, so 2024 is stored
    // as 124.
    const unsigned char fixed[kHostDateTimeSize] = {124, 2, 29, 23, 59, 58};
    EXPECT_EQ(std::string(host, host + 6), std::string(fixed, fixed + 6));

    unsetenv("PELLISTO_CLOCK");
    auto local = [] {
        std::time_t now = std::time(nullptr);
        std::tm t{};
        localtime_r(&now, &t);
        const unsigned char r[kHostDateTimeSize] = {
            static_cast<unsigned char>(t.tm_year), static_cast<unsigned char>(t.tm_mon + 1),
            static_cast<unsigned char>(t.tm_mday), static_cast<unsigned char>(t.tm_hour),
            static_cast<unsigned char>(t.tm_min),  static_cast<unsigned char>(t.tm_sec)};
        return std::string(r, r + 6);
    };
    // The local time is read on both sides of the call. If the second changes in between, the
    // host's bytes still match one of the two readings.
    std::string before = local();
    ASSERT_TRUE(host_now(host));
    std::string after = local();
    std::string got(host, host + 6);
    EXPECT_TRUE(got == before || got == after);
}

// A session earlier today adds the interval to its time: 09:58:30 plus 5 minutes gives 10:03:30.
// If that moment has passed, as 09:30:00 has by 10:00:00, the result is the current time.
// Yesterday's 23:50:00 plus 30 minutes gives 00:20:00 under a window from 22:00:00 to 06:00:00,
// but the current time under a window within one day. A stored hour of 255 carries over as 10 days
// and 15 hours.
TEST_F(NextCall, FromLastSession) {
    struct Case {
        const char* name;
        const char* now;
        uint8_t date[3];  // day, month, year - 1900
        uint8_t time[3];
        WindowTime start, end;
        int32_t interval;
        const char* next;
    } cases[] = {
        {"no session yet",
         "2024-06-15 10:00:00",
         {0, 0, 0},
         {0, 0, 0},
         {0, 0, 0},
         {23, 59, 59},
         2,
         "2024-06-15 10:00:00"},
        {"same day, ahead",
         "2024-06-15 10:00:00",
         {15, 6, 124},
         {9, 58, 30},
         {0, 0, 0},
         {23, 59, 59},
         5,
         "2024-06-15 10:03:30"},
        {"same day, passed",
         "2024-06-15 10:00:00",
         {15, 6, 124},
         {9, 0, 0},
         {0, 0, 0},
         {23, 59, 59},
         30,
         "2024-06-15 10:00:00"},
        {"other year",
         "2024-06-15 10:00:00",
         {15, 6, 123},
         {9, 58, 30},
         {0, 0, 0},
         {23, 59, 59},
         5,
         "2024-06-15 10:00:00"},
        {"yesterday, window past midnight",
         "2024-06-15 00:10:00",
         {14, 6, 124},
         {23, 50, 0},
         {22, 0, 0},
         {6, 0, 0},
         30,
         "2024-06-15 00:20:00"},
        {"yesterday, window within the day",
         "2024-06-15 00:10:00",
         {14, 6, 124},
         {23, 50, 0},
         {0, 0, 0},
         {23, 59, 59},
         30,
         "2024-06-15 00:10:00"},
        {"yesterday across a month end",
         "2024-07-01 00:10:00",
         {30, 6, 124},
         {23, 55, 0},
         {22, 0, 0},
         {6, 0, 0},
         20,
         "2024-07-01 00:15:00"},
        {"yesterday across a year end",
         "2025-01-01 00:00:00",
         {31, 12, 124},
         {23, 59, 0},
         {20, 0, 0},
         {4, 0, 0},
         2,
         "2025-01-01 00:01:00"},
        {"a month ago, same day of the month",
         "2024-06-15 00:10:00",
         {14, 5, 124},
         {23, 50, 0},
         {22, 0, 0},
         {6, 0, 0},
         30,
         "2024-06-15 00:10:00"},
        {"yesterday, long passed",
         "2024-06-15 05:00:00",
         {14, 6, 124},
         {23, 50, 0},
         {22, 0, 0},
         {6, 0, 0},
         30,
         "2024-06-15 05:00:00"},
        // The stored time lies after the current time (the clock went back):
        // almost two days ahead, a valid date and time.
        {"stored after now",
         "2024-06-15 00:00:00",
         {15, 6, 124},
         {23, 59, 59},
         {0, 0, 0},
         {23, 59, 59},
         1440,
         "2024-06-16 23:59:59"},
        {"stored hour out of range",
         "2024-06-15 00:00:00",
         {15, 6, 124},
         {255, 0, 0},
         {0, 0, 0},
         {23, 59, 59},
         1440,
         "2024-06-26 15:00:00"},
    };
    for (const Case& c : cases) {
        clock(c.now);
        last_session_date[0] = c.date[0], last_session_date[1] = c.date[1],
        last_session_date[2] = c.date[2];
        last_session_time[0] = c.time[0], last_session_time[1] = c.time[1],
        last_session_time[2] = c.time[2];
        window_start = c.start;
        window_end = c.end;
        session_interval_min = c.interval;
        // Cleared so that a result left by the previous case cannot pass for this one.
        next_call_time = {};
        next_call_update();
        EXPECT_EQ(date_text(next_call_time), c.next) << c.name;
    }
}

// The delay counts hundredths of a second and a partial second is dropped, so 99 adds nothing and
// 100 adds one second. The largest 32-bit delay is 42949672 whole seconds, or 497 days, 2:27:52,
// which must reach 2026 without wrapping.
TEST_F(NextCall, SetFromDelay) {
    struct Case {
        uint32_t delay;
        const char* next;
    } cases[] = {
        {0, "2024-12-31 23:59:30"},
        {99, "2024-12-31 23:59:30"},
        {100, "2024-12-31 23:59:31"},
        {3000, "2025-01-01 00:00:00"},
        {24u * 3600 * 100, "2025-01-01 23:59:30"},
        {0xFFFFFFFFu, "2026-05-13 02:27:22"},
    };
    clock("2024-12-31 23:59:30");
    for (const Case& c : cases) {
        next_call_set(c.delay);
        EXPECT_EQ(date_text(next_call_time), c.next) << c.delay;
    }
}

}  // namespace
