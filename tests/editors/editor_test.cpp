// The input editors, driven through the real window thread: keys played into
// the window, the picture read back from the screen bitmap.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>

#include "support/keys.h"
#include "support/terminal.h"

using namespace testing_support;

namespace {

// A byte that is neither zero nor the start of a test text. If an editor left out the terminating
// zero, text() would run on into these bytes and the comparison with the expected text would fail.
constexpr char kSentinel = 0x55;

// Atomic because the editor and the steps of a key script run at the same time: a step can set the
// stop value, or read the call count, while the editor is still asking. Zero lets an editor go on
// and another value stops it. Both live as long as the process, and nothing in this file sets them
// back to zero.
std::atomic<int> g_stop{0};
std::atomic<int> g_idle_calls{0};
// Counts the call before it reads the stop value, so the call that stops an editor is counted as
// well. The value must fit an unsigned char, since the alphanumeric, digit and PIN editors hand it
// back as their result.
unsigned char stoppable_idle() {
    ++g_idle_calls;
    return static_cast<unsigned char>(g_stop.load());
}

// A caller's buffer: the initial text, then sentinel bytes that no editor may
// touch beyond the room it was given.
struct Buffer {
    // Larger than the longest text an editor may write, 64 characters and a zero, so that with a
    // maximum of 64 the bytes 65 to 95 remain as a guard area.
    char bytes[96];
    // Copies the terminating zero too, so the initial text may have at most 95 characters. A text
    // of 6 characters uses bytes 0 to 6, and the sentinel starts at byte 7.
    explicit Buffer(const std::string& initial) {
        std::memset(bytes, kSentinel, sizeof bytes);
        std::memcpy(bytes, initial.c_str(), initial.size() + 1);
    }
    // strnlen stops at the end of the array, so a buffer that lost its terminator gives a long
    // wrong text instead of a read past the end.
    std::string text() const { return std::string(bytes, strnlen(bytes, sizeof bytes)); }
    // The last index at or after `from` that no longer holds the sentinel, or -1.
    int touched_from(int from) const {
        // Runs from the end down, so a failure names the farthest byte written. With `from` at 96
        // or more the loop does not run and the result is -1, as in the case with a maximum of
        // 200, where the result and the text are what is checked.
        for (int i = sizeof bytes - 1; i >= from; --i)
            if (bytes[i] != kSentinel) return i;
        return -1;
    }
};

// ---- alphanumeric editors -----------------------------------------------

enum class Alpha { kFive, kFifteen };

// The form picks the number of layers that Up and Down walk through: five in enter_alpha, fifteen
// in enter_alpha_ex. The maximum is narrowed to one byte, so a case must stay within 255; 256
// would arrive as 0.
unsigned char open_alpha(Alpha form, const char* line2, char* buffer, int max) {
    auto m = static_cast<unsigned char>(max);
    return form == Alpha::kFive ? enter_alpha("Line one", line2, buffer, m, stoppable_idle)
                                : enter_alpha_ex("Line one", line2, buffer, m, stoppable_idle);
}

// One row of the table: the buffer before, the keys played, and the result and buffer text after.
// The result is 0 for Enter and 255 for Cancel or a refused maximum; in both 255 cases the text
// must still equal the initial one.
struct AlphaCase {
    const char* name;
    Alpha form;
    std::string initial;
    int max;
    KeyScript keys;
    unsigned char result;
    std::string text;
};
// GoogleTest finds this overload through the argument's type and prints the case's name in a
// failure message, where it would otherwise dump the bytes of the struct.
void PrintTo(const AlphaCase& c, std::ostream* os) {
    *os << c.name;
}

class AlphaEditor : public ::testing::TestWithParam<AlphaCase> {};

TEST_P(AlphaEditor, KeysGiveTheText) {
    Terminal terminal;
    const AlphaCase& c = GetParam();
    Buffer buffer(c.initial);
    KeyScript keys = c.keys;
    EXPECT_EQ(keys.run([&] { return open_alpha(c.form, "Name:", buffer.bytes, c.max); }), c.result);
    EXPECT_EQ(buffer.text(), c.text);
    // The guard check starts behind whichever is longest: the initial text, the expected text or
    // the maximum, plus one byte for the zero. InitialTextCutToTheMaximum shows why: "ABCDEF"
    // already filled bytes 0 to 6 before the editor ran, so with a maximum of 3 the check must
    // start at 7 and not at 4.
    const int room = static_cast<int>(std::max(c.initial.size(), c.text.size())) + 1;
    EXPECT_LT(buffer.touched_from(std::max(room, c.max + 1)), 0);
}

// Moves n layers on from the digit layer an editor opens in. Each Down is one layer, so in the
// fifteen-layer form 15 of them come round to the digits again.
KeyScript downs(int n) {
    return KeyScript().key(vk::kDown, n);
}
KeyScript ups(int n) {
    return KeyScript().key(vk::kUp, n);
}

// Up and Down go round in a ring, so Up from the digits lands on the last layer. Clear works at
// the maximum as well: with room for 3, the keys 1234 give "123", Clear leaves "12", and 9 makes
// "129". The lambda turns the name field into part of the test's name, so names must be unique and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Editors, AlphaEditor,
    ::testing::Values(
        AlphaCase{"DigitLayerFirst", Alpha::kFifteen, "", 10, {'2', vk::kEnter}, 0, "2"},
        AlphaCase{"DownToLetters", Alpha::kFifteen, "", 10, {vk::kDown, '2', vk::kEnter}, 0, "A"},
        AlphaCase{"UpWrapsToTheLastLayer",
                  Alpha::kFifteen,
                  "",
                  10,
                  {vk::kUp, '2', vk::kEnter},
                  0,
                  "\xE9"},  // щ in the display coding
        AlphaCase{"CyrillicCapitals", Alpha::kFifteen, "", 10,
                  downs(9).keys({'1', '0', vk::kStar, vk::kEnter}), 0, "\x80\x89\x8B"},  // А Й Л
        AlphaCase{"SignLayer", Alpha::kFifteen, "", 10, downs(8).keys({'1', vk::kDot, vk::kEnter}),
                  0, "\xB0\xFF"},
        AlphaCase{"DownWrapsToDigits", Alpha::kFifteen, "", 10, downs(15).keys({'2', vk::kEnter}),
                  0, "2"},
        AlphaCase{"FiveLayersUpWraps", Alpha::kFive, "", 10, {vk::kUp, '2', vk::kEnter}, 0, "="},
        AlphaCase{"FiveLayersDownWraps", Alpha::kFive, "", 10, downs(5).keys({'2', vk::kEnter}), 0,
                  "2"},
        AlphaCase{"DotAndStar", Alpha::kFive, "", 10,
                  KeyScript{vk::kDot, vk::kStar}
                      .keys(downs(3))
                      .keys({vk::kDot, vk::kStar, '1'})
                      .key(vk::kEnter),
                  0, ".*!^ "},
        AlphaCase{"ClearDeletesTheLast", Alpha::kFive, "AB", 10, {vk::kClear, vk::kEnter}, 0, "A"},
        AlphaCase{
            "ClearOnEmptyIgnored", Alpha::kFive, "", 10, {vk::kClear, '5', vk::kEnter}, 0, "5"},
        AlphaCase{"OtherKeysIgnored",
                  Alpha::kFive,
                  "",
                  10,
                  {vk::kF1, vk::kF4, vk::kShift, '1', vk::kEnter},
                  0,
                  "1"},
        AlphaCase{"MaximumLengthStopsTextKeys", Alpha::kFive, "", 3,
                  KeyScript::typed("1234").key(vk::kEnter), 0, "123"},
        AlphaCase{"ClearAtTheMaximum", Alpha::kFive, "", 3,
                  KeyScript::typed("1234").keys({vk::kClear, '9', vk::kEnter}), 0, "129"},
        AlphaCase{"InitialTextCutToTheMaximum", Alpha::kFive, "ABCDEF", 3, {vk::kEnter}, 0, "ABC"},
        AlphaCase{"LongestText", Alpha::kFifteen, "", 64,
                  KeyScript::typed(std::string(70, '7')).key(vk::kEnter), 0, std::string(64, '7')},
        AlphaCase{"CancelKeepsTheBuffer", Alpha::kFive, "AB", 10, {'3', vk::kCancel}, 255, "AB"},
        AlphaCase{"LongerThan64Refused", Alpha::kFive, "AB", 65, {}, 255, "AB"},
        AlphaCase{"LongerThan64RefusedToo", Alpha::kFifteen, "AB", 200, {}, 255, "AB"}),
    [](const auto& info) { return std::string(info.param.name); });

