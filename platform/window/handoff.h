// Hand-offs between two threads that wake each other many times a second: a
// word the waiter watches and the other side changes. Changing the word wakes
// a sleeper only when there is one.
//
// A waiter may first spin on the word for a short while, without taking any
// lock: when the partner is awake the answer comes within microseconds and
// needs no wake-up from the kernel. The spin yields the CPU after its first
// microsecond, so that a partner woken onto the same CPU runs at once. Who
// spins when is the caller's choice (window.cpp); nobody spins while idle.
#pragma once

#include <atomic>
#include <cstdint>

namespace pw {

// How long a waiter spins before it sleeps. It adapts to what the waits
// turn out to need: a wait that ended while spinning keeps the limit above
// twice its length; one that outlasted the spin but ended soon after (its own
// wake-up from the kernel counted in) doubles the limit; one that went on long
// after halves it. So a thread whose partner answers quickly stays awake for
// it, and spinning that never pays dies away.
class SpinLimit {
  public:
    static constexpr uint32_t kLeastNs = 2'000;
    static constexpr uint32_t kMostNs = 50'000;
    static constexpr uint32_t kFirstNs = 20'000;
    static constexpr uint64_t kSoonNs = 200'000;

    uint32_t ns() const { return ns_.load(std::memory_order_relaxed); }
    void spun(uint32_t waited_ns);   // the wait ended while spinning
    void slept(uint64_t waited_ns);  // the wait had to sleep

  private:
    // Racy updates from two waiters lose only a step of the adaptation.
    std::atomic<uint32_t> ns_{kFirstNs};
};

class WaitWord {
  public:
    uint32_t value() const { return word_.load(std::memory_order_acquire); }
    // Changes the word and wakes whoever sleeps on it. Call it after the
    // change it announces is visible, and outside any lock the woken thread
    // takes next.
    void bump();
    // Spins while the word equals `seen`, within the limit; true if it changed.
    bool spin(uint32_t seen, SpinLimit& limit);
    // Sleeps while the word equals `seen`; false after timeout_ms (negative:
    // no limit).
    bool sleep(uint32_t seen, int timeout_ms);
    // Both, spinning only when `limit` is given: returns once the word
    // differs from `seen`, adapting the limit.
    void wait(uint32_t seen, SpinLimit* limit);

  private:
    std::atomic<uint32_t> word_{0};
    std::atomic<uint32_t> sleepers_{0};
};

}  // namespace pw
