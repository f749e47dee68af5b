// The terminal's state while the front-end owns it: raw input, the alternate
// screen without cursor or line wrap, a self-pipe that ends a wait at once,
// and the signal handlers of a terminal:
//
//   SIGWINCH                  a resize for the window thread
//   SIGTSTP, SIGCONT          restore while stopped, raw again afterwards
//
// The signals that end the program (SIGINT, SIGTERM, SIGHUP, crashes) are
// the library's: its stop steps call leave().
//
// One terminal per process: the state is static, as signal handlers need.
#pragma once

namespace pw::tty {

// Saves the terminal's mode, switches to raw mode and the alternate screen
// and installs the handlers. False if in_fd is no terminal.
bool enter(int in_fd, int out_fd);
// Gives the terminal back: the saved mode, the normal screen, the cursor.
// Safe to call twice, from any thread and inside a signal handler.
void leave();
bool active();
// The descriptor the picture is written to: the terminal of out_fd, which
// stays open after leave().
int output_fd();

// The self-pipe: poke() is safe anywhere, signal handlers included.
bool open_wake_pipe();
void poke();
int wake_fd();
void drain_wake();

// Window thread: what the signals asked for since the last call.
bool take_resize();
bool take_resumed();

// Writes all of the bytes (retrying short writes); false on an error.
bool write_all(int fd, const char* bytes, unsigned long count);
// Writes the picture's bytes to output_fd() while the front-end owns the
// terminal, and nothing once it has been given back: a paint written late,
// by any thread, never lands on the user's screen. False on an error.
bool write_picture(const char* bytes, unsigned long count);

}  // namespace pw::tty