// Before FirstInit the display works in Windows-1251, and so does the table.
TEST(AlphaEditorCoding, WindowsCodingBeforeReset) {
    Terminal terminal(false);
    Buffer buffer("");
    KeyScript keys{vk::kUp, '2', vk::kEnter};
    EXPECT_EQ(keys.run([&] { return open_alpha(Alpha::kFifteen, "", buffer.bytes, 5); }), 0);
    // The same keys give 0xE9 in UpWrapsToTheLastLayer. Both codes are the letter щ: 0xF9 is its
    // place in Windows-1251.
    EXPECT_EQ(buffer.text(), "\xF9");
}

// The entry follows the prompt; a text wider than the room shows its tail.
struct TailCase {
    // The expected row is the whole second line, prompt and entry together, as read back from the
    // bitmap.
    const char* name;
    const char* prompt;
    KeyScript keys;
    std::string row;
};
void PrintTo(const TailCase& c, std::ostream* os) {
    *os << c.name;
}

class AlphaTail : public ::testing::TestWithParam<TailCase> {};

TEST_P(AlphaTail, ShowsWhatFits) {
    Terminal terminal;
    const TailCase& c = GetParam();
    Buffer buffer("");
    std::string row, line1;
    KeyScript keys = c.keys;
    // The look is a step before Cancel because the picture has to be read while the editor is
    // still open. The maximum of 20 is more than any case types, so what cuts the row is its width
    // and not the limit on the length.
    keys.then([&] {
            auto d = painted_display();
            row = mid_row_text(d, 2);
            line1 = mid_row_text(d, 1);
        })
        .key(vk::kCancel);
    keys.run([&] { return open_alpha(Alpha::kFifteen, c.prompt, buffer.bytes, 20); });
    EXPECT_EQ(line1, "Line one");
    EXPECT_EQ(row, c.row);
}

