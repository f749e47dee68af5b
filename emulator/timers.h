// Timers and the key-cut wait (timers.cpp), the beep's reset and record (sound.cpp).
#pragma once

namespace mirtel {

// ---- timers.cpp ----------------------------------------------------------

// Window thread: a timer message with its window-timer id.
void TimerFired(unsigned id);
// Window thread: a key-down ends a pending _Wait. `queue` (the key's queuing, or null)
// runs first under the wake-up record's lock: a wait the key ends finds the
// key queued, and a wait begun after the key was taken is not woken by it.
// Answers what `queue` answered (false without one).
using KeyQueuing = bool (*)(unsigned vk, bool alt, char32_t ch);
bool WaitWakeUp(KeyQueuing queue = nullptr, unsigned vk = 0, bool alt = false, char32_t ch = 0);
// Inside a KeyQueuing call (the wake-up record's lock held): whether a
// _Wait is in progress, which the key-down being queued ends.
bool timed_wait_in_progress();
// Library start: the five timer records. Their locks live as long as the
// library; the process ends with window timers still set.
void timers_load();

// ---- sound.cpp -----------------------------------------------------------

// FirstInit: beep frequency 1170 Hz, duration factor 1.
void sound_first_init();

// The tones sounded so far: how many, and the frequency and length of the
// last one. For tools and tests; the tones themselves go to the front-end.
struct BeepRecord {
    unsigned count = 0;
    unsigned frequency = 0;
    unsigned ms = 0;
};
BeepRecord beeps_sounded();

}  // namespace mirtel
