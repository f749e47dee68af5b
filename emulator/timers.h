// Timers, the key-cut wait and the beep settings.
#pragma once

namespace mirtel {

// Window thread: a timer message with its window-timer id.
void TimerFired(unsigned id);
// Window thread: a key-down ends a pending _Wait.
void WaitWakeUp();
// Library start and stop: the five timer records and their locks.
void timers_load();
void timers_unload();
// FirstInit: beep frequency 1170 Hz, duration factor 1.
void sound_first_init();

}  // namespace mirtel