// The row has 16 cells. "Enter name" takes 10, which leaves 6: of 123456789 the last six, 456789,
// are shown. After seven digits the row would show 234567, and Clear brings it to 123456, since
// six fit again. A prompt of 17 letters is itself cut to 16 and leaves no cell for the entry.
INSTANTIATE_TEST_SUITE_P(
    Editors, AlphaTail,
    ::testing::Values(
        TailCase{"FitsWhole", "Enter name", KeyScript::typed("123"), "Enter name123"},
        TailCase{"LastSixOfNine", "Enter name", KeyScript::typed("123456789"), "Enter name456789"},
        TailCase{"ClearBringsTheHeadBack", "Enter name",
                 KeyScript::typed("1234567").key(vk::kClear), "Enter name123456"},
        // a, a sign on it, d: with room for one cell the tail starts at d, not
        // at the sign.
        TailCase{"TailNeverStartsWithASign", "ABCDEFGHIJKLMNO",
                 downs(4).key('2').keys(downs(4)).key('1').keys(ups(4)).key('3'),
                 "ABCDEFGHIJKLMNOd"},
        TailCase{"NoRoomLeft", "ABCDEFGHIJKLMNOPQ", KeyScript::typed("12"), "ABCDEFGHIJKLMNOP"}),
    [](const auto& info) { return std::string(info.param.name); });

// The legend appears with the first layer change, above the prompt.
TEST(AlphaLegend, ShownAfterTheFirstLayerChange) {
    Terminal terminal;
    Buffer buffer("");
    std::string before0, before1, after0, after1;
    // A digit is typed first to show that a text key alone does not bring up the legend; the two
    // rows must still be empty at the first look.
    KeyScript keys{'1'};
    keys.then([&] {
            auto d = painted_display();
            before0 = small_row_text(d, 0);
            before1 = small_row_text(d, 1);
        })
        .key(vk::kDown)
        .then([&] {
            auto d = painted_display();
            after0 = small_row_text(d, 0);
            after1 = small_row_text(d, 1);
        })
        .key(vk::kCancel);
    keys.run([&] { return open_alpha(Alpha::kFive, "Name:", buffer.bytes, 8); });
    EXPECT_EQ(before0, "");
    EXPECT_EQ(before1, "");
    // The upper row gives the first character of each key's group and the lower row the key under
    // it, cell for cell: Q stands over 1 and A over 2, which is why Down and then 2 gives "A" in
    // DownToLetters.
    EXPECT_EQ(after0, "QADGJMPTW\\,;");
    EXPECT_EQ(after1, "1234567890.*");
}

