// The wait word and the spin limit of the window system's hand-shakes, with
// real threads.
#include "../platform/window/handoff.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using pw::SpinLimit;
using pw::WaitWord;

TEST(WaitWord, SleeperWakesOnlyForAChange) {
    WaitWord word;
    const uint32_t seen = word.value();
    // Nobody changes the word: the sleep ends with its time-out.
    EXPECT_FALSE(word.sleep(seen, 20));

    std::atomic<bool> woken{false};
    std::thread sleeper([&] { woken = word.sleep(seen, 10000); });
    word.bump();
    sleeper.join();
    EXPECT_TRUE(woken);
    EXPECT_NE(word.value(), seen);
    // A word that has already changed does not block at all.
    EXPECT_TRUE(word.sleep(seen, -1));
}

TEST(WaitWord, WaitEndsWhenTheOtherThreadBumps) {
    WaitWord word;
    SpinLimit limit;
    for (int round = 0; round < 200; ++round) {
        const uint32_t seen = word.value();
        std::thread other([&] {
            if (round % 2) std::this_thread::sleep_for(std::chrono::microseconds(200));
            word.bump();
        });
        word.wait(seen, round % 3 ? &limit : nullptr);
        other.join();
        EXPECT_NE(word.value(), seen);
    }
}

TEST(SpinLimit, FollowsWhatTheWaitsNeed) {
    SpinLimit limit;
    // Partners that never answer soon: spinning dies away to the least.
    for (int i = 0; i < 20; ++i) limit.slept(10'000'000);
    EXPECT_EQ(limit.ns(), SpinLimit::kLeastNs);
    // An answer soon after the spin gave up: the limit grows, up to the most.
    limit.slept(SpinLimit::kLeastNs + 1'000);
    EXPECT_EQ(limit.ns(), 2 * SpinLimit::kLeastNs);
    for (int i = 0; i < 20; ++i) limit.slept(SpinLimit::kSoonNs);
    EXPECT_EQ(limit.ns(), SpinLimit::kMostNs);
    // An answer while spinning keeps the limit at twice its wait at least.
    for (int i = 0; i < 20; ++i) limit.slept(10'000'000);
    limit.spun(8'000);
    EXPECT_EQ(limit.ns(), 16'000u);
    limit.spun(1'000);
    EXPECT_EQ(limit.ns(), 16'000u);
    limit.spun(SpinLimit::kMostNs);
    EXPECT_EQ(limit.ns(), SpinLimit::kMostNs);
}

}  // namespace
