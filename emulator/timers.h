// Timers and the key-cut wait (timers.cpp), the beep's reset and record (sound.cpp).
#pragma once

namespace mirtel {

// ---- timers.cpp ----------------------------------------------------------

// Window thread: a timer message with its window-timer id.
void TimerFired(unsigned id);
// Window thread: a key-down ends a pending _Wait.
void WaitWakeUp();
// Library start and stop: the five timer records and their locks.
void timers_load();
void timers_unload();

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
