// Loading the key-script driver (MIRTEL_SCRIPT) beside the library.
#pragma once

namespace mirtel {

// Both live in the driver module beside the library; a module that cannot be
// loaded ends the run with exit code 1.
//
// The window is made: when MIRTEL_RECORD names a file, records the session
// into it (any front-end; a recording that cannot be made ends the run with
// exit code 2); when the headless front-end runs and MIRTEL_SCRIPT names a
// script ("-" for standard input), keeps it to play.
void script_start_if_asked();
// The message loop starts (the host has started its terminal thread): a
// thread of its own, started now with the loop thread's priority, loads the
// driver and plays the script kept. Once only: a loop run again plays nothing.
void script_loop_started();

}  // namespace mirtel
