// The menus' screens as golden text files (golden/), and the golden check
// itself failing on a one-dot change of a menu frame.
#include <filesystem>
#include <fstream>
#include <string>

#include "support/golden.h"
#include "support/keys.h"
#include "support/terminal.h"

using namespace testing_support;

namespace {

// Plays keys into the real menus and compares the painted screen with golden text files, then
// shows that the comparison itself can fail. The screens are taken in script steps while the menu
// call is still open. The string holds a title and seven items, each ended by a CR.
const char kMenu[] =
    "Settings\rConnections\rCollection\rAuthorisation\rHost table\rClock\rPrinter\rExit\r";

TEST(MenuScreens, BuiltInMenuFirstRowsAndEnd) {
    Terminal terminal;
    KeyScript keys;
    keys.then([] { EXPECT_GOLDEN_SCREEN("menu_first_rows"); })
        .key(vk::kDown, 7)
        .then([] { EXPECT_GOLDEN_SCREEN("menu_scrolled_to_end"); })
        .key(vk::kEnter);
    // The menu opens on index 1, five Downs reach index 6, and the other two cannot move the
    // selection further, so Enter gives 7.
    EXPECT_EQ(keys.run([] { return Menu_Rus(kMenu, 1); }), 7);
}

TEST(MenuScreens, ApplicationLabelsAndSelectionKey) {
    Terminal terminal;
    const unsigned char keys_of_items[] = "1234567";
    KeyScript keys;
    keys.key('3').then([] { EXPECT_GOLDEN_SCREEN("menu_app_labels"); }).key(vk::kCancel);
    EXPECT_EQ(keys.run([&] {
                  return Flex_Menu_Rus(kMenu, 0, '0', keys_of_items, "1.2.3.4.5.6.7.");
              }),
              0);
}

TEST(GoldenCheck, OneDotOfTheFrameFailsWithTheLineThatDiffers) {
    Terminal terminal;
    PaintedScreen screen;
    KeyScript keys;
    keys.then([&] { screen = painted_screen(); }).key(vk::kEnter);
    keys.run([] { return Menu_Rus(kMenu, 1); });
    const std::string path = golden_path(FIXTURE_DIR, "menu_first_rows");
    if (std::getenv("MIRTEL_UPDATE_GOLDEN")) GTEST_SKIP() << "golden files being written";
    // The untouched picture must match first, or the failure below would prove nothing about the
    // one dot.
    ASSERT_TRUE(golden_matches(path, screen_as_text(screen)));

    // Dot rows 40 and 41 share one text line, so clearing the upper dot leaves the lower half
    // block that the message must show.
    screen.dots[40 * 128] = 0;  // the left frame line, dot row 40
    ::testing::AssertionResult result = golden_matches(path, screen_as_text(screen));
    EXPECT_FALSE(result);
    const std::string message = result.message();
    EXPECT_NE(message.find("line 22:"), std::string::npos) << message;
    EXPECT_NE(message.find("actual: │▄"), std::string::npos) << message;
    EXPECT_TRUE(std::filesystem::exists(path + ".actual"));
    std::filesystem::remove(path + ".actual");
}

}  // namespace
