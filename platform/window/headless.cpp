// The headless front-end: no screen; the picture lives in memory and message
// boxes go to standard error, answered OK at once.
#include <cstdio>

#include "frontend.h"

namespace pw {
namespace {

class HeadlessFrontend final : public Frontend {
  public:
    bool open(int, int) override { return true; }
    void present(const uint8_t*, int, int, int, int) override {}
    // Nothing comes in but what the window system hands over: the window
    // thread sleeps on the window system's own wait word, which every wake
    // changes.
    void wait(int timeout_ms) override { sleep_until_woken(timeout_ms); }
    void wake() override {}
    void message_box(const char* caption, const char* text) override {
        std::fprintf(stderr, "%s\n", message_box_line(caption, text).c_str());
        std::fflush(stderr);
    }
};

}  // namespace

std::unique_ptr<Frontend> make_headless_frontend() {
    return std::make_unique<HeadlessFrontend>();
}

}  // namespace pw
