// The operator's screens of the automatic collection: the screen that
// switches it on and leads to the rest, the choice of how sessions are
// limited, and one entry per value. Every accepted change is saved at once.
//
// Each is a menu action: 0 when done; interval_entry, calls_entry,
// duration_entry and suspend_entry answer -1 when the operator abandons them.
#pragma once

#include <cstdint>

namespace app {

// "АвтоИнкассация": the on/off item, and while it is on the mode, the window
// start and end, the interval, the calls or the series duration (by the
// limit in force) and the suspension timeout.
int32_t auto_collect_screen(intptr_t);
// The limit by calls, the limit by duration (kept opposite to each other)
// and several calls.
int32_t auto_mode_screen(intptr_t);
// The daily window's start (argument 0; any value but 1) or end (1), six
// digits HHMMSS.
int32_t window_time_entry(intptr_t which);
// Minutes between sessions, 2 ... 1440, above the series duration under the
// limit by duration.
int32_t interval_entry(intptr_t);
// Calls in a session, 1 ... 99.
int32_t calls_entry(intptr_t);
// Minutes of a series, 2 ... 255, below the session interval.
int32_t duration_entry(intptr_t);
// Suspension timeout, 1 minute up to the interval (less the series duration
// under the limit by duration).
int32_t suspend_entry(intptr_t);
// "Интервал А/Задерж.": the collection delay, 1 ... 60 seconds.
int32_t delay_entry(intptr_t);

}  // namespace app
