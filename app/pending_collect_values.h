// Stand-ins for the collection values and the last-session fields of the RAM
// image until the settings module holds them; removed when it does.
#pragma once

#include <cstdint>

namespace app {

struct WindowTime {
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
};

extern uint16_t collect_delay_s;
extern uint8_t auto_collect_on;
extern WindowTime window_start;
extern WindowTime window_end;
extern int32_t session_interval_min;
extern uint8_t calls_per_session;
extern uint8_t series_duration_min;
extern uint8_t limit_by_calls;
extern uint8_t limit_by_duration;
extern uint8_t several_calls;
extern int32_t suspend_timeout_min;

// Day, month, year - 1900; hour, minute, second.
extern uint8_t last_session_date[3];
extern uint8_t last_session_time[3];

}  // namespace app
