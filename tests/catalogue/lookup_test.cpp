// Look-up, result slots and the copying and centring helpers, after the
// terminal reset (DOS-866 coding, so the library's sign test is the real one).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/catalogue.h"
#include "app/os.h"
#include "codepages.h"
#include "support/terminal.h"

namespace {

using catalogue_test::dos;

// Calls the catalogue's look-up, copying and centring functions and compares the bytes they return
// or write. A look-up hands back a pointer into one of eight slots used in turn, so a result that
// must outlast later look-ups is copied first. The other helpers write into the caller's buffers,
// which are often filled beforehand to show what a call touches and what it leaves alone. The
// fixture binds the library and then initialises the catalogue; one test outside it looks at the
// state before that.
class Catalogue : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(os::bind());
        app::msg_init();
    }
    testing_support::Terminal terminal_;
};

std::string blanks(int n) {
    return std::string(static_cast<size_t>(n), ' ');
}

// Has to run before any other test of the process calls msg_init, since nothing here undoes it.
// Index 0 also shows that the failed look-up used up no slot.
TEST(CatalogueBeforeInit, FindsNothing) {
    ASSERT_TRUE(os::bind());
    EXPECT_EQ(app::msg_text(115), nullptr);
    EXPECT_EQ(app::msg_slot_index(), 0u);
    app::msg_init();
    EXPECT_NE(app::msg_text(115), nullptr);
}

TEST_F(Catalogue, TextIsTranslatedToDos866) {
    const char* text = app::msg_text(115);
    ASSERT_NE(text, nullptr);
    // Written as raw bytes, so this check does not lean on the iconv conversion behind dos().
    EXPECT_STREQ(text, "\x82\xEB\xE5\xAE\xA4");  // Выход
}

TEST_F(Catalogue, NumbersOutsideTheCatalogueLeaveTheSlotIndex) {
    app::msg_text(115);
    const unsigned index = app::msg_slot_index();
    // The first number past the end and the largest that fits uint16_t; 1464 below is the last
    // valid one.
    for (unsigned number : {1465u, 0xFFFFu}) {
        EXPECT_EQ(app::msg_text(static_cast<uint16_t>(number)), nullptr) << number;
        EXPECT_EQ(app::msg_slot_index(), index) << number;
    }
    EXPECT_NE(app::msg_text(1464), nullptr);
}

TEST_F(Catalogue, NinthLookUpReusesTheFirstSlot) {
    const uint16_t numbers[8] = {115, 127, 157, 454, 994, 1035, 1345, 1418};
    const char* results[8];
    std::string texts[8];
    for (int i = 0; i < 8; ++i) {
        results[i] = app::msg_text(numbers[i]);
        // Keeps a copy of the contents, for the comparison after all eight look-ups and again
        // after the ninth has overwritten a slot.
        texts[i] = results[i];
    }
    for (int i = 0; i < 8; ++i) {
        for (int j = i + 1; j < 8; ++j) EXPECT_NE(results[i], results[j]);
        EXPECT_EQ(results[i], texts[i]) << numbers[i];
    }
    // Takes the slot of the first look-up again, so results[0] now reads as message 4, while its
    // neighbour stays intact. This holds wherever in the ring the test began.
    const char* ninth = app::msg_text(4);
    EXPECT_EQ(ninth, results[0]);
    EXPECT_STREQ(results[0], "VAL");
    EXPECT_EQ(results[1], texts[1]);
}

TEST_F(Catalogue, CopyTakesTheWholeFirstLine) {
    char dest[app::msg_slot_size];
    std::memset(dest, 'x', sizeof dest);
    EXPECT_EQ(app::msg_copy(dest, 1174), 9);
    EXPECT_EQ(std::string(dest), dos("Завершить"));

    // An unknown number empties the destination here, whereas msg_copy_field, msg_lines and the
    // centring calls leave theirs as it was.
    EXPECT_EQ(app::msg_copy(dest, 1465), 0);
    EXPECT_STREQ(dest, "");
}

TEST_F(Catalogue, CopyFieldCutsAtTheWidth) {
    const std::string whole = dos("Да -%4.6s,  нет -%4.6s");
    char dest[86];
    std::memset(dest, 'x', sizeof dest);
    app::msg_copy_field(dest, 67, 85);
    EXPECT_EQ(std::string(dest), whole);
    // The byte right after the field is zero even though the text ends long before it, so the
    // buffer needs width + 1 bytes: 86 for 85.
    EXPECT_EQ(dest[85], 0);

    std::memset(dest, 'x', sizeof dest);
    app::msg_copy_field(dest, 67, 4);
    EXPECT_EQ(std::string(dest), whole.substr(0, 4));
    // Width 4 writes four letters and a zero byte at dest[4]; nothing beyond that is touched.
    EXPECT_EQ(dest[5], 'x');

    app::msg_copy_field(dest, 1465, 4);
    EXPECT_EQ(std::string(dest), whole.substr(0, 4));
}

