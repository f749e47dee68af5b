/*
 * Holds the automatic-collection values as plain globals. Their initialisers equal what
 * collect_values_defaults assigns, so the program starts in the same state as after a reset; a
 * changed default has to be edited in both places.
 */
#include "collect_values.h"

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

void collect_values_defaults() {
    collect_delay_s = 3;
    auto_collect_on = 0;
    window_start = {0, 0, 0};
    window_end = {23, 59, 59};
    session_interval_min = 2;
    calls_per_session = 3;
    limit_by_calls = 1;
    limit_by_duration = 0;
    several_calls = 0;
    series_duration_min = 1;
    suspend_timeout_min = 1;
}

}  // namespace app
