// Idle tracking for scripts and tests: has every posted key been handled and
// has the terminal thread since waited for a key with an empty queue?
#pragma once

namespace mirtel {

// Host: a key-down is about to be posted.
void idle_key_posted();
// Window thread: a key-down message has been handled.
void idle_key_handled();
// Terminal thread: waiting for a key and the queue is empty.
void idle_terminal_waiting();
// Terminal thread: the screen as it is now is what the coming key test will
// wait with, nothing being drawn before it (a menu that has drawn its list).
// Taken as a key test that found the queue empty, so that the first real one
// finds the screen settled; anything drawn meanwhile undoes that.
void idle_terminal_drawn();
// Whether the screen has settled since the last key-down was handled.
bool idle_settled_now();
// Terminal thread, with the keyboard lock held: a _Wait begins or ends.
void idle_timed_wait(bool begins);

}  // namespace mirtel
