// The web front-end's messages and access rules as tables: what a page is
// sent for a picture, what a page's message means, which addresses, tokens,
// cookies and origins pass.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "web_access.h"
#include "web_protocol.h"

namespace {

using namespace pw::web;

// Copies the characters into unsigned bytes, so that a value such as 0x92 compares equal to the
// expected one even where char is signed.
std::vector<uint8_t> bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

// After the type byte come left, top, width and height, one byte each. Right and bottom are
// exclusive: {5, 7, 8, 9} is 3 wide and 2 high. The cut rectangle at (120, 60) keeps 128 - 120 = 8
// columns and 64 - 60 = 4 rows.
TEST(WebProtocol, PictureHoldsOnlyTheRectangleOneBitADot) {
    uint8_t dots[kWidth * kHeight] = {};
    // A 3 x 2 block at (5, 7): lit, unlit, lit / unlit, lit, lit.
    const uint8_t block[2][3] = {{1, 0, 1}, {0, 1, 1}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) dots[(7 + y) * kWidth + 5 + x] = block[y][x];
    // Dots are packed row after row, the first in the highest bit, and a new row does not start a
    // new byte: 101 and 011 give 101011, then two zero bits fill the byte.
    EXPECT_EQ(bytes(picture_message(dots, {5, 7, 8, 9})),
              (std::vector<uint8_t>{kPicture, 5, 7, 3, 2, 0b10101100}));
    // A rectangle reaching outside the display is cut to it.
    EXPECT_EQ(picture_message(dots, {120, 60, 200, 90}).substr(1, 4),
              std::string("\x78\x3c\x08\x04"));
    // The whole display: its 8192 dots in 1024 bytes.
    EXPECT_EQ(picture_message(dots, {0, 0, kWidth, kHeight}).size(), 5u + 1024u);
}

TEST(WebProtocol, ChangedDotsAreTheSmallestRectangleInsideTheAskedOne) {
    uint8_t before[kWidth * kHeight] = {}, after[kWidth * kHeight] = {};
    // With (20, 10) and (25, 12) changed, the exclusive edges are 25 + 1 = 26 and 12 + 1 = 13.
    // Where the asked rectangle also takes in (100, 40), they become 101 and 41.
    after[10 * kWidth + 20] = 1;
    after[12 * kWidth + 25] = 1;
    after[40 * kWidth + 100] = 1;  // outside the asked rectangle
    struct Case {
        DotRect within;
        DotRect want;
    } cases[] = {
        {{0, 0, 64, 32}, {20, 10, 26, 13}},
        {{0, 0, kWidth, kHeight}, {20, 10, 101, 41}},
        {{30, 0, 64, 32}, {}},  // nothing changed there
        {{-5, -5, 500, 500}, {20, 10, 101, 41}},
    };
    for (const Case& c : cases) {
        DotRect got = changed_dots(before, after, c.within);
        // An empty result is compared only as empty; its coordinates are left open.
        EXPECT_EQ(got.empty(), c.want.empty());
        if (!c.want.empty()) {
            EXPECT_EQ(got.left, c.want.left);
            EXPECT_EQ(got.top, c.want.top);
            EXPECT_EQ(got.right, c.want.right);
            EXPECT_EQ(got.bottom, c.want.bottom);
        }
    }
}

TEST(WebProtocol, OtherServerMessages) {
    // Both numbers take four bytes, low byte first: 1170 is 0x0492, sent as 92 04 00 00.
    EXPECT_EQ(bytes(tone_message(1170, 200)),
              (std::vector<uint8_t>{kTone, 0x92, 0x04, 0, 0, 200, 0, 0, 0}));
    // The box number 258 goes as 02 01 00 00, then the caption's length in two bytes. The text has
    // no length and runs to the end. The expected string needs its size, 1 + 4 + 2 + 3 + 4 = 14,
    // because it contains zero bytes.
    EXPECT_EQ(box_message(258, "Cap", "Text"), std::string("\x04\x02\x01\0\0\x03\0CapText", 14));
    EXPECT_EQ(bytes(box_gone_message(7)), (std::vector<uint8_t>{kBoxGone, 7, 0, 0, 0}));
    EXPECT_EQ(paper_message("\x97\x85\x8A", 3), "\x02\x97\x85\x8A");
    EXPECT_EQ(title_message("T"), "\x06T");
}

TEST(WebProtocol, PageMessagesAndWhatIsMalformed) {
    struct Case {
        const char* name;
        // Messages containing zero bytes are built with an explicit size, since a plain literal
        // would end at the first zero.
        std::string bytes;
        Input::Kind kind;
        unsigned vk;
        bool alt;
        uint32_t box;
        // A key message is type, key, flags and a four-byte character, low byte first: 39 04 00 00
        // is U+0439. The bytes 00 00 11 00 make 0x110000, one past the last Unicode code point, so
        // that message is refused whole.
        char32_t ch = 0;
    } cases[] = {
        {"key", std::string("\x81\x0d\x00\0\0\0\0", 7), Input::kKeyDown, 0x0D, false, 0},
        {"system key", std::string("\x81\x73\x01\0\0\0\0", 7), Input::kKeyDown, 0x73, true, 0},
        {"key typing a letter", std::string("\x81\x4a\x00\x39\x04\0\0", 7), Input::kKeyDown, 0x4A,
         false, 0, U'\u0439'},
        {"character without a key", std::string("\x81\xff\x00\x20\x20\0\0", 7), Input::kKeyDown,
         0xFF, false, 0, U'\u2020'},
        {"no such character", std::string("\x81\x4a\x00\0\0\x11\0", 7), Input::kBad, 0, false, 0},
        {"box answer", std::string("\x82\x02\x01\x00\x00", 5), Input::kAnswer, 0, false, 258},
        {"switch off", "\x83", Input::kOff, 0, false, 0},
        {"echo", "\x84\x01\x02", Input::kPing, 0, false, 0},
        {"wait idle", "\x85", Input::kAskIdle, 0, false, 0},
        {"empty", "", Input::kBad, 0, false, 0},
        {"unknown type", "\x7f", Input::kBad, 0, false, 0},
        {"key too short", std::string("\x81\x0d\x00", 3), Input::kBad, 0, false, 0},
        {"key too long", std::string("\x81\x0d\x00\0\0\0\0\0", 8), Input::kBad, 0, false, 0},
        {"key with unknown flags", std::string("\x81\x0d\x02\0\0\0\0", 7), Input::kBad, 0, false,
         0},
        {"short answer", "\x82\x01", Input::kBad, 0, false, 0},
        {"switch off with more", std::string("\x83\x00", 2), Input::kBad, 0, false, 0},
        {"oversized echo", "\x84" + std::string(kMaxInput, 'x'), Input::kBad, 0, false, 0},
    };
    for (const Case& c : cases) {
        Input in = read_input(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
        EXPECT_EQ(in.kind, c.kind) << c.name;
        // With the wrong kind the other fields would only add noise. Refused messages do go on,
        // and must show zero fields even if they carried a key.
        if (in.kind != c.kind) continue;
        EXPECT_EQ(in.vk, c.vk) << c.name;
        EXPECT_EQ(in.alt, c.alt) << c.name;
        EXPECT_EQ(in.box, c.box) << c.name;
        EXPECT_EQ(in.ch, c.ch) << c.name;
    }
}

TEST(WebAccess, Addresses) {
    // Port 0 and 65535 are the accepted ends of the range. The nine-digit port is refused although
    // its value would be 80.
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        unsigned port;
    } cases[] = {
        {"127.0.0.1:8128", true, "127.0.0.1", 8128},
        {"localhost:0", true, "127.0.0.1", 0},
        {"0.0.0.0:65535", true, "0.0.0.0", 65535},
        {"127.0.0.1:65536", false, "", 0},
        {"127.0.0.1:", false, "", 0},
        {":8128", false, "", 0},
        {"8128", false, "", 0},
        {"example.com:80", false, "", 0},
        {"127.0.0.1:80x", false, "", 0},
        {"127.0.0.1:-1", false, "", 0},
        {"127.0.0.1:000000080", false, "", 0},
    };
    for (const Case& c : cases) {
        Address a;
        std::string why;
        EXPECT_EQ(parse_address(c.text, &a, &why), c.ok) << c.text;
        if (!c.ok) {
            // A refusal must come with a reason; host and port are not checked then.
            EXPECT_FALSE(why.empty()) << c.text;
            continue;
        }
        EXPECT_EQ(a.host, c.host) << c.text;
        EXPECT_EQ(a.port, c.port) << c.text;
    }
}

TEST(WebAccess, TokensCookiesAndOrigins) {
    const std::string t = random_token();
    EXPECT_EQ(t.size(), 32u);
    EXPECT_TRUE(valid_token(t));
    EXPECT_NE(t, random_token());
    EXPECT_FALSE(valid_token("short"));
    // A semicolon separates cookies, so a token containing one could not be carried whole in a
    // cookie.
    EXPECT_FALSE(valid_token("0123456789abcdef;x"));
    EXPECT_FALSE(valid_token(std::string(129, 'a')));

    EXPECT_TRUE(same_token(t, t));
    // Two empty tokens do not match, so an absent token cannot pass against an unset one.
    EXPECT_FALSE(same_token("", ""));
    EXPECT_FALSE(same_token(t.substr(1), t));
    EXPECT_FALSE(same_token(t + "0", t));

    EXPECT_EQ(query_value("a=1&token=xyz&b=2", "token"), "xyz");
    // The name must match whole, not as the tail of a longer one.
    EXPECT_EQ(query_value("xtoken=1", "token"), "");
    EXPECT_EQ(query_value(nullptr, "token"), "");
    EXPECT_EQ(cookie_value("a=1; mirtel-token-8128=abc; b=2", "mirtel-token-8128"), "abc");
    // Here the wanted name is only the beginning of the cookie's name, as happens with ports 8128
    // and 81280.
    EXPECT_EQ(cookie_value("mirtel-token-81280=abc", "mirtel-token-8128"), "");

    EXPECT_TRUE(same_origin("http://127.0.0.1:8128", "127.0.0.1:8128"));
    EXPECT_FALSE(same_origin("http://example.com", "127.0.0.1:8128"));
    // The port counts as part of the origin, so another port on the same host is refused.
    EXPECT_FALSE(same_origin("http://127.0.0.1:8129", "127.0.0.1:8128"));
    EXPECT_FALSE(same_origin(nullptr, "127.0.0.1:8128"));
    // Browsers send the word "null" for an opaque origin; it is refused like a missing header.
    EXPECT_FALSE(same_origin("null", "127.0.0.1:8128"));
}

}  // namespace
