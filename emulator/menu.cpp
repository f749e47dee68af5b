// The choice menus: a title bar over a framed list of up to 20 numbered
// items, six of them visible, walked with Up and Down, picked directly by a
// selection key, chosen with Enter.
//
// Screen, in 8-dot text rows:
//
//   row 0-1   title, mid-size font, inverted over all 16 cells
//   row 2-7   list rows, one item each:
//             x = 0      frame line          x = 127  frame line
//             x = 1 ... 5 blank              x = 126  blank
//             x = 6 ... 125: 6-dot cells 1 ... 20, two label cells, 18 text cells
//             the highlighted row is inverted from x = 3 to x = 126
//   the row after the last item: the end-of-list marker, a line on the third
//   dot line of the row joined to both frame lines
//
// Menu text: lines ended by carriage returns, a NUL after the last; the first
// line is the title, each further line an item.
#include "menu.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fonts.h"
#include "idle.h"
#include "keyboard.h"
#include "mirtel.h"
#include "text.h"

namespace mirtel {
namespace {

constexpr int kMaxItems = 20;
constexpr int kTitleBytes = 32;
constexpr int kItemBytes = 50;
constexpr int kVisibleRows = 6;
constexpr int kFirstListRow = 2;
constexpr int kLabelBytes = 2;
constexpr int kTextCells = 18;
constexpr int kRowEndCell = 21;  // cells 1 ... 20 hold the label and the text

constexpr unsigned char kCr = 13;
constexpr unsigned char kCollectionStop = MIRTEL_COLLECTION_STOP;

struct Item {
    const char* text;  // in the caller's menu text
    uint8_t length;    // bytes shown, at most kItemBytes
};

Item g_items[kMaxItems];
char g_title[kTitleBytes + 1];
// Label, item text and enough blanks to fill the text cells, whatever the
// item's width.
char g_row[kLabelBytes + kItemBytes + kTextCells + 1];

// The marker row: a line on the third dot line, joined to the frame lines.
struct MarkerRow {
    unsigned char bytes[128];
    constexpr MarkerRow() : bytes() {
        for (unsigned char& b : bytes) b = 0x04;
        bytes[0] = bytes[127] = 0x07;
    }
};
constexpr MarkerRow kMarkerRow;

// Title into the title buffer, items into the item table; returns the count.
// A last line that ends at the NUL without its carriage return still counts.
int parse_menu(const char* text) {
    std::memset(g_title, ' ', kTitleBytes);
    g_title[kTitleBytes] = 0;
    if (!text) return 0;
    size_t n = 0;
    for (; text[n] && static_cast<unsigned char>(text[n]) != kCr; ++n)
        if (n < kTitleBytes) g_title[n] = text[n];
    if (!text[n]) return 0;
    const char* p = text + n + 1;
    int count = 0;
    while (count < kMaxItems && *p) {
        size_t length = 0;
        while (p[length] && static_cast<unsigned char>(p[length]) != kCr) ++length;
        g_items[count++] = {p, static_cast<uint8_t>(length < kItemBytes ? length : kItemBytes)};
        p += length;
        if (!*p) break;
        ++p;
    }
    return count;
}

char label_byte(const Menu& m, size_t i) {
    return i < m.labels_length ? m.labels[i] : ' ';
}

void draw_item_row(const Menu& m, unsigned char page, int index) {
    const Item& item = g_items[index];
    size_t n = 0;
    g_row[n++] = label_byte(m, 2 * static_cast<size_t>(index));
    g_row[n++] = label_byte(m, 2 * static_cast<size_t>(index) + 1);
    std::memcpy(g_row + n, item.text, item.length);
    n += item.length;
    std::memset(g_row + n, ' ', kTextCells);
    g_row[n + kTextCells] = 0;

    const bool highlight = index == m.sel;
    const unsigned char h = highlight ? 0xFF : 0x00;
    const unsigned char left[6] = {0xFF, 0x00, 0x00, h, h, h};
    const unsigned char right[2] = {h, 0xFF};
    DrawTextCells(g_row, kFontSmall, kRowEndCell, page, 1, highlight ? 1 : 0, 0);
    DisplayBitmap(page, 0, sizeof left, sizeof left, left);
    DisplayBitmap(page, 126, sizeof right, sizeof right, right);
}

// Draws the visible rows and repaints the list area.
void draw_list(const Menu& m) {
    const int visible = m.count < kVisibleRows ? m.count + 1 : kVisibleRows;
    for (int r = 0; r < visible; ++r) {
        const int index = m.top + r;
        const auto page = static_cast<unsigned char>(kFirstListRow + r);
        if (index == m.count)
            DisplayBitmap(page, 0, 128, 128, kMarkerRow.bytes);
        else
            draw_item_row(m, page, index);
    }
    RepaintRegion(kFirstListRow, static_cast<unsigned char>(kFirstListRow + visible - 1), 0, 127);
}

void restore_keypad(unsigned char was_enabled) {
    if (was_enabled) _KeyBoardEnable();
}

int run_menu(const char* text, int initial, int last_item_key, const unsigned char* keys,
             const char* labels) {
    const unsigned char was_enabled = _GetStatusKeyBoard();
    _KeyBoardReset();
    _KeyBoardDisable();

    Menu m;
    m.count = parse_menu(text);
    m.last_item_key = static_cast<unsigned char>(last_item_key);
    m.keys = keys;
    // Only the entries of existing items are compared; a zero entry ends the
    // keys, so a shorter key string is never read past its end.
    if (keys)
        while (m.keys_used < m.count && keys[m.keys_used]) ++m.keys_used;
    m.labels = labels;
    m.labels_length = labels ? strnlen(labels, 2 * kMaxItems) : 0;

    menu_start(m, initial);

    ClearScreen();
    display_mid(g_title, 0, 0, 1);

    for (;;) {
        draw_list(m);
        // Nothing draws from here until a key comes: the list is what the
        // menu waits with.
        idle_terminal_drawn();
        const unsigned char key = GetChar(dummy_loop);
        if (key == kCollectionStop) {
            _KeyBoardEnable();
            return kCollectionStop;
        }
        switch (menu_step(m, key)) {
            case MenuAction::kChoose:
                restore_keypad(was_enabled);
                return m.sel + 1;
            case MenuAction::kCancel:
                restore_keypad(was_enabled);
                return 0;
            case MenuAction::kStay:
                break;
        }
    }
}

// Menu_Rus: digits 1 ... 9 and 0 for items 1 ... 10, then 0xB1 ... 0xB9 and
// 0xB0, which the keypad never produces; items 11 ... 20 are reached by
// scrolling. The last-item key 17 is never produced either.
constexpr unsigned char kBuiltInLastItemKey = 17;
constexpr unsigned char kBuiltInKeys[kMaxItems] = {
    '1',  '2',  '3',  '4',  '5',  '6',  '7',  '8',  '9',  '0',
    0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xB0,
};
constexpr const char* kBuiltInLabels = "1.2.3.4.5.6.7.8.9.0.11121314151617181920";

}  // namespace

namespace {

constexpr int window_top(int sel) {
    return sel > 5 ? sel - 5 : 0;
}

int selection_index(const Menu& m, unsigned char key) {
    for (int i = 0; i < m.keys_used; ++i)
        if (m.keys[i] == key) return i;
    return -1;
}

}  // namespace

void menu_start(Menu& m, int initial) {
    const int first = initial & 0xFFFF;
    if (first > m.count) {
        m.sel = 0;
        m.top = 0;
    } else {
        m.sel = first;
        m.top = window_top(first);
    }
}

MenuAction menu_step(Menu& m, unsigned char key) {
    const int n = selection_index(m, key);
    if (n >= 0) {
        m.sel = n;
        m.top = window_top(n);
    } else if (key == m.last_item_key || key == key::kF4) {
        // An empty menu has no last item: the marker stays the only row.
        if (m.count > 0) {
            m.sel = m.count - 1;
            m.top = window_top(m.sel);
        }
    } else if (key == key::kF1) {
        m.sel = 0;
        m.top = 0;
    } else if (key == key::kUp) {
        if (m.sel > 0) {
            --m.sel;
            m.top = window_top(m.sel);
        }
    } else if (key == key::kDown) {
        if (m.sel < m.count - 1) {
            ++m.sel;
            if (m.sel > 5) m.top = m.sel - 5;
        } else if (m.sel < m.count && m.sel >= 5) {
            // One row further, so that the marker shows under the last item.
            m.top = m.sel - 4;
        }
    } else if (key == key::kEnter) {
        return MenuAction::kChoose;
    } else if (key == key::kCancel) {
        return MenuAction::kCancel;
    }
    return MenuAction::kStay;
}

}  // namespace mirtel

using namespace mirtel;

extern "C" {

int Flex_Menu_Rus(const char* text, int initial, int last_item_key,
                  const unsigned char* selection_keys, const char* labels) {
    return run_menu(text, initial, last_item_key, selection_keys, labels);
}

int Menu_Rus(const char* text, int initial) {
    return run_menu(text, initial, kBuiltInLastItemKey, kBuiltInKeys, kBuiltInLabels);
}

}  // extern "C"
