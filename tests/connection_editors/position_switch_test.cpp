// Switching a host position on: the checks of each connection class and the
// timed notices of a refusal, seen by a helper that watches the painted
// screen while the notice stands (and cuts it short with a key).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "app/catalogue.h"
#include "app/connections.h"
#include "app/host_positions.h"
#include "app/os.h"
#include "support/keys.h"
#include "support/terminal.h"

using namespace app;
using testing_support::KeyScript;
namespace vk = testing_support::vk;

namespace {

// Collects the texts of the two mid-size rows while it runs; a second line
// that it is told to look for is answered with Clear, which ends the
// notice's wait and does nothing in the menu after it.
class NoticeWatcher {
  public:
    NoticeWatcher() {
        thread_ = std::thread([this] {
            while (!stop_) {
                auto d = testing_support::painted_display();
                std::string second = testing_support::mid_row_text(d, 2);
                if (!second.empty() && second != last_) {
                    std::lock_guard lock(mutex_);
                    seen_.insert(testing_support::mid_row_text(d, 1) + " / " + second);
                    last_ = second;
                    if (second.find("хоста") != std::string::npos) MirtelPostKey(vk::kClear, 0);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~NoticeWatcher() {
        stop_ = true;
        thread_.join();
    }
    std::set<std::string> seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }

  private:
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::set<std::string> seen_;
    std::string last_;
};

struct Case {
    const char* name;
    int32_t type;
    int32_t mode;
    const char* phone;
    const char* address;
    uint16_t port;
    bool switched_on;
    const char* notice;  // "" for none
};

class PositionSwitch : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(os::bind());
        msg_init();
    }
    testing_support::Terminal terminal_;
};

TEST_P(PositionSwitch, OnlyWithWhatTheClassNeeds) {
    const Case& c = GetParam();
    std::unique_ptr<TConnectionTemplate> connection(connection_create(c.type));
    ASSERT_TRUE(connection);
    HostPosition position{};
    std::strcpy(position.Phone, c.phone);
    std::strcpy(position.Address, c.address);
    position.IpPort = c.port;
    int16_t order[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    uint8_t mark = 0;
    std::set<std::string> seen;
    {
        NoticeWatcher watcher;
        // Item 1 switches the position; Cancel leaves the editor.
        int place = KeyScript{'1', vk::kEnter, vk::kCancel}.run([&] {
            switch (connection_class_of(connection.get())) {
                case ConnClass::IP:
                    return ip_position_editor(0, &position, c.mode, connection.get(), order, &mark);
                case ConnClass::PPP:
                    return ppp_position_editor(0, &position, c.mode, connection.get(), order,
                                               &mark);
                default:
                    return dialup_position_editor(0, &position, c.mode, connection.get(), order,
                                                  &mark);
            }
        });
        EXPECT_EQ(place, 0);
        seen = watcher.seen();
    }
    EXPECT_EQ(position.Enabled != 0, c.switched_on);
    bool any_notice = false;
    for (const std::string& s : seen) any_notice |= s.rfind("Не введен", 0) == 0;
    if (*c.notice) {
        EXPECT_TRUE(seen.count(std::string("Не введен / ") + c.notice)) << c.notice;
    } else {
        EXPECT_FALSE(any_notice);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Classes, PositionSwitch,
    ::testing::Values(Case{"ModemWithoutNumber", 2, 1, "", "", 0, false, "#ТЛФ хоста"},
                      Case{"ModemWithNumber", 2, 2, "5550123", "", 0, true, ""},
                      Case{"DirectComNeedsNone", 5, 2, "", "", 0, true, ""},
                      Case{"IncomingInCollection", 7, 1, "", "", 0, true, ""},
                      Case{"IncomingInAuthorisation", 7, 2, "", "", 0, false, "#ТЛФ хоста"},
                      Case{"IpWithoutAddress", 15, 1, "", "", 5000, false, "адрес хоста"},
                      Case{"IpWithoutPort", 15, 2, "", "10.0.0.1", 0, false, "порт хоста"},
                      Case{"GprsWithoutPort", 13, 1, "", "10.0.0.1", 0, false, "порт хоста"},
                      Case{"IpWithBoth", 14, 2, "", "10.0.0.1", 5000, true, ""},
                      Case{"PppNeedsNone", 17, 1, "", "", 0, true, ""}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