// Layer 9 holds signs: each stands over a blank, the two from 0xB0 (in
// Windows-1251) over `i`. The legend row must be drawn as that text is.
TEST(AlphaLegend, SignsStandOnTheirCarriers) {
    Terminal terminal;
    Buffer buffer("");
    std::array<uint8_t, 1024> shown{};
    KeyScript keys = downs(8);
    // The picture is copied out while the editor is open, because the same display is cleared and
    // drawn on below to make the expected one.
    keys.then([&] { shown = painted_display(); }).key(vk::kCancel);
    keys.run([&] { return open_alpha(Alpha::kFifteen, "Name:", buffer.bytes, 8); });

    ClearScreen();
    // Twelve cells, one for each key label of the row below: nine signs that each follow a blank,
    // 0xF0 and 0xFF that each follow an `i`, and a lone blank for the star key. A sign comes after
    // its carrier in the string and takes no cell of its own. So key 1 stands for 0xB0 and the dot
    // for 0xFF, as in the SignLayer case.
    display_small(" \xB0 \xB5 \xB6 \xB7 \xBA \xC0 \xC1 \xD0 \xD1i\xF0i\xFF ", 0, 3, 0);
    // The key labels below, inverted: the recogniser reads both alike, so
    // the dots are compared.
    display_small("1234567890.*", 1, 3, 1);
    auto expected = terminal.display();
    // The first 256 bytes are the two small rows of the legend, 128 bytes each. The rest of the
    // picture differs by design, since the prompt is not drawn again here.
    for (int c = 0; c < 256; ++c) EXPECT_EQ(shown[c], expected[c]) << "column " << c;
    EXPECT_EQ(small_row_text(shown, 1), "1234567890.*");
}

// ---- digit editor ----------------------------------------------------------

struct DecCase {
    const char* name;
    const char* prompt;
    std::string initial;
    int max;
    KeyScript keys;
    unsigned char result;
    std::string digits;
};
void PrintTo(const DecCase& c, std::ostream* os) {
    *os << c.name;
}

class DecEditor : public ::testing::TestWithParam<DecCase> {};

// Follows the same plan as the alphanumeric test: result, text, then the guard bytes behind the
// longest of initial text, expected text and maximum.
TEST_P(DecEditor, KeysGiveTheDigits) {
    Terminal terminal;
    const DecCase& c = GetParam();
    Buffer buffer(c.initial);
    KeyScript keys = c.keys;
    EXPECT_EQ(keys.run([&] {
        return enter_dec("Amount", c.prompt, buffer.bytes, static_cast<unsigned char>(c.max),
                         stoppable_idle);
    }),
              c.result);
    EXPECT_EQ(buffer.text(), c.digits);
    const int room = static_cast<int>(std::max(c.initial.size(), c.digits.size())) + 1;
    EXPECT_LT(buffer.touched_from(std::max(room, c.max + 1)), 0);
}

// Twelve characters with the blank at the end, which leaves 4 of the row's 16 cells for digits.
const char* const kPrompt12 = "Sum (rub.): ";

