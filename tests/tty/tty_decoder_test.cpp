// The terminal front-end's key decoder as a table: bytes from the terminal in,
// key-downs out, without a terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tty/tty_keys.h"

namespace {

// The defaulted comparison lets whole vectors of keys be compared with EXPECT_EQ, and the output
// operator makes a mismatch readable.
struct Decoded {
    unsigned vk;  // 0 for the close request
    bool alt;
    bool operator==(const Decoded&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Decoded& d) {
    return os << (d.vk ? "" : "close ") << std::hex << d.vk << (d.alt ? " alt" : "");
}

// Every key the bytes give, the last incomplete sequence taken as it stands.
std::vector<Decoded> decode(const std::string& bytes) {
    pw::TtyKeyDecoder decoder;
    decoder.feed(bytes.data(), bytes.size());
    std::vector<Decoded> keys;
    pw::TtyKey key;
    // Complete keys are taken first. Only when there are none does the second call, with true,
    // force out an unfinished sequence; so a lone Esc byte becomes 0x1B, and the loop ends when
    // both calls find nothing.
    while (decoder.next(&key, false) || decoder.next(&key, true))
        keys.push_back({key.kind == pw::TtyKey::Close ? 0 : key.vk, key.alt});
    return keys;
}

struct Case {
    const char* name;
    std::string bytes;
    std::vector<Decoded> keys;
};

TEST(TtyKeyDecoder, BytesGiveKeys) {
    // The Alt row splits its string because \x1b5 would be read as one longer hex escape.
    const Case cases[] = {
        {"digits and Enter", "12\r", {{'1', false}, {'2', false}, {0x0D, false}}},
        {"line feed is Enter too", "\n", {{0x0D, false}}},
        {"Backspace both ways", "\x7f\x08", {{0x08, false}, {0x08, false}}},
        {"star and dot", "*.", {{0x6A, false}, {0xBE, false}}},
        {"small letters by their key", "a", {{'A', false}}},
        {"cursor keys", "\x1b[A\x1b[B", {{0x26, false}, {0x28, false}}},
        {"application cursor keys", "\x1bOA\x1bOB", {{0x26, false}, {0x28, false}}},
        {"F1 and F4, xterm", "\x1bOP\x1bOS", {{0x70, false}, {0x73, false}}},
        {"F1 and F4, numbered", "\x1b[11~\x1b[14~", {{0x70, false}, {0x73, false}}},
        {"F1, Linux console", "\x1b[[A", {{0x70, false}}},
        {"keypad Enter", "\x1bOM", {{0x0D, false}}},
        {"a lone Esc", "\x1b", {{0x1B, false}}},
        {"Alt with a key",
         "\x1b"
         "5",
         {{'5', true}}},
        {"Ctrl+Q and Ctrl+C close", "\x11\x03", {{0, false}, {0, false}}},
        {"a Russian letter by its key", "й", {{'Q', false}}},
    };
    for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << c.name;
}

TEST(TtyKeyDecoder, WaitsForTheRestOfASequence) {
    pw::TtyKeyDecoder decoder;
    pw::TtyKey key;
    // The cursor-down sequence arrives in two pieces. After the first, next must give no key and
    // keep both bytes, or the B would later be taken for a letter.
    decoder.feed("\x1b[", 2);
    EXPECT_FALSE(decoder.next(&key, false));
    EXPECT_TRUE(decoder.pending());
    decoder.feed("B", 1);
    // The assertion stops the test here on failure, as key would hold no decoded value to check.
    ASSERT_TRUE(decoder.next(&key, false));
    EXPECT_EQ(key.vk, 0x28u);
    EXPECT_FALSE(decoder.pending());
}

}  // namespace
