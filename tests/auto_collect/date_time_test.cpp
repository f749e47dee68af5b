// Date arithmetic from reference cases: adding durations across minutes,
// hours, days, month and year ends and leap years; the next calendar day;
// the host record.
#include "app/date_time.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "date_text.h"

using namespace app;

namespace {

// Each case adds a duration in place and compares the text. In 10:59:59 plus 0:59:59 the seconds
// make 118, leaving 58 and carrying 1; the minutes make 119, leaving 59 and carrying 1; the hour
// becomes 11. The case of 11930 hours holds 497 days and 2 hours: 366 days reach 2025-01-01 and
// 131 more reach May 12.
TEST(DateTime, AddDuration) {
    struct Case {
        DateTime start;
        TimeOfDay add;
        const char* result;
    } cases[] = {
        {{2023, 12, 31, 23, 59, 45}, {0, 0, 30}, "2024-01-01 00:00:15"},
        {{2024, 2, 28, 0, 0, 0}, {24, 0, 0}, "2024-02-29 00:00:00"},
        {{2023, 2, 28, 0, 0, 0}, {24, 0, 0}, "2023-03-01 00:00:00"},
        {{2000, 2, 28, 0, 0, 0}, {24, 0, 0}, "2000-02-29 00:00:00"},
        {{2100, 2, 28, 12, 0, 0}, {24, 0, 0}, "2100-03-01 12:00:00"},
        {{2024, 2, 29, 0, 0, 0}, {24, 0, 0}, "2024-03-01 00:00:00"},
        {{2024, 4, 30, 23, 0, 0}, {1, 0, 0}, "2024-05-01 00:00:00"},
        {{2024, 1, 31, 23, 59, 59}, {0, 0, 1}, "2024-02-01 00:00:00"},
        {{2024, 6, 15, 10, 20, 30}, {0, 0, 0}, "2024-06-15 10:20:30"},
        {{2024, 6, 15, 10, 59, 59}, {0, 59, 59}, "2024-06-15 11:59:58"},
        {{2024, 6, 15, 23, 59, 59}, {23, 59, 59}, "2024-06-16 23:59:58"},
        // Durations of two days and more carry every day they hold.
        {{2024, 6, 15, 0, 0, 0}, {48, 0, 0}, "2024-06-17 00:00:00"},
        {{2024, 6, 15, 23, 59, 59}, {47, 59, 59}, "2024-06-17 23:59:58"},
        {{2023, 12, 30, 12, 0, 0}, {60, 0, 0}, "2024-01-02 00:00:00"},
        {{2024, 2, 27, 0, 0, 0}, {24 * 3, 0, 0}, "2024-03-01 00:00:00"},
        {{2024, 1, 1, 0, 0, 0}, {24 * 366, 0, 0}, "2025-01-01 00:00:00"},
        {{2024, 1, 1, 0, 0, 0}, {11930, 27, 52}, "2025-05-12 02:27:52"},
        // A month outside 1 ... 12 has no next day: only the time moves.
        {{1900, 0, 0, 0, 0, 0}, {24, 0, 0}, "1900-00-00 00:00:00"},
        {{2024, 13, 5, 22, 0, 0}, {50, 0, 0}, "2024-13-05 00:00:00"},
    };
    for (const Case& c : cases) {
        // Works on a copy so that a failure message can still print the start value.
        DateTime d = c.start;
        dt_add(d, c.add);
        EXPECT_EQ(date_text(d), c.result) << date_text(c.start) << " + " << c.add.hour << ":"
                                          << c.add.minute << ":" << c.add.second;
    }
}

// The time of day must come through unchanged. A day far past the month's end goes to the first of
// the next month and is not carried on: December 40 gives January 1, not January 9.
TEST(DateTime, NextDay) {
    struct Case {
        DateTime start;
        const char* result;
    } cases[] = {
        {{2024, 3, 9, 1, 2, 3}, "2024-03-10 01:02:03"},
        {{2024, 12, 31, 0, 0, 0}, "2025-01-01 00:00:00"},
        {{2023, 2, 28, 0, 0, 0}, "2023-03-01 00:00:00"},
        {{2024, 2, 28, 0, 0, 0}, "2024-02-29 00:00:00"},
        {{2024, 9, 30, 0, 0, 0}, "2024-10-01 00:00:00"},
        {{2024, 8, 31, 0, 0, 0}, "2024-09-01 00:00:00"},
        {{2024, 0, 31, 0, 0, 0}, "2024-00-31 00:00:00"},
        {{2024, 13, 1, 0, 0, 0}, "2024-13-01 00:00:00"},
        // A day past the month's end (a damaged record) still gives a real date.
        {{2024, 4, 31, 0, 0, 0}, "2024-05-01 00:00:00"},
        {{2023, 12, 40, 0, 0, 0}, "2024-01-01 00:00:00"},
    };
    for (const Case& c : cases) {
        DateTime d = c.start;
        dt_next_day(d);
        EXPECT_EQ(date_text(d), c.result) << date_text(c.start);
    }
}

// The century years matter most: 2000 and 2400 divide by 400 and are leap years, 1900 and 2100 do
// not and are not.
TEST(DateTime, LeapYears) {
    struct Case {
        int year;
        bool leap;
    } cases[] = {{2024, true},  {2023, false}, {2000, true}, {2100, false},
                 {1900, false}, {2400, true},  {1996, true}, {2001, false}};
    for (const Case& c : cases) EXPECT_EQ(is_leap_year(c.year), c.leap) << c.year;
}

TEST(DateTime, FromHostRecord) {
    // The first byte counts years from 1900, so 124 means 2024; month, day, hour, minute and
    // second follow.
    const unsigned char host[kHostDateTimeSize] = {124, 2, 29, 23, 59, 58};
    DateTime d{};
    dt_from_host(host, d);
    EXPECT_EQ(date_text(d), "2024-02-29 23:59:58");
    // Bytes of 255 check that the fields are read as unsigned: 1900 + 255 is 2155, while a signed
    // reading would give 1899. The second stays 255, so the conversion neither clamps nor rejects
    // values out of range.
    const unsigned char top[kHostDateTimeSize] = {255, 255, 255, 255, 255, 255};
    dt_from_host(top, d);
    EXPECT_EQ(d.year, 2155);
    EXPECT_EQ(d.second, 255);
}

}  // namespace