// The digits are limited by the maximum and by the room behind the prompt, whichever is smaller:
// with the 12-character prompt and a maximum of 8, the keys 123456789 give "1234". With a prompt
// of 16 characters no cell is left and the editor refuses with 255. The initial text is cut to the
// maximum but not checked for digits, so "a1" stays and 7 makes "a17".
INSTANTIATE_TEST_SUITE_P(
    Editors, DecEditor,
    ::testing::Values(
        DecCase{"RoomLeftByThePrompt", kPrompt12, "", 8,
                KeyScript::typed("123456789").key(vk::kEnter), 0, "1234"},
        DecCase{"NoRoomRefused", "Sixteen cells...", "12", 8, {}, 255, "12"},
        DecCase{
            "LongPromptRefused", "A prompt much longer than the row is", "12", 8, {}, 255, "12"},
        DecCase{"ZeroMaximumRefused", "Sum:", "12", 0, {}, 255, "12"},
        DecCase{"ClearThenEnter", "Sum:", "123", 5, {vk::kClear, vk::kEnter}, 0, "12"},
        DecCase{"ClearOnEmptyIgnored", "Sum:", "", 5, {vk::kClear, '3', vk::kEnter}, 0, "3"},
        DecCase{"OnlyDigitKeys",
                "Sum:",
                "",
                5,
                {vk::kDot, vk::kStar, vk::kUp, '5', vk::kDown, vk::kEnter},
                0,
                "5"},
        DecCase{"InitialCutToTheMaximum", "Sum:", "123456", 4, {vk::kEnter}, 0, "1234"},
        DecCase{"InitialTakenAsItIs", "Sum:", "a1", 4, {'7', vk::kEnter}, 0, "a17"},
        DecCase{"CancelKeepsTheBuffer", "Sum:", "77", 5, {'1', vk::kCancel}, 255, "77"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DecEditorScreen, ShowsTheDigitsAfterThePrompt) {
    Terminal terminal;
    Buffer buffer("123");
    std::string first, line2;
    KeyScript keys;
    keys.then([&] {
            auto d = painted_display();
            first = mid_row_text(d, 1);
            line2 = mid_row_text(d, 2);
        })
        .key(vk::kClear)
        .key('9')
        .then([&] { line2 += " / " + mid_row_text(painted_display(), 2); })
        .key(vk::kEnter);
    EXPECT_EQ(keys.run([&] { return enter_dec("Amount", "Sum:", buffer.bytes, 5, dummy_loop); }),
              0);
    EXPECT_EQ(first, "Amount");
    EXPECT_EQ(line2, "Sum:123 / Sum:129");
    EXPECT_EQ(buffer.text(), "129");
}

// ---- PIN editor -------------------------------------------------------------

struct PinCase {
    const char* name;
    std::string prefix;
    int max;
    KeyScript keys;
    unsigned char result;
    std::string digits;  // the PIN buffer's text afterwards
    // An exclusive end. With "1234" and 6, bytes 4 and 5 must be zero and byte 6 must be as it was
    // before.
    int zeros_to;        // bytes digits.size() ... zeros_to - 1 are zero
};
void PrintTo(const PinCase& c, std::ostream* os) {
    *os << c.name;
}

class PinEditor : public ::testing::TestWithParam<PinCase> {};

TEST_P(PinEditor, KeysGiveThePin) {
    Terminal terminal;
    const PinCase& c = GetParam();
    // Twenty visible characters instead of an empty text, for two reasons: the PIN must start
    // empty whatever the buffer holds, and a byte the editor did not write can be told from one it
    // cleared.
    Buffer pin(std::string(20, 'x'));
    KeyScript keys = c.keys;
    EXPECT_EQ(keys.run([&] {
        return enter_pin("Enter PIN", c.prefix.c_str(), "PIN", pin.bytes,
                         static_cast<unsigned char>(c.max), stoppable_idle);
    }),
              c.result);
    EXPECT_EQ(pin.text(), c.digits);
    for (int i = static_cast<int>(c.digits.size()); i < c.zeros_to; ++i)
        EXPECT_EQ(pin.bytes[i], 0) << i;
    // The first byte that must be untouched lies behind both the zeros and the terminator. For
    // "1234" with zeros to 6 it is byte 6, the larger of 6 and 5; after Cancel it is byte 1, so
    // bytes 1 to 19 must still be 'x'.
    const int end = std::max(c.zeros_to, static_cast<int>(c.digits.size()) + 1);
    for (int i = end; i < 20; ++i) EXPECT_EQ(pin.bytes[i], 'x') << i;
}

// With a maximum of 6 the bytes behind the digits are zero up to byte 5; at the maximum, 4 digits
// of 4, the zero follows in byte 4. A maximum of 20 still gives 12 digits. With a prefix wider
// than the line the first digit is taken and the later ones are not, so 123 gives "1".
INSTANTIATE_TEST_SUITE_P(
    Editors, PinEditor,
    ::testing::Values(
        PinCase{"DigitsWithZerosBehind", "PIN:", 6, KeyScript::typed("1234").key(vk::kEnter), 0,
                "1234", 6},
        PinCase{"AtTheMaximum", "PIN:", 4, KeyScript::typed("12345").key(vk::kEnter), 0, "1234", 5},
        PinCase{
            "ClearRemovesTheLast", "PIN:", 6, {'1', '2', vk::kClear, '3', vk::kEnter}, 0, "13", 6},
        PinCase{"OnlyDigitKeys", "PIN:", 6, {vk::kDot, '4', vk::kUp, vk::kEnter}, 0, "4", 6},
        PinCase{"TwelveDigitsAtMost", "PIN:", 20,
                KeyScript::typed("12345678901234").key(vk::kEnter), 0, "123456789012", 13},
        PinCase{"StarsNeedRoomOnTheLine", std::string(30, 'p'), 6,
                KeyScript::typed("123").key(vk::kEnter), 0, "1", 6},
        PinCase{"CancelClearsTheFirstByte", "PIN:", 6, {'1', vk::kCancel}, 255, "", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PinEditorScreen, StarsAfterThePrefix) {
    Terminal terminal;
    char pin[16] = {};
    std::string line2;
    KeyScript keys = KeyScript::typed("4321");
    keys.then([&] { line2 = mid_row_text(painted_display(), 2); }).key(vk::kEnter);
    EXPECT_EQ(keys.run([&] { return enter_pin("Enter PIN", "PIN:", "PIN", pin, 8, dummy_loop); }),
              0);
    EXPECT_EQ(line2, "PIN:****");
    EXPECT_STREQ(pin, "4321");
}

// ---- blinking prompt ----------------------------------------------------------

TEST(SelectModeKeys, ReturnsTheFirstKey) {
    Terminal terminal;
    KeyScript keys{'7'};
    EXPECT_EQ(keys.run([] { return SelectMode(0, "A", "B", "Choose", dummy_loop); }), '7');
    KeyScript clear{vk::kClear};
    EXPECT_EQ(clear.run([] { return SelectMode(0, "A", "B", "Choose", dummy_loop); }), 12);
}

// The first line starts with text A once the first timer message has come,
// and alternates every 2 s.
TEST(SelectModeScreen, FirstLineAlternates) {
    Terminal terminal;
    std::string seen;
    std::string line2;
    // Polls until the first line reads as wanted. When the limit runs out it adds nothing, so
    // `seen` lacks that text and the comparison at the end shows which change did not come. The
    // second line is taken from the same picture as the matching first line.
    auto wait_for = [&](const std::string& want, int limit_ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        while (std::chrono::steady_clock::now() < end) {
            auto d = painted_display();
            if (mid_row_text(d, 1) == want) {
                seen += want + ";";
                line2 = mid_row_text(d, 2);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    KeyScript keys;
    keys.then([&] {
            wait_for("Text A", 1000);
            wait_for("Text B", 5000);
            wait_for("Text A", 5000);
        })
        .key(vk::kEnter);
    EXPECT_EQ(keys.run([] { return SelectMode(0, "Text A", "Text B", "Choose", dummy_loop); }), 13);
    EXPECT_EQ(seen, "Text A;Text B;Text A;");
    EXPECT_EQ(line2, "Choose");
}

// The first line's period: text B follows text A after about 2 s, and text A
// follows B after as long (loose bounds).
TEST(SelectModeScreen, FirstLineChangesEveryTwoSeconds) {
    Terminal terminal;
    std::vector<std::chrono::steady_clock::time_point> changes;
    // Notes the moment a text is first seen, to within the 10 ms pause and the time of reading the
    // picture. A text that does not come within 6 s leaves no entry.
    auto wait_for = [&](const std::string& want) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(6);
        while (std::chrono::steady_clock::now() < end) {
            if (mid_row_text(painted_display(), 1) == want) {
                changes.push_back(std::chrono::steady_clock::now());
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    KeyScript keys;
    keys.then([&] {
            wait_for("Text A");
            wait_for("Text B");
            wait_for("Text A");
        })
        .key(vk::kEnter);
    keys.run([] { return SelectMode(0, "Text A", "Text B", "Choose", dummy_loop); });
    // Must be an ASSERT: the lines below index the third entry, which is not there if a wait ran
    // out.
    ASSERT_EQ(changes.size(), 3u);
    // Measures from text B to the second text A, because both ends are changes the polling watched
    // happen. The first entry only tells when text A was found, not when it appeared.
    auto b_to_a = std::chrono::duration<double>(changes[2] - changes[1]).count();
    EXPECT_GT(b_to_a, 1.5);
    EXPECT_LT(b_to_a, 3.0);
}

// The PIN editor's first line starts with text A.
TEST(PinEditorScreen, FirstLineStartsWithTextA) {
    Terminal terminal;
    char pin[16] = {};
    std::string first;
    KeyScript keys;
    keys.then([&] {
            // The first line shown, once the editor has drawn it.
            for (int i = 0; i < 100 && first.empty(); ++i) {
                first = mid_row_text(painted_display(), 1);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        })
        .key(vk::kEnter);
    keys.run([&] { return enter_pin("Enter PIN", "PIN:", "Your PIN", pin, 8, dummy_loop); });
    EXPECT_EQ(first, "Enter PIN");
}

// The idle state a key waits for comes only once the entry has drawn: the
// PIN entry and the blinking prompt test for a key before their first draw.
// One after the other, each second line unlike the one before it.
TEST(EditorIdle, EntriesAreSeenDrawnAtTheFirstLook) {
    Terminal terminal;
    char pin[16] = {};
    std::vector<std::string> seen;
    KeyScript keys;
    auto look = [&] { seen.push_back(mid_row_text(painted_display(), 2)); };
    // One script serves three entries in a row: each Enter closes the open one, and the look after
    // it belongs to the next. A look taken too early would find the second line of the entry
    // before, for example "PIN:" where "Choose" is due.
    keys.then(look).key(vk::kEnter).then(look).key(vk::kEnter).then(look).key(vk::kEnter);
    keys.run([&] {
        enter_pin("Enter PIN", "PIN:", "PIN", pin, 4, dummy_loop);
        SelectMode(0, "Text A", "Text B", "Choose", dummy_loop);
        return enter_pin("Enter PIN", "Code:", "PIN", pin, 4, dummy_loop);
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"PIN:", "Choose", "Code:"}));
}

// ---- keypad state and the idle function -----------------------------------------

enum class Editor { kAlpha, kAlphaEx, kDec, kPin, kSelect };

// Opens any of the five with the same idle function, so one table can compare how they leave the
// keypad. The blinking prompt has no entry and ignores the buffer and the maximum.
unsigned char open_editor(Editor e, char* buffer, int max) {
    auto m = static_cast<unsigned char>(max);
    switch (e) {
        case Editor::kAlpha:
            return enter_alpha("One", "Two:", buffer, m, stoppable_idle);
        case Editor::kAlphaEx:
            return enter_alpha_ex("One", "Two:", buffer, m, stoppable_idle);
        case Editor::kDec:
            return enter_dec("One", "Two:", buffer, m, stoppable_idle);
        case Editor::kPin:
            return enter_pin("One", "Two:", "Uno", buffer, m, stoppable_idle);
        case Editor::kSelect:
            return SelectMode(0, "One", "Uno", "Two:", stoppable_idle);
    }
    return 0;
}

// The ways out of an editor: by a key, by the idle function after a key has been taken, or by the
// idle function before any key.
enum class Leave { kEnter, kCancel, kIdle, kAtOnce };

struct KeypadCase {
    const char* name;
    Editor editor;
    // False makes the test disable the keypad first; true leaves it as the Terminal set it up,
    // which must be enabled.
    bool enabled_before;
    Leave leave;
    int max;
    unsigned char result;
    bool enabled_after;
};
void PrintTo(const KeypadCase& c, std::ostream* os) {
    *os << c.name;
}

class EditorKeypad : public ::testing::TestWithParam<KeypadCase> {};

TEST_P(EditorKeypad, StateAfterTheEditor) {
    Terminal terminal;
    const KeypadCase& c = GetParam();
    if (!c.enabled_before) _KeyBoardDisable();
    Buffer buffer("12");
    KeyScript keys;
    if (c.editor != Editor::kSelect) keys.key('5');  // the blinking prompt returns any key
    if (c.leave == Leave::kEnter) keys.key(vk::kEnter);
    if (c.leave == Leave::kCancel) keys.key(vk::kCancel);
    if (c.leave == Leave::kIdle) keys.then([] { g_stop = 9; });
    if (c.leave == Leave::kAtOnce) {
        // Drops the '5' added above, since an editor stopped at its first question takes no key.
        keys = KeyScript();
        g_stop = 9;  // stops the editor before any key, where it asks at all
    }
    EXPECT_EQ(keys.run([&] { return open_editor(c.editor, buffer.bytes, c.max); }), c.result);
    EXPECT_EQ(_GetStatusKeyBoard() != 0, c.enabled_after);
    if (c.leave == Leave::kIdle || c.leave == Leave::kAtOnce) {
        const bool pin = c.editor == Editor::kPin;
        // Checked for the idle ways out only. The '5' typed before the stop must not have reached
        // the caller's buffer: it still reads "12", or is empty after the PIN editor.
        EXPECT_EQ(buffer.text(), pin ? "" : "12");  // the PIN editor clears its first byte
    }
}

// After Enter or Cancel the keypad is back as it was. The editors differ when the idle function
// stops them: the alphanumeric and digit editors leave it enabled, while the PIN editor and the
// blinking prompt restore it. The prompt then returns 255 and not the idle value 9. A maximum of
// 65 is refused before the idle function is asked and before the keypad is touched, hence 255 and
// still disabled; the digit editor refuses a maximum of 0 with the keypad already enabled.
INSTANTIATE_TEST_SUITE_P(
    Editors, EditorKeypad,
    ::testing::Values(
        KeypadCase{"AlphaEnter", Editor::kAlpha, false, Leave::kEnter, 8, 0, false},
        KeypadCase{"AlphaEnterEnabled", Editor::kAlpha, true, Leave::kEnter, 8, 0, true},
        KeypadCase{"AlphaCancel", Editor::kAlpha, false, Leave::kCancel, 8, 255, false},
        KeypadCase{"AlphaIdleLeavesEnabled", Editor::kAlpha, false, Leave::kIdle, 8, 9, true},
        KeypadCase{"AlphaIdleAtOnce", Editor::kAlpha, false, Leave::kAtOnce, 8, 9, true},
        KeypadCase{"AlphaTooLongUntouched", Editor::kAlpha, false, Leave::kAtOnce, 65, 255, false},
        KeypadCase{"AlphaExEnter", Editor::kAlphaEx, false, Leave::kEnter, 8, 0, false},
        KeypadCase{"AlphaExIdleLeavesEnabled", Editor::kAlphaEx, false, Leave::kIdle, 8, 9, true},
        KeypadCase{"DecEnter", Editor::kDec, false, Leave::kEnter, 8, 0, false},
        KeypadCase{"DecCancel", Editor::kDec, false, Leave::kCancel, 8, 255, false},
        KeypadCase{"DecIdleLeavesEnabled", Editor::kDec, false, Leave::kIdle, 8, 9, true},
        KeypadCase{"DecNoRoomLeavesEnabled", Editor::kDec, false, Leave::kAtOnce, 0, 255, true},
        KeypadCase{"PinEnter", Editor::kPin, false, Leave::kEnter, 8, 0, false},
        KeypadCase{"PinCancel", Editor::kPin, false, Leave::kCancel, 8, 255, false},
        KeypadCase{"PinIdleRestores", Editor::kPin, false, Leave::kIdle, 8, 9, false},
        KeypadCase{"PinIdleAtOnceRestores", Editor::kPin, false, Leave::kAtOnce, 8, 9, false},
        KeypadCase{"SelectKey", Editor::kSelect, false, Leave::kCancel, 8, 27, false},
        KeypadCase{"SelectKeyEnabled", Editor::kSelect, true, Leave::kEnter, 8, 13, true},
        KeypadCase{"SelectIdleRestores", Editor::kSelect, false, Leave::kIdle, 8, 255, false},
        KeypadCase{"SelectIdleAtOnceRestores", Editor::kSelect, false, Leave::kAtOnce, 8, 255,
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

// The idle function is asked before the first key test and after every pass,
// about every 10 ms while no key comes; stopped at once, the alphanumeric
// editor draws nothing.
TEST(EditorIdle, CalledWhileWaiting) {
    Terminal terminal;
    Buffer buffer("");
    int calls_in_a_while = 0;
    KeyScript keys;
    keys.then([&] {
            const int before = g_idle_calls;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            // A difference, so calls made before this step do not count. At one call in about 10
            // ms, 300 ms would give some 30; the test asks for 5 to leave room for a slow machine.
            calls_in_a_while = g_idle_calls - before;
        })
        .key(vk::kEnter);
    EXPECT_EQ(keys.run([&] { return open_editor(Editor::kAlpha, buffer.bytes, 8); }), 0);
    EXPECT_GE(calls_in_a_while, 5);
}

TEST(EditorIdle, StoppedAtOnceDrawsNothing) {
    Terminal terminal;
    Buffer buffer("12");
    g_stop = 4;
    EXPECT_EQ(open_editor(Editor::kAlphaEx, buffer.bytes, 8), 4);
    // Compared with the count from the start of the process, so this test needs one in which no
    // editor has called the idle function before.
    EXPECT_EQ(g_idle_calls, 1);
    auto d = terminal.display();
    // ASSERT ends the test at the first byte that is not blank, where EXPECT could report up to
    // 1024 of them.
    for (uint8_t b : d) ASSERT_EQ(b, 0);
}

}  // namespace