TEST_F(Catalogue, LinesGiveBothLinesCut) {
    char one[40], two[40];
    app::msg_lines(one, two, 979, 32);
    EXPECT_EQ(std::string(one), "\x0E -> MMMM");
    EXPECT_EQ(std::string(two), dos("интервал "));

    // The width cuts each line by itself, five letters of either one.
    app::msg_lines(one, two, 1077, 5);
    EXPECT_EQ(std::string(one), dos("Превы"));
    EXPECT_EQ(std::string(two), dos("подкл"));

    // A message without a second line of its own.
    app::msg_lines(one, two, 115, 32);
    EXPECT_EQ(std::string(one), dos("Выход"));
    EXPECT_STREQ(two, "");

    std::strcpy(one, "keep");
    std::strcpy(two, "this");
    app::msg_lines(one, two, 0xFFFF, 32);
    EXPECT_STREQ(one, "keep");
    EXPECT_STREQ(two, "this");
}

TEST_F(Catalogue, CentreInTheField) {
    struct Case {
        uint16_t number;
        uint8_t width;
        std::string expected;
    };
    // An odd blank goes to the right: 5 letters in 16 leave 11, split 5 and 6; in 18 they leave
    // 13, split 6 and 7. A text as wide as the field or wider is copied whole, so the destination
    // must have room for the text and not just for the width.
    const Case cases[] = {
        {115, 16, blanks(5) + dos("Выход") + blanks(6)},
        {115, 18, blanks(6) + dos("Выход") + blanks(7)},
        {1016, 16, dos("Назв. соединения")},   // exactly the width
        {149, 16, dos("Интервал А/Задерж.")},  // wider: whole, not cut
        {1041, 1, "1"},
        {115, 0, dos("Выход")},
    };
    for (const Case& c : cases) {
        char dest[64];
        app::msg_centre(dest, c.number, c.width);
        EXPECT_EQ(std::string(dest), c.expected) << c.number << " in " << int(c.width);
    }
    char dest[8] = "keep";
    app::msg_centre(dest, 1465, 16);
    EXPECT_STREQ(dest, "keep");
}

TEST_F(Catalogue, LinesCentred) {
    char one[40], two[40];
    app::msg_lines_centred(one, two, 1345, 16);
    EXPECT_EQ(std::string(one), blanks(2) + dos("Некорректное") + blanks(2));
    EXPECT_EQ(std::string(two), blanks(3) + dos("значение!") + blanks(4));

    // The 8 characters in 10 get one blank on either side; the missing second line still fills its
    // field with 10 blanks.
    app::msg_lines_centred(one, two, 32, 10);
    EXPECT_EQ(std::string(one), blanks(1) + dos("ЖДИТЕ...") + blanks(1));
    EXPECT_EQ(std::string(two), blanks(10));

    std::strcpy(one, "keep");
    app::msg_lines_centred(one, two, 1465, 16);
    EXPECT_STREQ(one, "keep");
}

// Signs take no position: the spaces are counted from the visible letters.
TEST_F(Catalogue, CentreCountsSignsAsNoPosition) {
    const std::string text = "Cafe\xB0";  // e with an acute sign after it
    EXPECT_EQ(app::text_width(text.c_str()), 4);
    char dest[32];
    // The blanks follow the 4 visible positions: 9 - 4 = 5, split 2 and 3, which makes 10 bytes
    // for 9 positions. The return value is the text's own 5 bytes without the blanks, as the call
    // with width 4 confirms.
    EXPECT_EQ(app::text_centre(dest, text.c_str(), 9), 5);
    EXPECT_EQ(std::string(dest), blanks(2) + text + blanks(3));
    EXPECT_EQ(std::strlen(dest), 10u);

    EXPECT_EQ(app::text_centre(dest, text.c_str(), 4), 5);
    EXPECT_EQ(std::string(dest), text);
}

TEST_F(Catalogue, CentreInPlace) {
    char buf[32] = "abc";
    // Source and destination are the same buffer. The text moves right by two, so a plain copy
    // from the front would overwrite letters not yet read.
    app::text_centre(buf, buf, 7);
    EXPECT_STREQ(buf, "  abc  ");
}

}  // namespace
