// The headless front-end: no screen; the picture lives in memory and message
// boxes go to standard error, answered OK at once.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "frontend.h"

namespace pw {
namespace {

class HeadlessFrontend final : public Frontend {
  public:
    bool open(int, int) override { return true; }
    void present(const uint8_t*, int, int, int, int) override {}
    void wait(int timeout_ms) override {
        std::unique_lock lock(mutex_);
        auto woken = [&] { return woken_; };
        if (timeout_ms < 0)
            cv_.wait(lock, woken);
        else
            cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), woken);
        woken_ = false;
    }
    void wake() override {
        {
            std::lock_guard lock(mutex_);
            woken_ = true;
        }
        cv_.notify_one();
    }
    void message_box(const char* caption, const char* text) override {
        std::fprintf(stderr, "%s\n", message_box_line(caption, text).c_str());
        std::fflush(stderr);
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool woken_ = false;
};

}  // namespace

std::unique_ptr<Frontend> make_headless_frontend() {
    return std::make_unique<HeadlessFrontend>();
}

}  // namespace pw
