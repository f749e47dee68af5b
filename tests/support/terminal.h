// Test helpers: a real window thread running the message loop (headless),
// the test body as the terminal thread, and reading the display back.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

#include "mirtel.h"

namespace testing_support {

class Terminal {
  public:
    // Starts the window thread; with reset, runs FirstInit on this thread.
    explicit Terminal(bool reset = true) {
        window_ = std::thread([this] {
            made_ = CreateTerminalWindow() != 0;
            created_.test_and_set();
            created_.notify_all();
            if (made_) MirtelRunMessageLoop();
        });
        created_.wait(false);
        if (!made_) {
            // The library's window is made once per process: a second test
            // in the same process would wait for ever on a window that is
            // not there.
            window_.join();
            std::fprintf(stderr,
                         "the terminal window cannot be made: one test per process "
                         "(ctest runs them so; use --gtest_filter for one test)\n");
            std::fflush(nullptr);
            _exit(1);
        }
        if (reset) {
            // The reset's blank screen is painted when the window thread gets
            // to it; wait for that paint so that tests start from a quiet window.
            unsigned before = MirtelPaintCount(nullptr);
            FirstInit();
            while (MirtelPaintCount(nullptr) == before)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~Terminal() {
        MirtelPostClose();
        window_.join();
    }
    std::array<uint8_t, 1024> display() const {
        std::array<uint8_t, 1024> d{};
        MirtelReadDisplay(d.data());
        return d;
    }
    std::array<uint8_t, 1024> screen() const {
        std::array<uint8_t, 1024> s{};
        MirtelReadScreen(s.data());
        return s;
    }
    // Dot at (x, y) of the screen bitmap: true = lit.
    bool lit(int x, int y) const {
        auto s = screen();
        return !((s[y * 16 + x / 8] >> (7 - x % 8)) & 1);
    }
    unsigned paints(int rect[4] = nullptr) const { return MirtelPaintCount(rect); }

  private:
    std::thread window_;
    std::atomic_flag created_;
    std::atomic<bool> made_{false};
};

// The message boxes shown so far.
inline std::string message_boxes() {
    char buf[4096];
    MirtelMessageBoxes(buf, sizeof buf);
    return buf;
}

}  // namespace testing_support
