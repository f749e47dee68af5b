// The host services library, loaded by name on the first call of either entry.
#pragma once

namespace app {

// The start call. A library that cannot be loaded, or lacks the entry, ends
// the program with a message and exit code 3.
void host_start();
// The host's date and time: year - 1900, month, day, hour, minute, second.
// false when the library or the entry is missing.
bool host_date_time(unsigned char record[6]);

}  // namespace app
