// Calendar date and time records and the arithmetic the collection schedule
// needs: adding a duration, the next calendar day, leap years, and the host's
// date and time.
#pragma once

#include <cstdint>

namespace app {

// A time of day, also used as a duration (hours may then exceed 23).
struct TimeOfDay {
    int16_t hour;
    int16_t minute;
    int16_t second;
};

// A date and time: the full year (e.g. 2024), month 1 ... 12, day of month,
// then the time of day.
struct DateTime {
    int16_t year;
    int16_t month;
    int16_t day;
    int16_t hour;
    int16_t minute;
    int16_t second;
};

// The host's record: year - 1900, month 1 ... 12, day, hour, minute, second.
constexpr unsigned kHostDateTimeSize = 6;

// True for a Gregorian leap year: divisible by 4 and not by 100, or by 400.
bool is_leap_year(int year);
// Days of the month in that year; 0 for a month outside 1 ... 12.
int days_in_month(int year, int month);
// The host record as a date and time: year + 1900, the other fields as they are.
void dt_from_host(const unsigned char host[kHostDateTimeSize], DateTime& out);
// The next calendar day; a month outside 1 ... 12 leaves the record unchanged.
void dt_next_day(DateTime& dt);
// Adds a duration of non-negative fields in place, carrying seconds into
// minutes, minutes into hours and as many whole days as the hours hold.
void dt_add(DateTime& dt, const TimeOfDay& duration);

// The host's date and time through the host services; false, with the record
// all zero, when the host services cannot give it.
bool host_now(unsigned char host[kHostDateTimeSize]);

}  // namespace app
