// The descriptor tables and the editor engine, through the real window thread:
// the test body is the terminal thread, a helper presses keys once it waits.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/catalogue.h"
#include "app/connections.h"
#include "app/descriptor_tables.h"
#include "app/host_screens.h"
#include "app/os.h"
#include "support/keys.h"
#include "support/terminal.h"

using namespace app;
using testing_support::KeyScript;
namespace vk = testing_support::vk;

namespace {

// Types listed here must have a descriptor table; 0, 6, 11, 12 and 16 to 21 are checked below to
// give a null pointer instead. A table added for another type is covered only once its number is
// put here.
constexpr int32_t kTypesWithTables[] = {1, 2, 3, 4, 5, 7, 8, 9, 10, 13, 14, 15};

// The labels of the rows of one level under a row (or of level 0), as the
// connections screen's editor shows them.
std::vector<int32_t> labels_of_level(const Descriptor* rows, int32_t level) {
    // The walk ends at the first row whose level is below that of the starting row. Called with a
    // table it runs to the end row at level -1; called with the first row under a submenu it stops
    // where that submenu's rows end. Deeper rows are walked but not collected, and host items are
    // left out.
    std::vector<int32_t> labels;
    for (const Descriptor* r = rows; r->level >= rows[0].level; ++r)
        if (r->level == level && r->kind != kKindHostItem) labels.push_back(r->label);
    return labels;
}

TEST(DescriptorTables, EveryTableIsWellFormed) {
    for (int32_t type : kTypesWithTables) {
        SCOPED_TRACE(type);
        const Descriptor* rows = descriptor_table_of(type);
        ASSERT_NE(rows, nullptr);
        const Descriptor* r = rows;
        // r is declared outside the loop because the end row it stops on is checked afterwards.
        for (; r->level >= 0; ++r) {
            // A level grows by one at most, and only under a submenu or a list.
            if (r != rows && r->level > r[-1].level) {
                // r[-1] is read only past the first row. Just a rise in level is checked; a fall
                // may close several levels at once.
                EXPECT_EQ(r->level, r[-1].level + 1) << r->label;
                EXPECT_TRUE(r[-1].kind == kKindSubmenu || r[-1].kind == kKindChoice) << r->label;
            }
            // Submenus and lists are followed by their rows.
            if (r->kind == kKindSubmenu || (r->kind == kKindChoice && r->field != Field::None)) {
                // A kKindChoice row with Field::None is exempt, so it may stand without rows of
                // its own. Reading r[1] stays inside the table, since the end row follows the last
                // real one.
                EXPECT_EQ(r[1].level, r->level + 1) << r->label;
            }
            // Host items are the only rows with the host-mode condition.
            EXPECT_EQ(r->kind == kKindHostItem, r->host_only != nullptr) << r->label;
            // Every label and prompt is a message of the catalogue.
            EXPECT_GT(r->label, 0);
            EXPECT_GT(r->prompt, 0);
        }
        // The loop stops at any negative level, so the exact value of the end mark is pinned here.
        EXPECT_EQ(r->level, -1);
        // No menu of a table has more items than Flex_Menu_Rus can select.
        EXPECT_LE(labels_of_level(rows, 0).size() + 1, 16u);
    }
    for (int32_t type : {0, 6, 11, 12, 16, 17, 18, 19, 20, 21})
        EXPECT_EQ(descriptor_table_of(type), nullptr) << type;
}

// The vectors compare in order, so moving a row in a table fails this test just as adding or
// dropping one does. Types 1 and 2, for example, differ only by label 584 in second place.
TEST(DescriptorTables, TopMenusByType) {
    struct Case {
        int32_t type;
        std::vector<int32_t> labels;
    } cases[] = {
        {1, {462, 455, 1052, 1053, 100, 793, 1155, 1004}},
        {2, {462, 584, 455, 1052, 1053, 100, 793, 1155, 1004}},
        {3, {462, 917, 455, 793, 1155, 1004}},
        {4, {462, 917, 584, 455, 1052, 1053, 793, 1155, 1004}},
        {5, {462, 584, 455, 791, 1155, 1004}},
        {7, {462, 455, 1004}},
        {8, {462, 584, 455, 1054, 1055, 1004}},
        {9, {462, 917, 455, 1004}},
        {10, {462, 917, 584, 455, 1054, 1055, 1004}},
        {13, {462, 584, 455, 917, 916, 918, 919, 791, 1155, 1004}},
        {14, {462, 455, 917, 916, 918, 919, 791, 1155, 1004}},
        {15, {462, 455, 791, 1155, 1004}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(labels_of_level(descriptor_table_of(c.type), 0), c.labels) << c.type;
}

// Row 455 is in every top menu listed above; here its child rows at level 1 are compared by type,
// again in order.
TEST(DescriptorTables, TimeoutRowsByType) {
    struct Case {
        int32_t type;
        std::vector<int32_t> labels;
    } cases[] = {
        {1, {416, 417, 1286}},
        {2, {414, 416, 417, 1286}},
        {3, {416, 417, 1286}},
        {4, {414, 416, 417, 1283, 1284, 1286}},
        {5, {417, 1286}},
        {7, {417, 1286}},
        {8, {414, 417, 1286}},
        {9, {417, 1286}},
        {10, {414, 417, 1283, 1284, 1286}},
        {13, {414, 416, 417, 1283, 1284, 1286}},
        {14, {416, 417, 1286}},
        {15, {416, 417, 1286}},
    };
    for (const Case& c : cases) {
        const Descriptor* rows = descriptor_table_of(c.type);
        const Descriptor* r = rows;
        while (r->level >= 0 && r->label != 455) ++r;
        // This is an ASSERT because r + 1 is the first child row only if r really stopped on row
        // 455.
        ASSERT_EQ(r->label, 455) << c.type;
        EXPECT_EQ(labels_of_level(r + 1, 1), c.labels) << c.type;
    }
}

// The members are built before SetUp, so the terminal already exists when os::bind runs.
// connection_ is declared after terminal_ and is therefore destroyed before it.
class Engine : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(os::bind());
        msg_init();
        connection_.reset(connection_create(2));
        ASSERT_TRUE(connection_);
    }

    // The row of the external modem's table that edits the field.
    static const Descriptor* row_of(Field field) {
        // The first matching row wins. A field without a row in table 2 gives null, which would go
        // unchecked into the EditorContext.
        for (const Descriptor* r = descriptor_table_of(2); r->level >= 0; ++r)
            if (r->field == field) return r;
        return nullptr;
    }

    // The highlighted list row (small-font page 2 ... 7), -1 for none.
    static int highlighted_page() {
        // A row counts as highlighted when all eight bits of its byte at column 3 are set. The
        // lowest such page is returned.
        auto d = testing_support::painted_display();
        for (int page = 2; page < 8; ++page)
            if (testing_support::column_byte(d, page, 3) == 0xFF) return page;
        return -1;
    }

    // The returned action captures this and overwrites pages_ and highlight_ at each call. pages_
    // starts at page 2 while highlight_ is a page number, so pages_[i] is the highlighted row when
    // highlight_ is i + 2.
    std::function<void()> look() {
        return [this] {
            auto d = testing_support::painted_display();
            pages_.clear();
            for (int page = 2; page < 8; ++page)
                pages_.push_back(testing_support::small_row_text(d, page));
            highlight_ = highlighted_page();
        };
    }

    testing_support::Terminal terminal_;
    std::unique_ptr<TConnectionTemplate> connection_;
    std::vector<std::string> pages_;
    int highlight_ = -1;
};

// Neither item carries the "(+)" that the Parity list shows on a match, yet the menu opens on page
// 3, which is pages_[1]. Cancel returns 0 and leaves the stored value alone.
TEST_F(Engine, ChoiceListWithoutAMatchStartsOnTheSecondItem) {
    connection_->StopBits = 2;
    EditorContext context{row_of(Field::StopBits), connection_.get(), 0, nullptr};
    int32_t result = KeyScript().then(look()).key(vk::kCancel).run([&] {
        return edit_choice(reinterpret_cast<intptr_t>(&context));
    });
    EXPECT_EQ(result, 0);
    ASSERT_EQ(pages_.size(), 6u);
    EXPECT_EQ(pages_[0], "1.1");
    EXPECT_EQ(pages_[1], "▶ 2.2");
    EXPECT_EQ(highlight_, 3);
    EXPECT_EQ(connection_->StopBits, 2);
}

TEST_F(Engine, ChoiceListMarksTheStoredValueAndStartsThere) {
    connection_->Parity = 2;
    EditorContext context{row_of(Field::Parity), connection_.get(), 0, nullptr};
    std::vector<std::string> first;
    int first_highlight = -1;
    KeyScript()
        .then([&] {
            // look() only builds the action, so the second pair of brackets runs it. The result is
            // copied at once, because the look after the choice overwrites both members.
            look()();
            first = pages_;
            first_highlight = highlight_;
        })
        .key('1')
        .key(vk::kEnter)
        .then(look())
        .key(vk::kCancel)
        .run([&] { return edit_choice(reinterpret_cast<intptr_t>(&context)); });
    ASSERT_EQ(first.size(), 6u);
    // The stored 2 belongs to the third item, pages_[2], which is page 4.
    EXPECT_EQ(first[2], "▶ 3.(+)Чет");
    EXPECT_EQ(first_highlight, 4);
    // After choosing "Нет" the mark moved and the menu starts on it.
    ASSERT_EQ(pages_.size(), 6u);
    // Enter stores the value but keeps edit_choice open with the list redrawn, which is why the
    // script needs a Cancel to get out.
    EXPECT_EQ(pages_[0], "▶ 1.(+)Нет");
    EXPECT_EQ(pages_[2], "3.Чет");
    EXPECT_EQ(highlight_, 2);
    EXPECT_EQ(connection_->Parity, 0);
}

}  // namespace

