// The automatic-collection values: edited by the collection screens, kept in
// the settings file, and set to the defaults below when no file can be read.
#pragma once

#include <cstdint>

namespace app {

struct WindowTime {
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
};

extern uint16_t collect_delay_s;      // seconds, 1 ... 60; default 3
extern uint8_t auto_collect_on;       // 0, 1; default 0
extern WindowTime window_start;       // default 00:00:00
extern WindowTime window_end;         // default 23:59:59
extern int32_t session_interval_min;  // 2 ... 1440; default 2
extern uint8_t calls_per_session;     // 1 ... 99; default 3
extern uint8_t
    series_duration_min;        // 2 ... 255 below the interval, 1 after a limit change; default 1
extern uint8_t limit_by_calls;  // 0, 1; default 1
extern uint8_t limit_by_duration;    // 0, 1, opposite to limit_by_calls; default 0
extern uint8_t several_calls;        // 0, 1; default 0
extern int32_t suspend_timeout_min;  // 1 ... the interval; default 1

// Puts every value above to its default.
void collect_values_defaults();

}  // namespace app
