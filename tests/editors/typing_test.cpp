// Characters typed on the PC keyboard in the text entries, through the real
// window thread: key-downs that carry the character they typed.
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "display_coding.h"
#include "support/keys.h"
#include "support/terminal.h"

using namespace testing_support;

namespace {

constexpr unsigned kNoKey = pw::vk::kNone;

// One key-down and the character it typed (0 for none).
struct Press {
    unsigned vk;
    char32_t ch;
    bool alt = false;
};

std::vector<Press> typed(const std::u32string& text) {
    std::vector<Press> out;
    for (char32_t ch : text) out.push_back({kNoKey, ch});
    return out;
}

// Makes the blocking call on this (the terminal) thread while a helper
// thread presses, each once the terminal waits for a key.
template <class Call>
auto with_presses(const std::vector<Press>& presses, Call&& call) {
    std::thread player([&] {
        for (const Press& p : presses) {
            if (!MirtelWaitIdle(kIdleWaitMs)) {
                ADD_FAILURE() << "the terminal did not wait for a key";
                return;
            }
            MirtelPostKeyChar(p.vk, p.alt ? 1 : 0, static_cast<unsigned>(p.ch));
        }
    });
    auto result = call();
    player.join();
    return result;
}

std::vector<Press> operator+(std::vector<Press> a, const std::vector<Press>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<Press> kEnter = {{vk::kEnter, 0}};

// The layers' characters as the keypad's legend shows them, layer by layer
// in key order; the digits, '.' and '*' (typed by their keys) and the
// diacritic signs (no PC key types them) left out.
const std::u32string kFiveLayers =
    U"QADGJMPTW\\,;"
    U"ZBEHKNRUX/?:"
    U" CFILOSVY|!^"
    U"+=@#$%&<>-()";
const std::u32string kFifteenLayers =
    U"QADGJMPTW\\,;ZBEHKNRUX/?: CFILOSVY|!^"
    U"qadgjmptw['~zbehknrux]`_\u2302cfilosvy{\"}+=@#$%&<>-()"
    U"АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"
    U"абвгдежзийклмнопрстуфхцчшщъыьэюя";

std::string in_display_coding(const std::u32string& text) {
    std::string out;
    for (char32_t ch : text) out += static_cast<char>(mirtel::coding::unicode_to_dos(ch));
    return out;
}

// Every character of the table typed, 40 at a time (an entry holds 64),
// then the digit key 2: the layer shown is still the digits'.
void expect_every_character(const std::u32string& table, bool fifteen) {
    for (size_t at = 0; at < table.size(); at += 40) {
        const std::u32string part = table.substr(at, 40);
        char buffer[65] = "";
        unsigned char result =
            with_presses(typed(part) + std::vector<Press>{{'2', 0}} + kEnter, [&] {
                return fifteen ? enter_alpha_ex("Line one", "Name:", buffer, 64, dummy_loop)
                               : enter_alpha("Line one", "Name:", buffer, 64, dummy_loop);
            });
        EXPECT_EQ(result, MIRTEL_ENTERED);
        EXPECT_EQ(std::string(buffer), in_display_coding(part) + "2");
    }
}

TEST(TypedCharacters, EveryCharacterOfTheFiveLayers) {
    Terminal terminal;
    expect_every_character(kFiveLayers, false);
}

TEST(TypedCharacters, EveryCharacterOfTheFifteenLayers) {
    Terminal terminal;
    expect_every_character(kFifteenLayers, true);
}

struct TypingCase {
    const char* name;
    bool fifteen;
    int max;
    std::vector<Press> presses;  // Enter follows
    std::string text;            // display coding
};

TEST(TypedCharacters, WhatTheEntryTakes) {
    const TypingCase cases[] = {
        // A character the layers lack (small letters and Cyrillic in the
        // five layers, the euro sign, Ё, whose byte is a sign's) is no key,
        // as before.
        {"Missing", false, 10, typed(U"AaЖ€B"), "AB"},
        {"NoSignFromALetter", true, 10, typed(U"ЁёЖ"), "\x86"},
        // The length limit holds; Clear still deletes.
        {"LengthLimit", true, 3,
         typed(U"abcd") + std::vector<Press>{{vk::kClear, 0}, {kNoKey, 'z'}}, "abz"},
        // A key whose own key-down is a terminal key types its character,
        // not its key ('!' is Shift+1); the digits keep their keys.
        {"CharacterOverItsKey", false, 10, {{'1', '!'}, {'1', '1'}, {kNoKey, '5'}}, "!1"},
        // With Alt a key stays a key.
        {"AltKeepsTheKey", false, 10, {{'2', '@', true}}, "2"},
        // The layer shown stays: Down to the letters, a typed character, the
        // key 2 in the letters' layer.
        {"LayerStays", true, 10, {{vk::kDown, 0}, {kNoKey, 'x'}, {'2', 0}}, "xA"},
    };
    Terminal terminal;
    for (const TypingCase& c : cases) {
        char buffer[65] = "";
        auto max = static_cast<unsigned char>(c.max);
        unsigned char result = with_presses(c.presses + kEnter, [&] {
            return c.fifteen ? enter_alpha_ex("Line one", "Name:", buffer, max, dummy_loop)
                             : enter_alpha("Line one", "Name:", buffer, max, dummy_loop);
        });
        EXPECT_EQ(result, MIRTEL_ENTERED) << c.name;
        EXPECT_EQ(std::string(buffer), c.text) << c.name;
    }
}

// Outside the text entries a typed character does what its key-down did
// before: nothing in a digit or PIN entry, the key in a menu's wait.
TEST(TypedCharacters, OtherWaitsTakeTheKeyOnly) {
    Terminal terminal;
    const std::vector<Press> presses = {{'A', 'a'}, {kNoKey, U'ж'}, {'1', '!'}, {'2', 0}};
    char digits[17] = "";
    EXPECT_EQ(with_presses(presses + kEnter,
                           [&] { return enter_dec("Line one", "Number:", digits, 8, dummy_loop); }),
              MIRTEL_ENTERED);
    EXPECT_EQ(std::string(digits), "12");
    char pin[13] = "";
    EXPECT_EQ(with_presses(presses + kEnter,
                           [&] { return enter_pin("PIN", "PIN:", "PIN", pin, 8, dummy_loop); }),
              MIRTEL_ENTERED);
    EXPECT_EQ(std::string(pin), "12");
    EXPECT_EQ(with_presses({{kNoKey, 'a'}, {'1', '!'}}, [] { return GetChar(dummy_loop); }), '1');
    // No entry waits: nothing is typeable.
    EXPECT_EQ(MirtelCanType('a'), 0);
}

// A typed character the entry never read is gone when it ends; keys queued
// after it stay for the next reader, in order. The input hook sees each
// key-down as the library took it.
std::atomic<int> g_seen{0}, g_seen_typed{0};
void count_input(unsigned, int, unsigned, int typed) {
    g_seen_typed += typed;
    ++g_seen;
}
// At the entry's first look for a key: Enter, a typed character and a key,
// all queued before it looks.
void queue_three() {
    static bool done = false;
    if (std::exchange(done, true)) return;
    EXPECT_EQ(MirtelCanType('A'), 1);
    EXPECT_EQ(MirtelCanType('a'), 0);
    EXPECT_EQ(MirtelCanType('5'), 0);
    MirtelPostKeyChar(vk::kEnter, 0, 0);
    MirtelPostKeyChar(kNoKey, 0, 'B');
    MirtelPostKeyChar('7', 0, 0);
    while (g_seen < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(TypedCharacters, LeftOverCharactersGoWithTheEntry) {
    Terminal terminal;
    MirtelSetInputHook(count_input);
    OnKeyboardTest = queue_three;
    char buffer[65] = "";
    EXPECT_EQ(enter_alpha("Line one", "Name:", buffer, 10, dummy_loop), MIRTEL_ENTERED);
    OnKeyboardTest = nullptr;
    EXPECT_EQ(std::string(buffer), "");
    EXPECT_EQ(g_seen_typed.load(), 1);
    EXPECT_EQ(_KeyBoardGet(), '7');
    EXPECT_EQ(_KeyBoardTest(), 0);
    MirtelSetInputHook(nullptr);
}

}  // namespace
