/*
 * Lets a thread wait for a 32-bit word to change, first by spinning and then on a Linux futex.
 * wait() goes through spin() and sleep() and feeds the time taken back into the SpinLimit. A
 * caller has to read the word before it checks its own condition, because a bump() after that read
 * then makes the wait return at once.
 */
#include "handoff.h"

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <ctime>

namespace pw {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint64_t kYieldAfterNs = 1'000;

uint64_t ns_since(Clock::time_point t0) {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count());
}

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

long futex(std::atomic<uint32_t>* word, int op, uint32_t value, const timespec* timeout) {
    // The kernel reads and compares the word itself; the atomic's storage is
    // the plain 32-bit word it expects.
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
    return syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), op, value, timeout, nullptr, 0);
}

}  // namespace

void SpinLimit::spun(uint32_t waited_ns) {
    // Only raises the limit: from 20,000 ns, a 15,000 ns wait gives 30,000, while a 5,000 ns one
    // changes nothing.
    uint32_t want = std::min(kMostNs, 2 * waited_ns);
    if (want > ns()) ns_.store(want, std::memory_order_relaxed);
}

void SpinLimit::slept(uint64_t waited_ns) {
    uint32_t now = ns();
    if (waited_ns <= kSoonNs)
        ns_.store(std::min(kMostNs, 2 * now), std::memory_order_relaxed);
    else
        ns_.store(std::max(kLeastNs, now / 2), std::memory_order_relaxed);
}

void WaitWord::bump() {
    word_.fetch_add(1, std::memory_order_seq_cst);
    // Paired with the sleeper's count before its futex wait: either it sees
    // the new word, or this sees the sleeper.
    if (sleepers_.load(std::memory_order_seq_cst))
        futex(&word_, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr);
}

bool WaitWord::spin(uint32_t seen, SpinLimit& limit) {
    const auto t0 = Clock::now();
    const uint32_t ns = limit.ns();
    for (unsigned i = 0;; ++i) {
        if (word_.load(std::memory_order_acquire) != seen) {
            limit.spun(static_cast<uint32_t>(ns_since(t0)));
            return true;
        }
        // The clock is read every eighth round only. `continue` still advances i, so pauses fill
        // the rounds between two yields.
        if (i % 8 == 7) {
            const uint64_t spent = ns_since(t0);
            if (spent >= ns) return false;
            // The partner may have been woken onto this very CPU: past the
            // first moments, let it run.
            if (spent >= kYieldAfterNs) {
                sched_yield();
                continue;
            }
        }
        cpu_relax();
    }
}

bool WaitWord::sleep(uint32_t seen, int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
    bool changed = true;
    // Counted before the word is read again, otherwise bump() could change the word, see no
    // sleeper and skip the wake.
    sleepers_.fetch_add(1, std::memory_order_seq_cst);
    while (word_.load(std::memory_order_seq_cst) == seen) {
        timespec ts{};
        const timespec* limit = nullptr;
        if (timeout_ms >= 0) {
            auto left =
                std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - Clock::now())
                    .count();
            if (left <= 0) {
                changed = false;
                break;
            }
            // The futex takes a relative time, so each round recomputes what is left; 1,500 ms
            // becomes 1 s and 500,000,000 ns.
            ts.tv_sec = static_cast<time_t>(left / 1'000'000'000);
            ts.tv_nsec = static_cast<long>(left % 1'000'000'000);
            limit = &ts;
        }
        // The result is not needed: a signal, a stray wake-up, a timeout or an already changed
        // word all lead back to the loop's own checks.
        futex(&word_, FUTEX_WAIT_PRIVATE, seen, limit);
    }
    sleepers_.fetch_sub(1, std::memory_order_relaxed);
    return changed;
}

void WaitWord::wait(uint32_t seen, SpinLimit* limit) {
    if (!limit) {
        sleep(seen, -1);
        return;
    }
    const auto t0 = Clock::now();
    if (spin(seen, *limit)) return;
    sleep(seen, -1);
    // Counts from before the spin, so the limit is judged by the whole wait.
    limit->slept(ns_since(t0));
}

}  // namespace pw
