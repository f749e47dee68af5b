// The choice menus, driven through the real window thread: keys played into
// the window, the picture read back from the screen bitmap.
#include <atomic>
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "support/keys.h"
#include "support/terminal.h"

using namespace testing_support;

namespace {

// The application's own keys and labels: `0` is its last-item key.
const unsigned char kAppKeys[] = "123456789\xB0\xB1\xB2\xB3\xB4\xB5\xB6";
// Each item takes two characters here and one key in kAppKeys, sixteen items in both. Item 10 is
// labelled "0.", but its key is 0xB0, because '0' is passed as the last-item key.
const char kAppLabels[] = "1.2.3.4.5.6.7.8.9.0.A.B.C.D.E.F.";

// "Title", then the items "Item 1" ... "Item n", each line ended by a CR.
std::string menu_text(int items) {
    std::string s = "Title\r";
    for (int i = 1; i <= items; ++i) s += "Item " + std::to_string(i) + "\r";
    return s;
}

enum class Form { kBuiltIn, kApp };

// Both forms take the same text and zero-based initial item. In the built-in form '0' means item
// ten, while the application form goes to the last item, so with twelve items the same key gives
// 10 or 12.
int open_menu(Form form, const std::string& text, int initial) {
    if (form == Form::kBuiltIn) return Menu_Rus(text.c_str(), initial);
    return Flex_Menu_Rus(text.c_str(), initial, '0', kAppKeys, kAppLabels);
}

// What the list rows show: the text of each row, "marker" for the
// end-of-list marker, "" for a blank row.
std::vector<std::string> list_rows(const std::array<uint8_t, 1024>& d) {
    std::vector<std::string> rows;
    // The 1024 bytes are 8 pages of 128 columns, one byte for eight dots; pages 0 and 1 hold the
    // title, so list row 0 is page 2.
    for (int page = 2; page < 8; ++page) {
        // A row is the marker only if all 128 columns fit: 0x07 in both edge columns and 0x04 in
        // the 126 between. The loop stops after the first column that differs, and the row is then
        // read as text.
        bool marker = column_byte(d, page, 0) == 0x07 && column_byte(d, page, 127) == 0x07;
        for (int c = 1; c < 127 && marker; ++c) marker = column_byte(d, page, c) == 0x04;
        rows.push_back(marker ? "marker" : small_row_text(d, page));
    }
    return rows;
}

// List rows (0 ... 5) with the highlight bar; a bar fills x = 3 ... 5 and 126.
std::vector<int> highlighted_rows(const std::array<uint8_t, 1024>& d) {
    std::vector<int> rows;
    for (int r = 0; r < 6; ++r) {
        const int page = 2 + r;
        // Plain rows are blank in these columns, so lit bytes there mean the bar and not a letter
        // of the item.
        if (column_byte(d, page, 3) == 0xFF && column_byte(d, page, 5) == 0xFF &&
            column_byte(d, page, 126) == 0xFF)
            rows.push_back(r);
    }
    return rows;
}

// The initial item counts from zero and the result from one, so opening on 3 and pressing Enter
// gives 4; 0 is left for Cancel.
struct ResultCase {
    const char* name;
    Form form;
    std::string text;
    int initial;
    KeyScript keys;
    int expected;
};
// GoogleTest finds this by its name and prints the case name on a failure instead of the raw bytes
// of the struct.
void PrintTo(const ResultCase& c, std::ostream* os) {
    *os << c.name;
}

class MenuResult : public ::testing::TestWithParam<ResultCase> {};

TEST_P(MenuResult, KeysGiveTheResult) {
    Terminal terminal;
    const ResultCase& c = GetParam();
    KeyScript keys = c.keys;
    EXPECT_EQ(keys.run([&] { return open_menu(c.form, c.text, c.initial); }), c.expected);
}

// For eight items: seven Downs reach the last one and the eighth brings up the marker without
// moving the selection. Cases that add keys copy it first, which keeps the shared script at eight.
const KeyScript kDownEight = KeyScript().key(vk::kDown, 8);

// A digit only moves the selection, so '3', '2', Enter gives 2. With five items an initial 5
// stands on the marker, one past the last, and Enter returns 5 + 1 = 6; an initial 6 is out of
// range and starts on the first item. Only the low 16 bits count: 0x10002 is 2 and gives 3, while
// -1 is 65535, out of range, and gives 1. An empty menu keeps selection 0, so Enter still returns
// 1.
INSTANTIATE_TEST_SUITE_P(
    Menus, MenuResult,
    ::testing::Values(
        ResultCase{
            "DigitOnlyHighlights", Form::kBuiltIn, menu_text(5), 0, {'3', '2', vk::kEnter}, 2},
        ResultCase{"DigitThenEnter", Form::kBuiltIn, menu_text(5), 0, {'3', vk::kEnter}, 3},
        ResultCase{
            "ZeroIgnoredBelowTenItems", Form::kBuiltIn, menu_text(5), 0, {'0', vk::kEnter}, 1},
        ResultCase{"ZeroIsItemTen", Form::kBuiltIn, menu_text(12), 0, {'0', vk::kEnter}, 10},
        ResultCase{"ZeroIsTheAppsLastItemKey", Form::kApp, menu_text(12), 0, {'0', vk::kEnter}, 12},
        ResultCase{"KeyOfMissingItemIgnored", Form::kApp, menu_text(3), 0, {'5', vk::kEnter}, 1},
        ResultCase{
            "F4GoesToTheLastItem", Form::kBuiltIn, menu_text(7), 0, {vk::kF4, vk::kEnter}, 7},
        ResultCase{
            "F1GoesToTheFirstItem", Form::kBuiltIn, menu_text(7), 4, {vk::kF1, vk::kEnter}, 1},
        ResultCase{"CancelGivesZero", Form::kBuiltIn, menu_text(7), 2, {'4', vk::kCancel}, 0},
        ResultCase{"UpOnTheFirstItem", Form::kBuiltIn, menu_text(5), 0, {vk::kUp, vk::kEnter}, 1},
        ResultCase{
            "DownOnTheLastOfFive", Form::kBuiltIn, menu_text(5), 4, {vk::kDown, vk::kEnter}, 5},
        ResultCase{"DownStopsAtTheLastItem", Form::kBuiltIn, menu_text(8), 0,
                   KeyScript(kDownEight).key(vk::kEnter), 8},
        ResultCase{"UpAfterTheExtraDown", Form::kBuiltIn, menu_text(8), 0,
                   KeyScript(kDownEight).key(vk::kUp).key(vk::kEnter), 7},
        ResultCase{"UnknownKeysIgnored",
                   Form::kBuiltIn,
                   menu_text(5),
                   1,
                   {vk::kShift, vk::kDot, vk::kStar, vk::kClear, vk::kEnter},
                   2},
        ResultCase{"InitialItemKept", Form::kBuiltIn, menu_text(5), 3, {vk::kEnter}, 4},
        ResultCase{
            "InitialAboveCountStartsOnTheFirst", Form::kBuiltIn, menu_text(5), 6, {vk::kEnter}, 1},
        ResultCase{"InitialEqualToCountSelectsTheMarker",
                   Form::kBuiltIn,
                   menu_text(5),
                   5,
                   {vk::kEnter},
                   6},
        ResultCase{"UpFromTheMarker", Form::kBuiltIn, menu_text(5), 5, {vk::kUp, vk::kEnter}, 5},
        ResultCase{"NegativeInitialIsLarge", Form::kBuiltIn, menu_text(5), -1, {vk::kEnter}, 1},
        ResultCase{
            "InitialUsesTheLow16Bits", Form::kBuiltIn, menu_text(5), 0x10002, {vk::kEnter}, 3},
        ResultCase{"ItemsAfterTheTwentiethIgnored",
                   Form::kBuiltIn,
                   menu_text(25),
                   0,
                   {vk::kF4, vk::kEnter},
                   20},
        ResultCase{"LastLineWithoutCarriageReturn",
                   Form::kBuiltIn,
                   "Title\rOne\rTwo",
                   0,
                   {vk::kF4, vk::kEnter},
                   2},
        ResultCase{
            "EmptyLinesAreItems", Form::kBuiltIn, "Title\r\r\r", 0, {vk::kF4, vk::kEnter}, 2},
        ResultCase{"LinesLongerThanShown",
                   Form::kBuiltIn,
                   std::string(300, 'T') + "\r" + std::string(300, 'a') + "\rb\r",
                   0,
                   {vk::kDown, vk::kEnter},
                   2},
        ResultCase{"EmptyMenuKeepsTheMarker",
                   Form::kBuiltIn,
                   "Title\r",
                   0,
                   {vk::kF4, vk::kDown, vk::kUp, vk::kEnter},
                   1},
        ResultCase{"EmptyMenuLastItemKey", Form::kApp, "Title\r", 0, {'0', vk::kEnter}, 1},
        ResultCase{"TitleWithoutItems", Form::kBuiltIn, "Title", 0, {vk::kCancel}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct WindowCase {
    const char* name;
    int items;
    int initial;
    KeyScript keys;
    std::vector<std::string> rows;
    std::vector<int> highlighted;
};
void PrintTo(const WindowCase& c, std::ostream* os) {
    *os << c.name;
}

class MenuWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(MenuWindow, ShowsTheRowsAroundTheSelection) {
    Terminal terminal;
    const WindowCase& c = GetParam();
    std::vector<std::string> rows;
    std::vector<int> highlighted;
    KeyScript keys = c.keys;
    // The picture must be read while the menu is open, so this step comes before the Cancel that
    // ends it. It writes to locals by reference, and they outlive the run.
    keys.then([&] {
            auto d = painted_display();
            rows = list_rows(d);
            highlighted = highlighted_rows(d);
        })
        .key(vk::kCancel);
    // The temporary string lives until Menu_Rus returns, so its c_str() stays valid while the menu
    // is open.
    keys.run([&] { return Menu_Rus(menu_text(c.items).c_str(), c.initial); });
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(highlighted, c.highlighted);
}

INSTANTIATE_TEST_SUITE_P(
    Menus, MenuWindow,
    ::testing::Values(
        WindowCase{"DigitHighlightsItsItem",
                   5,
                   0,
                   {'3'},
                   {"1.Item 1", "2.Item 2", "▶ 3.Item 3", "4.Item 4", "5.Item 5", "marker"},
                   {2}},
        WindowCase{"ThreeItemsLeaveTheLastRowsBlank",
                   3,
                   0,
                   {},
                   {"▶ 1.Item 1", "2.Item 2", "3.Item 3", "marker", "", ""},
                   {0}},
        WindowCase{"SevenDownsScrollToTheLastItem",
                   8,
                   0,
                   KeyScript().key(vk::kDown, 7),
                   {"3.Item 3", "4.Item 4", "5.Item 5", "6.Item 6", "7.Item 7", "▶ 8.Item 8"},
                   {5}},
        WindowCase{"EighthDownShowsTheMarker",
                   8,
                   0,
                   kDownEight,
                   {"4.Item 4", "5.Item 5", "6.Item 6", "7.Item 7", "▶ 8.Item 8", "marker"},
                   {4}},
        WindowCase{"UpAfterTheMarkerShows",
                   8,
                   0,
                   KeyScript(kDownEight).key(vk::kUp),
                   {"2.Item 2", "3.Item 3", "4.Item 4", "5.Item 5", "6.Item 6", "▶ 7.Item 7"},
                   {5}},
        WindowCase{"InitialItemScrolledIntoView",
                   12,
                   9,
                   {},
                   {"5.Item 5", "6.Item 6", "7.Item 7", "8.Item 8", "9.Item 9", "▶ 0.Item 10"},
                   {5}},
        WindowCase{"ItemsAboveTenLabelledByNumber",
                   20,
                   0,
                   {vk::kF4},
                   {"15Item 15", "16Item 16", "17Item 17", "18Item 18", "19Item 19", "▶ 20Item 20"},
                   {5}},
        WindowCase{"InitialEqualToCountHighlightsNothing",
                   5,
                   5,
                   {},
                   {"1.Item 1", "2.Item 2", "3.Item 3", "4.Item 4", "5.Item 5", "marker"},
                   {}},
        WindowCase{
            "EmptyMenuShowsOnlyTheMarker", 0, 0, {vk::kF4}, {"marker", "", "", "", "", ""}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MenuScreen, FrameBarAndTitle) {
    Terminal terminal;
    std::array<uint8_t, 1024> d{};
    KeyScript keys;
    keys.then([&] { d = painted_display(); }).key(vk::kCancel);
    // Initial 1 puts the bar on the second item, "cd", which is drawn on page 3.
    keys.run([] { return Menu_Rus("Title\rab\rcd\rex\r", 1); });

    EXPECT_EQ(mid_row_text(d, 0), "Title");
    for (int c = 5 * 8; c < 128; ++c) {  // the blank cells of the inverted title bar
        ASSERT_EQ(column_byte(d, 0, c), 0xFF) << c;
        ASSERT_EQ(column_byte(d, 1, c), 0xFF) << c;
    }
    // Pages 2 to 4 hold the three items. The frame columns 0 and 127 stay lit and the gap in
    // columns 1 and 2 stays blank on each of them, so the bar must begin at column 3.
    for (int page = 2; page <= 4; ++page) {
        const bool bar = page == 3;
        EXPECT_EQ(column_byte(d, page, 0), 0xFF);
        EXPECT_EQ(column_byte(d, page, 127), 0xFF);
        EXPECT_EQ(column_byte(d, page, 1), 0x00);
        EXPECT_EQ(column_byte(d, page, 2), 0x00);
        for (int c : {3, 4, 5, 126}) EXPECT_EQ(column_byte(d, page, c), bar ? 0xFF : 0x00) << c;
        // The padded end of the text cells: blank, or lit in the bar.
        for (int c = 6 * 5; c < 126; ++c)
            ASSERT_EQ(column_byte(d, page, c), bar ? 0xFF : 0x00) << page << " " << c;
    }
    // Page 5 holds the end marker, so the blank rows start at page 6.
    for (int page = 6; page < 8; ++page)
        for (int c = 0; c < 128; ++c) ASSERT_EQ(column_byte(d, page, c), 0x00);
}

TEST(MenuScreen, LabelsMissingFromAShortStringShowBlank) {
    Terminal terminal;
    std::vector<std::string> rows;
    KeyScript keys;
    keys.then([&] { rows = list_rows(painted_display()); }).key(vk::kCancel);
    const unsigned char keys_string[] = "1234";
    keys.run([&] { return Flex_Menu_Rus(menu_text(4).c_str(), 0, 0, keys_string, "a.b"); });
    EXPECT_EQ(rows, (std::vector<std::string>{"▶ a.Item 1", "b Item 2", "Item 3", "Item 4",
                                              "marker", ""}));
}

TEST(MenuScreen, MissingTextKeysAndLabels) {
    Terminal terminal;
    KeyScript keys{'1', vk::kF4, vk::kEnter};
    // Null text acts as a menu without items, so Enter gives 1 as it does for an empty menu.
    EXPECT_EQ(keys.run([] { return Flex_Menu_Rus(nullptr, 0, 0, nullptr, nullptr); }), 1);
    KeyScript more{'1', vk::kF4, vk::kEnter};
    EXPECT_EQ(more.run([] { return Flex_Menu_Rus("T\rx\ry\r", 0, 0, nullptr, nullptr); }), 2);
}

// Only the list area is repainted, and only when it changed.
TEST(MenuScreen, RepaintsOnlyTheChangedListArea) {
    Terminal terminal;
    unsigned after_down = 0, after_unknown = 0;
    int rect[4] = {};
    KeyScript keys;
    keys.key(vk::kDown)
        .then([&] { after_down = terminal.paints(rect); })
        .key(vk::kShift)
        .key(vk::kDot)
        .then([&] { after_unknown = terminal.paints(); })
        .key(vk::kCancel);
    unsigned before = 0;
    keys.run([&] {
        // Read right before the menu call, so that the menu's own paints fall after it.
        before = terminal.paints();
        return Menu_Rus(menu_text(3).c_str(), 0);
    });
    EXPECT_GT(after_down, before);
    // Rows 2 ... 5 (three items and the marker), all columns, in window pixels.
    EXPECT_EQ(rect[0], 0);
    // Each dot is 2 by 2 window pixels, so a page of eight dots is 16 high and 128 columns are 256
    // wide; the area runs from page 2 up to the start of page 6.
    EXPECT_EQ(rect[1], 2 * 16);
    EXPECT_EQ(rect[2], 256);
    EXPECT_EQ(rect[3], 6 * 16);
    EXPECT_EQ(after_unknown, after_down);
}

// The keypad is disabled while the menu draws and given back as found, except
// after a collection request, which leaves it enabled.
struct KeypadCase {
    const char* name;
    bool enabled_before;
    unsigned leave_key;  // 0: the collection request stops the menu
    int result;
    bool enabled_after;
};
void PrintTo(const KeypadCase& c, std::ostream* os) {
    *os << c.name;
}

class MenuKeypad : public ::testing::TestWithParam<KeypadCase> {};

// The request function takes no argument, so its answer comes from this shared flag. It is atomic
// because the script step that sets it and the menu that asks for it may run on different threads.
std::atomic<int> g_collect{0};
int collection_request() {
    return g_collect.load();
}

TEST_P(MenuKeypad, StateAfterTheMenu) {
    Terminal terminal;
    const KeypadCase& c = GetParam();
    // This must come before the menu opens, because the menu gives the keypad back as it finds it.
    if (!c.enabled_before) _KeyBoardDisable();
    SetIsNeedToCallColl(collection_request);
    KeyScript keys{'2'};
    // Enter returns the item picked by '2' and Cancel returns 0; with leave_key 0 the last step
    // sets the flag instead, and the menu ends with 254.
    if (c.leave_key)
        keys.key(c.leave_key);
    else
        keys.then([] { g_collect = 1; });
    EXPECT_EQ(keys.run([&] { return Menu_Rus(menu_text(3).c_str(), 0); }), c.result);
    EXPECT_EQ(_GetStatusKeyBoard() != 0, c.enabled_after);
    // Later tests open menus too and must not be stopped by this request. The checks above are
    // EXPECTs, so this line is reached even if one fails.
    SetIsNeedToCallColl(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Menus, MenuKeypad,
                         ::testing::Values(KeypadCase{"EnabledEnter", true, vk::kEnter, 2, true},
                                           KeypadCase{"DisabledEnter", false, vk::kEnter, 2, false},
                                           KeypadCase{"EnabledCancel", true, vk::kCancel, 0, true},
                                           KeypadCase{"DisabledCancel", false, vk::kCancel, 0,
                                                      false},
                                           KeypadCase{"EnabledCollection", true, 0, 254, true},
                                           KeypadCase{"DisabledCollection", false, 0, 254, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The menu starts with an empty queue: keys pressed before it are lost.
TEST(MenuKeys, KeysPressedBeforeTheMenuAreLost) {
    Terminal terminal;
    MirtelPostKey('3', 0);
    MirtelPostKey(vk::kEnter, 0);
    // A key that reached the queue after the menu had started would count as pressed in it, so the
    // test waits first.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // both queued
    KeyScript keys{vk::kEnter};
    // Had the early keys been kept, '3' and Enter would give 3; the script's own Enter gives the
    // first item.
    EXPECT_EQ(keys.run([] { return Menu_Rus(menu_text(5).c_str(), 0); }), 1);
}

}  // namespace
