/*
 * Works out when the next automatic call is due and keeps the moment in next_call_time.
 * next_call_update turns the last session's date and time, the interval and the host's clock into
 * a delay in hundredths of a second. It hands that to next_call_set, which adds it to a fresh
 * reading of the clock.
 */
#include "next_call.h"

#include <limits>

#include "SvRAM.h"
#include "collect_values.h"

namespace app {

DateTime next_call_time = {};

namespace {

constexpr uint32_t kCallAtOnce = 10;  // a tenth of a second
constexpr int64_t kSecondsPerDay = 24 * 3600;

int seconds_of_day(const WindowTime& t) {
    return t.hour * 3600 + t.minute * 60 + t.second;
}

}  // namespace

void next_call_update() {
    unsigned char now[kHostDateTimeSize];
    host_now(now);
    const uint8_t day = last_session_date[0], month = last_session_date[1],
                  year = last_session_date[2];
    const bool past_midnight = seconds_of_day(window_start) > seconds_of_day(window_end);

    DateTime day_after = {static_cast<int16_t>(year + 1900), month, day, 0, 0, 0};
    dt_add(day_after, TimeOfDay{24, 0, 0});

    const bool same_day = now[2] == day && now[1] == month && now[0] == year;
    DateTime today;
    dt_from_host(now, today);
    const bool day_before = !same_day && past_midnight && today.day == day_after.day &&
                            today.month == day_after.month && today.year == day_after.year;

    uint32_t delay = kCallAtOnce;
    if (same_day || day_before) {
        // The 64-bit first operand widens the whole sum, so a large interval cannot overflow it.
        // Session at 10:00:00, interval 2, now 10:01:30: (0 - 1 + 2) * 60 - 30 leaves 30 seconds,
        // a delay of 3000.
        int64_t d = ((int64_t{last_session_time[0]} - now[3]) * 60 + last_session_time[1] - now[4] +
                     session_interval_min) *
                        60 +
                    last_session_time[2] - now[5];
        // A session of yesterday evening lies a whole day further back than
        // its time of day says.
        if (day_before) d -= kSecondsPerDay;
        if (d > 0) {
            // Seconds are capped at 42949672, so that the product with 100 still fits 32 bits.
            constexpr int64_t kMost = std::numeric_limits<uint32_t>::max() / 100;
            delay = static_cast<uint32_t>((d < kMost ? d : kMost) * 100);
        }
    }
    next_call_set(delay);
}

void next_call_set(uint32_t delay) {
    unsigned char now[kHostDateTimeSize];
    host_now(now);
    DateTime when;
    dt_from_host(now, when);
    // Parts of a second are dropped: kCallAtOnce gives s = 0, the current second.
    const uint32_t s = delay / 100;
    dt_add(when, TimeOfDay{static_cast<int16_t>(s / 3600), static_cast<int16_t>(s / 60 % 60),
                           static_cast<int16_t>(s % 60)});
    next_call_time = when;
}

}  // namespace app
