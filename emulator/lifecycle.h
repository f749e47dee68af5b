// The library's start and stop steps and the end of the process.
#pragma once

namespace mirtel {

// Runs the stop steps once (saved data written, locks released, window
// destroyed); later calls do nothing.
void library_stop();
// The stop steps, then the end of the process with that exit code; no static
// destructors run while another thread may still be working.
[[noreturn]] void end_process(int exit_code);

}  // namespace mirtel
