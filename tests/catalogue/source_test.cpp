// The built catalogue against its UTF-8 source and the translation table
// against the system's code pages, both through iconv.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/catalogue.h"
#include "codepages.h"

namespace {

using catalogue_test::convert;

// Checks the built catalogue against references made independently of it. The message source is
// parsed again here, converted through iconv and compared with the stored Windows-1251 bytes and
// with the DOS-866 results of the look-ups. The translation table is walked over all 256 byte
// values: where iconv gives a single byte the table must agree, and the remaining values must be
// exactly those in the list of substitutes. A change to the notation or to the substitutes
// therefore has to be made here as well.
struct Message {
    std::string first, second;  // UTF-8, control bytes as themselves
};

// Reads the source: NUMBER, then quoted texts and <0E>/<0D> side by side,
// "/" before the second line.
std::map<unsigned, Message> read_source(const std::string& path) {
    std::map<unsigned, Message> out;
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    std::string line;
    unsigned lineno = 0;
    while (std::getline(in, line)) {
        ++lineno;
        size_t i = line.find_first_not_of(" \t\r");
        if (i == std::string::npos || line[i] == '#') continue;
        size_t end = 0;
        // stoul reports how many characters it used, counted from position i, hence the addition
        // below. It throws when the line does not begin with a number, which fails the test.
        const unsigned number = static_cast<unsigned>(std::stoul(line.substr(i), &end));
        i += end;
        Message m;
        // Text goes to the first line until a slash outside quotes turns the pointer to the
        // second.
        std::string* target = &m.first;
        while (i < line.size()) {
            const char c = line[i];
            if (c == ' ' || c == '\t' || c == '\r') {
                ++i;
            } else if (c == '/') {
                target = &m.second;
                ++i;
            } else if (line.compare(i, 4, "<0E>") == 0 || line.compare(i, 4, "<0D>") == 0) {
                *target += line[i + 2] == 'E' ? '\x0E' : '\x0D';
                // The marker is four characters long, and the one at i + 2 tells <0E> from <0D>.
                i += 4;
            } else if (c == '"') {
                for (++i; i < line.size() && line[i] != '"'; ++i) {
                    // Steps over the backslash so that the next character is taken as it stands;
                    // an escaped quote thus joins the text and does not end it.
                    if (line[i] == '\\') ++i;
                    *target += line[i];
                }
                ++i;
            } else {
                ADD_FAILURE() << path << ":" << lineno << ": cannot read";
                break;
            }
        }
        // emplace keeps the first entry when a number comes twice and reports false, which fails
        // the test.
        EXPECT_TRUE(out.emplace(number, m).second) << "twice: " << number;
    }
    return out;
}

TEST(CatalogueSource, EveryMessageMatchesItsSource) {
    const auto source = read_source(SOURCE_DIR "/app/messages/messages.txt");
    // read_source goes on with an empty map when the file cannot be opened. Stopping here avoids a
    // failure for each message that is not empty.
    ASSERT_TRUE(source.count(115));
    app::msg_init();
    for (unsigned n = 0; n < app::msg_count; ++n) {
        auto it = source.find(n);
        // A number missing from the source must be present in the catalogue as two empty lines.
        const Message m = it == source.end() ? Message{} : it->second;
        const auto first1251 = convert(m.first, "UTF-8", "CP1251");
        const auto second1251 = convert(m.second, "UTF-8", "CP1251");
        const auto first866 = convert(m.first, "UTF-8", "CP866");
        const auto second866 = convert(m.second, "UTF-8", "CP866");
        // The conversions are dereferenced below, so a text that iconv cannot convert has to stop
        // the test here.
        ASSERT_TRUE(first1251 && second1251 && first866 && second866) << n;

        const char* stored = app::msg_texts[n];
        EXPECT_EQ(std::string(stored), *first1251) << n;
        // Both lines lie in one array, each with its zero byte: after a first line of 5 bytes the
        // second begins at offset 6.
        EXPECT_EQ(std::string(stored + std::strlen(stored) + 1), *second1251) << n;

        EXPECT_EQ(std::string(app::msg_text(static_cast<uint16_t>(n))), *first866) << n;
        // Room for 255 characters and the zero byte, which matches the width passed to msg_lines.
        char one[256], two[256];
        app::msg_lines(one, two, static_cast<uint16_t>(n), 255);
        EXPECT_EQ(std::string(one), *first866) << n;
        EXPECT_EQ(std::string(two), *second866) << n;
    }
}

// The bytes without a DOS-866 counterpart and what stands in for them.
const std::map<unsigned, unsigned char>& substitutes() {
    // Built once, on the first call; both translation tests then read the same map.
    static const auto table = [] {
        struct Group {
            std::vector<unsigned> bytes;
            unsigned char value;
        };
        const Group groups[] = {
            {{0x80, 0x81, 0x83, 0x88, 0x8A, 0x8C, 0x8D, 0x8E, 0x8F, 0x90, 0x98, 0x9A,
              0x9C, 0x9D, 0x9E, 0x9F, 0xA3, 0xA5, 0xB2, 0xB3, 0xB4, 0xBC, 0xBD, 0xBE},
             '_'},
            {{0x82, 0x91, 0x92}, '\''},
            {{0x84, 0x93, 0x94}, '"'},
            {{0x85}, ':'},
            {{0x86}, 0xC5},
            {{0x87}, 0xD8},
            {{0x89}, '%'},
            {{0x8B, 0xAB}, '<'},
            {{0x9B, 0xBB}, '>'},
            {{0x95}, 0x07},
            {{0x96, 0x97, 0xAD}, '-'},
            {{0x99}, 'T'},
            {{0xA6}, 0xB3},
            {{0xA7}, 0x15},
            {{0xA9}, 'c'},
            {{0xAC}, 0xBF},
            {{0xAE}, 'R'},
            {{0xB1}, '+'},
            {{0xB5}, 0xE7},
            {{0xB6}, 0x14},
        };
        std::map<unsigned, unsigned char> t;
        for (const auto& [bytes, value] : groups) {
            for (unsigned b : bytes) t[b] = value;
        }
        return t;
    }();
    return table;
}

TEST(CatalogueTranslation, FollowsBothCodePages) {
    std::set<unsigned> without;
    for (unsigned b = 0; b < 256; ++b) {
        const auto out = convert(std::string(1, static_cast<char>(b)), "CP1251", "CP866");
        // A refused conversion or a result of more than one byte puts the value among those
        // without a counterpart.
        if (out && out->size() == 1) {
            EXPECT_EQ(app::msg_translation[b], static_cast<unsigned char>((*out)[0]))
                << std::hex << b;
        } else {
            without.insert(b);
        }
    }
    std::set<unsigned> expected;
    for (const auto& entry : substitutes()) expected.insert(entry.first);
    // Comparing whole sets catches both a value missing from the list of substitutes and one
    // listed although iconv can convert it.
    EXPECT_EQ(without, expected);
}

TEST(CatalogueTranslation, SubstitutesForBytesWithoutCounterpart) {
    for (const auto& [byte, value] : substitutes()) {
        EXPECT_EQ(app::msg_translation[byte], value) << std::hex << byte;
    }
}

}  // namespace