namespace {

// The context carries the PacketSize row, but the choice made in edit_sim ends up in SimChoice.
// Unlike the Parity list, this one also marks the items that are not chosen, with "(-)".
TEST_F(Engine, SimChoiceMarksTheCurrentCard) {
    EditorContext context{row_of(Field::PacketSize), connection_.get(), 0, nullptr};
    std::vector<std::string> first;
    KeyScript()
        .then([&] {
            look()();
            first = pages_;
        })
        .key('3')
        .key(vk::kEnter)
        .then(look())
        .key(vk::kCancel)
        .run([&] { return edit_sim(reinterpret_cast<intptr_t>(&context)); });
    ASSERT_EQ(first.size(), 6u);
    EXPECT_EQ(first[0], "▶ 1.(+)Нет выбора SIM");
    EXPECT_EQ(first[1], "2.(-)SIM карта 1");
    // Items count from 1 and values from 0: key 3 stores 2, and the mark moves to pages_[2] on
    // page 4.
    EXPECT_EQ(connection_->SimChoice, 2);
    ASSERT_EQ(pages_.size(), 6u);
    EXPECT_EQ(pages_[0], "1.(-)Нет выбора SIM");
    EXPECT_EQ(pages_[2], "▶ 3.(+)SIM карта 2");
    EXPECT_EQ(highlight_, 4);
}

}  // namespace
