// The one clock that every deadline of the window system and the library
// reads: the window timers, the wait a key-down cuts short, the keyboard's
// empty-queue wait, the tenth-of-a-second pause.
//
// It is the system's steady clock unless a test stops it. A stopped clock
// moves only when the test advances it, and an advance returns once every
// wait it ends has ended and the window thread has delivered every timer it
// makes due: timer and wait tests then run without sleeping and do not
// depend on how fast the machine is.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace pw {

using Clock = std::chrono::steady_clock;

Clock::time_point clock_now();
// The time and the count of advances that led to it, read together.
Clock::time_point clock_now(uint64_t* advances);

// Waits on `cv`, whose mutex `lock` holds, until done() answers true or the
// clock reaches `deadline`; answers done(). The mutex and the condition
// variable must live as long as the library (an advance notifies them).
template <typename Done>
bool clock_wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                      Clock::time_point deadline, Done done);
// Pauses the calling thread for `d` of the clock's time.
void clock_sleep_for(Clock::duration d);

// Tests: stops the clock where it stands. Call it before anything waits.
void clock_stop();
// Tests: moves the stopped clock on by `d`, then returns when every wait on
// it has ended or looked at the new time, and, while the message loop runs,
// the window thread has handled every message posted before and delivered
// the timers now due. clock_advance(0) is such a point without a move, also
// on a running clock (which it cannot move).
void clock_advance(Clock::duration d);
// Tests: how many waits stand on the stopped clock.
unsigned clock_waits();

// ---- inside the window system ----------------------------------------------

namespace detail {
bool clock_stopped();
bool wait_stopped(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                  Clock::time_point deadline, bool (*done)(void*), void* context);
}  // namespace detail

// window.cpp: the window thread catches up with the advance numbered
// `advances` (its timers due by then delivered).
void window_catch_up_clock(uint64_t advances);

template <typename Done>
bool clock_wait_until(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                      Clock::time_point deadline, Done done) {
    if (!detail::clock_stopped()) return cv.wait_until(lock, deadline, done);
    return detail::wait_stopped(
        cv, lock, deadline, [](void* d) { return static_cast<bool>((*static_cast<Done*>(d))()); },
        &done);
}

}  // namespace pw
