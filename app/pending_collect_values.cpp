/*
 * Gives the collection values their state before anything is loaded: automatic collection off, a
 * window over the whole day, a zero last-session date.
 */
#include "pending_collect_values.h"

namespace app {

uint16_t collect_delay_s = 3;
uint8_t auto_collect_on = 0;
WindowTime window_start = {0, 0, 0};
WindowTime window_end = {23, 59, 59};
int32_t session_interval_min = 2;
uint8_t calls_per_session = 3;
uint8_t series_duration_min = 1;
uint8_t limit_by_calls = 1;
uint8_t limit_by_duration = 0;
uint8_t several_calls = 0;
int32_t suspend_timeout_min = 1;
uint8_t last_session_date[3] = {};
uint8_t last_session_time[3] = {};

}  // namespace app
