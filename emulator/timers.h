// Timers (timers.cpp), the beep's reset and record (sound.cpp). The wait a
// key-down cuts short belongs to the keyboard (keyboard.cpp).
#pragma once

namespace mirtel {

// ---- timers.cpp ----------------------------------------------------------

// Window thread: a timer message with its window-timer id.
void TimerFired(unsigned id);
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
