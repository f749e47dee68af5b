// The two display helpers on the real window thread: what they show, read
// back off the display, and where it sits, against the text drawn at the
// centred cell by the library's own call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/catalogue.h"
#include "app/os.h"
#include "codepages.h"
#include "recognise.h"
#include "support/terminal.h"

namespace {

using catalogue_test::dos;

class CatalogueScreen : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(os::bind());
        app::msg_init();
    }
    std::vector<std::string> shown() const {
        const auto d = terminal_.display();
        return mirtel::recognise_text(d.data());
    }
    testing_support::Terminal terminal_;
};

TEST_F(CatalogueScreen, ShowCentresBothLinesOnTheMiddleRows) {
    app::msg_show(1345);
    EXPECT_EQ(shown(), (std::vector<std::string>{"Некорректное", "значение!"}));
    const auto display = terminal_.display();

    ClearScreen();
    display_mid(dos("Некорректное").c_str(), 1, 2, 0);
    display_mid(dos("значение!").c_str(), 2, 3, 0);
    EXPECT_EQ(display, terminal_.display());
}

TEST_F(CatalogueScreen, ShowRewritesBothRowsWhole) {
    display_mid(dos("ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ").c_str(), 1, 0, 0);
    display_mid(dos("ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ").c_str(), 2, 0, 0);
    app::msg_show(115);  // no second line of its own
    EXPECT_EQ(shown(), (std::vector<std::string>{"Выход"}));
}

TEST_F(CatalogueScreen, TitleOnTheTopRowInTheSmallFont) {
    app::show_title(157);
    EXPECT_EQ(shown(), (std::vector<std::string>{"НАСТР. ПОДКЛЮЧ."}));
    const auto display = terminal_.display();

    ClearScreen();
    display_small(dos("НАСТР. ПОДКЛЮЧ.").c_str(), 0, 1, 0);
    EXPECT_EQ(display, terminal_.display());
}

TEST_F(CatalogueScreen, UnknownNumbersShowNothing) {
    app::msg_show(1345);
    app::show_title(157);
    const auto before = terminal_.display();
    const unsigned paints = terminal_.paints();
    const unsigned slot = app::msg_slot_index();
    app::msg_show(1465);
    app::show_title(0xFFFF);
    EXPECT_EQ(terminal_.display(), before);
    EXPECT_EQ(terminal_.paints(), paints);
    EXPECT_EQ(app::msg_slot_index(), slot);
}

}  // namespace
