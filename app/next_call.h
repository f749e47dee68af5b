// The time of the next automatic collection call, worked out from the last
// session in the RAM image, the session interval and the host's clock.
#pragma once

#include <cstdint>

#include "date_time.h"

namespace app {

// Held in memory only; recomputed when the operator chooses the limit by calls.
extern DateTime next_call_time;

// next_call_time = the last session + the session interval while that session
// is recent (today, or yesterday within a daily window that runs past
// midnight) and that moment lies ahead; otherwise a tenth of a second from now.
void next_call_update();
// next_call_time = now + delay, the delay in hundredths of a second.
void next_call_set(uint32_t delay);

}  // namespace app
