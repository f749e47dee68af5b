// Test helpers for blocking calls of the terminal thread (menus, editors):
// the test thread makes the call while a helper thread plays keys into the
// window thread, each one once the terminal waits for a key with an empty
// queue, and looks at the screen between keys.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "mirtel.h"
#include "recognise.h"
#include "virtual_keys.h"

namespace testing_support {

// Virtual-key numbers of the PC keys the terminal keys come from.
namespace vk {
constexpr unsigned kClear = pw::vk::kBack;
constexpr unsigned kEnter = pw::vk::kReturn;
constexpr unsigned kShift = pw::vk::kShift;
constexpr unsigned kCancel = pw::vk::kEscape;
constexpr unsigned kUp = pw::vk::kUp;
constexpr unsigned kDown = pw::vk::kDown;
constexpr unsigned kStar = pw::vk::kMultiply;
constexpr unsigned kF1 = pw::vk::kF1;
constexpr unsigned kF4 = pw::vk::kF4;
constexpr unsigned kDot = pw::vk::kOemPeriod;
}  // namespace vk

constexpr unsigned kIdleWaitMs = 10000;

// A list of keys and looks, played by a helper thread while run() makes the
// blocking call on the calling (terminal) thread.
class KeyScript {
  public:
    KeyScript() = default;
    KeyScript(std::initializer_list<unsigned> keys) {
        for (unsigned k : keys) key(k);
    }
    // Digit and letter keys: their virtual-key number is the character.
    static KeyScript typed(const std::string& chars) {
        KeyScript s;
        for (char c : chars) s.key(static_cast<unsigned char>(c));
        return s;
    }
    KeyScript& key(unsigned vk, int times = 1) {
        for (int i = 0; i < times; ++i) steps_.push_back({vk, nullptr});
        return *this;
    }
    KeyScript& keys(const KeyScript& more) {
        steps_.insert(steps_.end(), more.steps_.begin(), more.steps_.end());
        return *this;
    }
    // Runs on the helper thread once the terminal waits for the next key.
    KeyScript& then(std::function<void()> look) {
        steps_.push_back({0, std::move(look)});
        return *this;
    }

    template <class Call>
    auto run(Call&& call) {
        std::thread player([this] {
            for (const Step& s : steps_) {
                if (!MirtelWaitIdle(kIdleWaitMs)) {
                    ADD_FAILURE() << "the terminal did not wait for a key";
                    return;
                }
                if (s.look)
                    s.look();
                else
                    MirtelPostKey(s.vk, 0);
            }
        });
        auto result = call();
        player.join();
        return result;
    }

  private:
    struct Step {
        unsigned vk;
        std::function<void()> look;
    };
    std::vector<Step> steps_;
};

// The last painted picture in display-memory layout (8 pages x 128 columns,
// bit 0 on top, 1 = lit). Safe on any thread: it reads the screen bitmap
// under the display lock.
inline std::array<uint8_t, 1024> painted_display() {
    std::array<uint8_t, 1024> screen{};
    MirtelReadScreen(screen.data());
    std::array<uint8_t, 1024> d{};
    for (int p = 0; p < 8; ++p)
        for (int c = 0; c < 128; ++c)
            for (int b = 0; b < 8; ++b)
                if (!((screen[(8 * p + b) * 16 + c / 8] >> (7 - c % 8)) & 1))
                    d[p * 128 + c] |= static_cast<uint8_t>(1 << b);
    return d;
}

inline uint8_t column_byte(const std::array<uint8_t, 1024>& d, int page, int column) {
    return d[page * 128 + column];
}

// The text of one small-font row (page), or of one mid-size row (pages
// 2 row and 2 row + 1), read alone; "" when it holds no text.
inline std::string small_row_text(const std::array<uint8_t, 1024>& d, int page) {
    std::array<uint8_t, 1024> only{};
    for (int c = 0; c < 128; ++c) only[page * 128 + c] = d[page * 128 + c];
    std::vector<std::string> lines = mirtel::recognise_text(only.data());
    return lines.empty() ? std::string() : lines.front();
}
inline std::string mid_row_text(const std::array<uint8_t, 1024>& d, int row) {
    std::array<uint8_t, 1024> only{};
    for (int c = 0; c < 256; ++c) only[2 * row * 128 + c] = d[2 * row * 128 + c];
    std::vector<std::string> lines = mirtel::recognise_text(only.data());
    return lines.empty() ? std::string() : lines.front();
}

}  // namespace testing_support
