// The library's start and stop steps and the one way the process ends.
//
// Every ending goes through end_process: switch-off, the window closed, a
// failed key script, missing host services, a front-end that cannot start,
// the display lost, SIGINT, SIGTERM, SIGHUP and a crash. It runs the stop
// steps once and then ends the process with the exit code, without running
// static destructors while another thread may still be working. In the
// AddressSanitizer build an ending outside a signal handler checks for leaks
// after the stop steps, as a normal exit would.
#pragma once

namespace mirtel {

// The stop steps, once, whichever ending comes first; later calls do nothing.
// Each step may run inside a signal handler, on a thread that was stopped
// anywhere: steps use async-signal-safe calls only (no locks, no allocation).
void library_stop();
// Flushes standard output, runs the stop steps, then ends the process with
// that exit code. Safe on any thread; a second caller waits for the first.
[[noreturn]] void end_process(int exit_code);
// From CreateTerminalWindow on: SIGINT, SIGTERM and SIGHUP end the process
// with exit code 0 as closing the window does; a crash signal runs the stop
// steps before its own action. A signal ignored at start (nohup) stays so.
void install_signal_handlers();
// The function that end_process asks for the exit code (MirtelSetEndHook).
void set_end_hook(int (*hook)(int exit_code));

}  // namespace mirtel
