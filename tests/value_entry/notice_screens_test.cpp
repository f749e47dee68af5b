// The notices and questions of the application as golden text files (golden/).
#include "app/catalogue.h"
#include "app/os.h"
#include "app/value_entry.h"
#include "support/golden.h"
#include "support/keys.h"
#include "support/terminal.h"

namespace {

using testing_support::KeyScript;
namespace vk = testing_support::vk;

class NoticeScreens : public ::testing::Test {
  protected:
    // A failed bind stops SetUp here and googletest skips the test body, so msg_init and the
    // screens run only after os::bind has succeeded.
    void SetUp() override {
        ASSERT_TRUE(os::bind());
        app::msg_init();
    }
    testing_support::Terminal terminal_;
};

TEST_F(NoticeScreens, ConfirmMessage) {
    KeyScript keys;
    // The picture step stands before the key because Enter ends the question; after it there would
    // be no open question left to compare.
    keys.then([] { EXPECT_GOLDEN_SCREEN("ask_confirm_msg"); }).key(vk::kEnter);
    EXPECT_EQ(keys.run([] { return app::ask_confirm_msg(1074); }), 0);
}

TEST_F(NoticeScreens, NumberPrompt) {
    char buffer[8] = "42";
    KeyScript keys;
    keys.then([] { EXPECT_GOLDEN_SCREEN("ask_number"); }).key(vk::kCancel);
    EXPECT_EQ(keys.run([&] { return app::ask_number(1174, buffer, 5, dummy_loop); }), 255);
}

}  // namespace
