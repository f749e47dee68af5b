// The editors' screens as golden text files (golden/).
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "support/golden.h"
#include "support/keys.h"
#include "support/terminal.h"

using namespace testing_support;

namespace {

// The PIN editor and the choice alternate their first line every 2 s, the
// first change coming at the first timer message: the look waits for it.
void after_first_change(const char* name) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_GOLDEN_SCREEN(name);
}

TEST(EditorScreens, DigitsAfterThePrompt) {
    Terminal terminal;
    char buffer[16] = "123";
    KeyScript keys;
    keys.key('4').then([] { EXPECT_GOLDEN_SCREEN("enter_dec"); }).key(vk::kEnter);
    EXPECT_EQ(keys.run([&] { return enter_dec("Amount", "Sum:", buffer, 6, dummy_loop); }), 0);
    EXPECT_STREQ(buffer, "1234");
}

TEST(EditorScreens, PinAsStars) {
    Terminal terminal;
    char pin[16] = {};
    KeyScript keys = KeyScript::typed("4321");
    keys.then([] { after_first_change("enter_pin"); }).key(vk::kEnter);
    EXPECT_EQ(keys.run([&] { return enter_pin("Enter PIN", "PIN:", "PIN", pin, 8, dummy_loop); }),
              0);
}

TEST(EditorScreens, TextWithItsLegend) {
    Terminal terminal;
    char buffer[32] = "host";
    KeyScript keys;
    keys.key(vk::kShift).then([] { EXPECT_GOLDEN_SCREEN("enter_alpha"); }).key(vk::kCancel);
    EXPECT_EQ(keys.run([&] { return enter_alpha("Host name", "Name:", buffer, 20, dummy_loop); }),
              255);
}

TEST(EditorScreens, ChoiceOfTwo) {
    Terminal terminal;
    KeyScript keys;
    keys.then([] { after_first_change("select_mode"); }).key(vk::kEnter);
    EXPECT_EQ(keys.run([] { return SelectMode(0, "Text A", "Text B", "Choose", dummy_loop); }), 13);
}

}  // namespace
