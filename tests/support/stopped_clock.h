// Test helpers for the stopped clock (clock.h): a call that waits on it, made
// on a thread of its own while the test moves the clock on by hand.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "clock.h"

namespace testing_support {

// Starts `call` on a thread of its own and returns once it waits on the
// stopped clock (or has ended: a wrong call may not wait at all). After each
// clock_advance, waiting() tells for certain whether it still waits: an
// advance returns only when every wait has either ended or looked at the new
// time.
class PendingCall {
  public:
    explicit PendingCall(std::function<void()> call)
        : thread_([this, call = std::move(call)] {
              call();
              ended_ = true;
          }) {
        while (!waiting() && !ended_) std::this_thread::yield();
    }
    // A call still waiting (a wrong one) is ended by moving the clock far on,
    // so that a failing test ends instead of hanging.
    ~PendingCall() {
        while (waiting()) pw::clock_advance(std::chrono::hours(24));
        thread_.join();
    }
    bool waiting() const { return pw::clock_waits() > 0; }
    // Whether the call has ended while the clock stood still, by something
    // the window thread did: a posted key, say. The first point makes the
    // window thread handle what was posted, the second makes the wait look
    // again, so a wait that was ended has gone.
    bool ended_without_the_clock() const {
        pw::clock_advance(std::chrono::milliseconds(0));
        pw::clock_advance(std::chrono::milliseconds(0));
        return !waiting();
    }

  private:
    std::atomic<bool> ended_{false};
    std::thread thread_;
};

}  // namespace testing_support
