// The menu builder: texts byte for byte, records, conditions, toggles, the
// exit item, the clear flag, and the application's keys through the real
// library menu.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "app/catalogue.h"
#include "app/menu_builder.h"
#include "app/os.h"
#include "support/dos_text.h"
#include "support/keys.h"
#include "support/terminal.h"

using namespace app;
using testing_support::dos;

namespace {

// Builds menus through the shared state of the builder (text, item count, exit flag), compares
// what it holds, then hands result numbers to the dispatcher and checks which actions ran. A menu
// begins with menu_begin and a title; items follow in display order, because an item's number is
// its place among the accepted ones. The stub action logs its argument in this vector, which the
// fixture empties before a test, so both the calls and their order can be compared. The last test
// sends scripted keys to the library menu instead of calling the dispatcher.
std::vector<intptr_t> g_calls;

// Returns ten times the argument, so that a dispatch result can be told from an item number and
// from -1: argument 8 gives 80.
int32_t record_call(intptr_t argument) {
    g_calls.push_back(argument);
    return static_cast<int32_t>(argument) * 10;
}

uint8_t never() {
    return 0;
}
// Nonzero but not 1: the builder must compare a condition's result with 1, and a plain truth test
// would let this item in.
uint8_t two() {
    return 2;
}

std::string text() {
    return menu_text;
}

// The terminal is reset first: the widths that centre the titles follow
// the display's coding.
class Builder : public ::testing::Test {
  protected:
    // The terminal member is constructed before SetUp runs. A failed ASSERT here keeps the test
    // body from running on an unbound library.
    void SetUp() override {
        ASSERT_TRUE(os::bind());
        msg_init();
        g_calls.clear();
    }
    testing_support::Terminal terminal_;
};

void build_main_menu() {
    menu_begin();
    menu_title(157);
    menu_add(always, record_call, 1, 994);
    menu_add(always, record_call, 1, 995);
    menu_add(always, record_call, 1, 996);
    menu_add_exit();
}

TEST_F(Builder, MainMenuTextAndExitResults) {
    build_main_menu();
    EXPECT_EQ(text(), dos("НАСТР. ПОДКЛЮЧ.\rПодключения\rИнкассация\rАвторизация\rВыход\r"));
    // The exit item counts too: three actions and "Выход" make 4, and so result 4 is an exit
    // below.
    EXPECT_EQ(menu_count, 4);
    EXPECT_EQ(menu_exit_flag, 1);
    // 0 and 254 leave the menu whatever its length, 4 because it is the exit item here. The last
    // two cases show that the low byte decides: 0x100 reads as 0 and 0x104 as 4, while 5 names no
    // item and is no exit.
    struct Case {
        int result;
        bool exit;
    } cases[] = {{0, true},   {1, false}, {2, false},    {3, false},   {4, true},
                 {254, true}, {5, false}, {0x100, true}, {0x104, true}};
    for (const Case& c : cases) EXPECT_EQ(menu_is_exit(c.result), c.exit) << c.result;
}

TEST_F(Builder, DispatchRunsOnlyRealItems) {
    menu_begin();
    menu_title(157);
    menu_add_arg(always, record_call, 0, 994, 7);
    menu_add_arg(always, record_call, 0, 995, 8);
    menu_add_exit();
    // Item 3 is the exit, 4 and 255 lie past the end, 0 and 254 are exit results: none may reach
    // an action.
    for (int r : {0, 3, 4, 254, 255}) EXPECT_EQ(menu_dispatch(r), -1) << r;
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(menu_dispatch(2), 80);
    EXPECT_EQ(menu_dispatch(0x101), 70);  // only the low byte counts
    EXPECT_EQ(g_calls, (std::vector<intptr_t>{8, 7}));
}

TEST_F(Builder, ItemWithoutActionDispatchesToMinusOne) {
    menu_begin();
    menu_title(157);
    // An item with a null action is still shown and numbered; its dispatch gives the same -1 as a
    // number without an item.
    menu_add(always, nullptr, 0, 994);
    EXPECT_EQ(menu_count, 1);
    EXPECT_EQ(menu_dispatch(1), -1);
    EXPECT_FALSE(menu_is_exit(1));  // no exit item
}

TEST_F(Builder, ConditionsAdmitOnlyOne) {
    menu_begin();
    menu_title(157);
    // Of the six attempts two pass. A null condition refuses its item just as 0 and 2 do, and a
    // refused item takes no number, so the arguments 5 and 6 end up as items 1 and 2.
    menu_add_arg(never, record_call, 0, 994, 1);
    menu_add_arg(two, record_call, 0, 994, 2);
    menu_add_arg(nullptr, record_call, 0, 994, 3);
    menu_add_text(never, record_call, 0, "x", 4);
    menu_add_arg(always, record_call, 0, 995, 5);
    menu_add_text(always, record_call, 0, "Text", 6);
    EXPECT_EQ(text(), dos("НАСТР. ПОДКЛЮЧ.\rИнкассация\rText\r"));
    ASSERT_EQ(menu_count, 2);
    EXPECT_EQ(menu_dispatch(1), 50);
    EXPECT_EQ(menu_dispatch(2), 60);
    EXPECT_EQ(menu_dispatch(3), -1);
}

TEST_F(Builder, TwentyItemsAtMost) {
    menu_begin();
    menu_title(157);
    // One more than the menu holds: item 21 is dropped without a trace in the text, and the exit
    // item after it finds no place either, which leaves the exit flag at 0.
    for (int i = 1; i <= 21; ++i)
        menu_add_text(always, record_call, 0, std::to_string(i).c_str(), i);
    menu_add_exit();
    std::string expected = dos("НАСТР. ПОДКЛЮЧ.\r");
    for (int i = 1; i <= 20; ++i) expected += std::to_string(i) + "\r";
    EXPECT_EQ(text(), expected);
    EXPECT_EQ(menu_count, 20);
    EXPECT_EQ(menu_exit_flag, 0);
    EXPECT_EQ(menu_dispatch(20), 200);
    EXPECT_EQ(menu_dispatch(21), -1);
    EXPECT_EQ(g_calls, (std::vector<intptr_t>{20}));
}

TEST_F(Builder, ItemThatDoesNotFitTheTextIsLeftOut) {
    menu_begin();
    menu_title(157);
    std::string line(200, 'a');
    menu_add_text(always, record_call, 0, line.c_str(), 1);
    menu_add_text(always, record_call, 0, line.c_str(), 2);
    // Title (16) and two lines (2 x 201) leave 94 bytes with the zero byte.
    menu_add_text(always, record_call, 0, std::string(93, 'b').c_str(), 3);
    // The 93 letters before needed 95 bytes with return and zero byte, one too many. These 90 take
    // 91 with the return and leave 3, too few for the 7 that the exit line needs.
    menu_add_text(always, record_call, 0, std::string(90, 'c').c_str(), 4);
    menu_add_exit();
    EXPECT_EQ(menu_count, 3);
    EXPECT_EQ(menu_exit_flag, 0);  // no room left even for "Выход"
    std::string t = text();
    EXPECT_LT(t.size(), kMenuTextSize);
    EXPECT_EQ(t,
              dos("НАСТР. ПОДКЛЮЧ.\r") + line + "\r" + line + "\r" + std::string(90, 'c') + "\r");
    // The refused line took no number, so the fourth attempt is item 3 and yields 4 * 10.
    EXPECT_EQ(menu_dispatch(3), 40);
}

TEST_F(Builder, ToggleShowsAndFlipsItsFlag) {
    uint8_t flag = 0;
    // The mark in front of the label shows the flag as it was when the menu was built, so the menu
    // is built anew after each change.
    auto build = [&] {
        menu_begin();
        menu_title(456);
        menu_add_toggle(&flag, 1011);
        menu_add_exit();
    };
    build();
    EXPECT_EQ(text(), dos(" АвтоИнкассация\r(-)Включить/выкл.\rВыход\r"));
    EXPECT_EQ(menu_dispatch(1), 0);
    EXPECT_EQ(flag, 1);
    build();
    EXPECT_EQ(text(), dos(" АвтоИнкассация\r(+)Включить/выкл.\rВыход\r"));
    flag = 7;  // any nonzero byte reads as on and flips to 0
    build();
    EXPECT_EQ(text(), dos(" АвтоИнкассация\r(+)Включить/выкл.\rВыход\r"));
    EXPECT_EQ(menu_dispatch(1), 0);
    EXPECT_EQ(flag, 0);
}

TEST_F(Builder, TitlesKeepLeadingBlanksOnly) {
    struct Case {
        uint16_t number;
        const char* suffix;
        std::string title;
    } cases[] = {
        {454, "1", dos("Настройки Хоста1\r")},
        {456, nullptr, dos(" АвтоИнкассация\r")},
        {115, "", dos("     Выход\r")},
        {157, nullptr, dos("НАСТР. ПОДКЛЮЧ.\r")},
    };
    // The title is centred first and loses its trailing blanks: 14 letters in a row of 16 keep one
    // blank in front, the 5 of "Выход" keep five. A suffix follows directly, and a null or empty
    // one adds nothing.
    for (const Case& c : cases) {
        menu_begin();
        menu_title_ex(c.number, c.suffix);
        EXPECT_EQ(text(), c.title) << c.number;
    }
}

// Display memory with one lit byte, so that a clear can be seen.
void mark_display() {
    const unsigned char dot = 0x01;
    os::DisplayBitmap(3, 64, 1, 1, &dot);
}

bool display_blank(const testing_support::Terminal& t) {
    auto d = t.display();
    for (auto byte : d)
        if (byte) return false;
    return true;
}

// An action gets just an integer, so the terminal reaches look_and_draw through this pointer,
// which must be set before the dispatch.
const testing_support::Terminal* g_terminal = nullptr;
bool g_blank_inside = false;

// Looks before it draws, or its own dot would hide a clear made ahead of the action. The dot it
// leaves behind makes a clear after the action visible in turn.
int32_t look_and_draw(intptr_t) {
    g_blank_inside = display_blank(*g_terminal);
    mark_display();
    return 0;
}

TEST_F(Builder, ClearFlagClearsAroundTheAction) {
    g_terminal = &terminal_;
    menu_begin();
    menu_title(157);
    menu_add(always, look_and_draw, 1, 994);
    menu_add(always, look_and_draw, 0, 995);
    mark_display();
    EXPECT_EQ(menu_dispatch(1), 0);
    EXPECT_TRUE(g_blank_inside);
    EXPECT_TRUE(display_blank(terminal_));
    // With flag 0 the dot set here must still be there when the action looks, and the action's own
    // dot must outlast the dispatch.
    mark_display();
    EXPECT_EQ(menu_dispatch(2), 0);
    EXPECT_FALSE(g_blank_inside);
    EXPECT_FALSE(display_blank(terminal_));
}

TEST_F(Builder, ApplicationKeysInTheLibraryMenu) {
    namespace vk = testing_support::vk;
    // The expected results are item numbers in a menu of twenty without an exit item; cancelling
    // gives 0, which menu_is_exit counts as leaving.
    struct Case {
        testing_support::KeyScript keys;
        int result;
    } cases[] = {
        {{'3', vk::kEnter}, 3},                // a digit highlights its item
        {{'0', vk::kEnter}, 20},               // 0 jumps to the last item
        {{vk::kF4, vk::kUp, vk::kEnter}, 19},  // items beyond the labelled sixteen
        {{vk::kCancel}, 0},
    };
    for (Case& c : cases) {
        menu_begin();
        menu_title(157);
        for (int i = 1; i <= 20; ++i)
            menu_add_text(always, record_call, 0, std::to_string(i).c_str(), i);
        EXPECT_EQ(c.keys.run([] { return menu_flex(0); }), c.result);
    }
}

}  // namespace
