// The menu's selection and scroll rules as a table: state and key in, state
// and action out, without drawing.
#include <gtest/gtest.h>

#include <ostream>

#include "keyboard.h"
#include "menu.h"

namespace {

using mirtel::Menu;
using mirtel::MenuAction;
namespace key = mirtel::key;

// Feeds single keys to menu_step on a bare Menu and compares the new selection, top row and action
// with a table; menu_start is checked the same way for the opening state. Items and rows count
// from zero, the window shows six rows, and the end marker takes one more row after the last item.
// Position i in this string is the key of item i, so '9' picks index 8.
const unsigned char kKeys[] = "1234567890";

struct StepCase {
    const char* name;
    int count, sel, top;
    unsigned char key;
    int want_sel, want_top;
    MenuAction want;
};
void PrintTo(const StepCase& c, std::ostream* os) {
    *os << c.name;
}

class MenuStep : public ::testing::TestWithParam<StepCase> {};

TEST_P(MenuStep, MovesTheSelectionAndTheRows) {
    const StepCase& c = GetParam();
    Menu m;
    m.count = c.count;
    m.sel = c.sel;
    m.top = c.top;
    m.keys = kKeys;
    // The string holds only ten keys, so a longer menu must not claim more; with four items '7'
    // lies past the used part and picks nothing.
    m.keys_used = c.count < 10 ? c.count : 10;
    m.last_item_key = 'L';
    EXPECT_EQ(mirtel::menu_step(m, c.key), c.want);
    EXPECT_EQ(m.sel, c.want_sel);
    EXPECT_EQ(m.top, c.want_top);
}

constexpr auto kStay = MenuAction::kStay;

// After Up, F4 or a selection key the top row is the selection minus 5, at least 0: F4 in twelve
// items gives 11 and 6. Up from the marker view (7, top 3) gives 6 and 1, although item 6 was
// already in view.
INSTANTIATE_TEST_SUITE_P(
    Table, MenuStep,
    ::testing::Values(
        //        name                     count sel top key          sel top action
        StepCase{"DownInsideTheWindow", 8, 2, 0, key::kDown, 3, 0, kStay},
        StepCase{"DownScrollsPastRowSix", 8, 5, 0, key::kDown, 6, 1, kStay},
        StepCase{"DownOnTheLastShowsTheMarker", 8, 7, 2, key::kDown, 7, 3, kStay},
        StepCase{"DownOnTheLastOfAShortMenu", 3, 2, 0, key::kDown, 2, 0, kStay},
        StepCase{"DownOnTheLastOfSixShowsTheMarker", 6, 5, 0, key::kDown, 5, 1, kStay},
        StepCase{"UpOnTheFirstStays", 8, 0, 0, key::kUp, 0, 0, kStay},
        StepCase{"UpBringsTheWindowBack", 8, 6, 1, key::kUp, 5, 0, kStay},
        StepCase{"UpAfterTheMarkerRow", 8, 7, 3, key::kUp, 6, 1, kStay},
        StepCase{"F1ToTheFirst", 8, 7, 3, key::kF1, 0, 0, kStay},
        StepCase{"F4ToTheLast", 12, 0, 0, key::kF4, 11, 6, kStay},
        StepCase{"LastItemKeyToTheLast", 12, 0, 0, 'L', 11, 6, kStay},
        StepCase{"LastItemKeyInAnEmptyMenu", 0, 0, 0, 'L', 0, 0, kStay},
        StepCase{"SelectionKeyPicksItsItem", 12, 0, 0, '9', 8, 3, kStay},
        StepCase{"SelectionKeyOfNoItem", 4, 1, 0, '7', 1, 0, kStay},
        StepCase{"EnterChooses", 8, 4, 0, key::kEnter, 4, 0, MenuAction::kChoose},
        StepCase{"CancelLeaves", 8, 4, 0, key::kCancel, 4, 0, MenuAction::kCancel},
        StepCase{"OtherKeysChangeNothing", 8, 4, 0, key::kStar, 4, 0, kStay}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MenuStart, InitialItemOrTheFirst) {
    struct Case {
        // An initial equal to the count selects the marker (8, top 8 - 5 = 3), a larger one falls
        // back to 0, and 0x10003 keeps only its low 16 bits, 3.
        int count, initial, sel, top;
    } cases[] = {{8, 0, 0, 0}, {8, 7, 7, 2}, {8, 8, 8, 3}, {8, 9, 0, 0}, {8, 0x10003, 3, 0}};
    for (const Case& c : cases) {
        Menu m;
        m.count = c.count;
        mirtel::menu_start(m, c.initial);
        EXPECT_EQ(m.sel, c.sel) << c.initial;
        EXPECT_EQ(m.top, c.top) << c.initial;
    }
}

}  // namespace
