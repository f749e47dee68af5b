// The choice menus' state and its rules, apart from drawing: which item is
// selected and which is the top visible row, and what a key does to them.
#pragma once

#include <cstddef>

namespace mirtel {

struct Menu {
    int count = 0;                        // items; index count stands for the end-of-list marker
    int sel = 0;                          // selected item, from 0
    int top = 0;                          // item in the first of the six visible rows
    const unsigned char* keys = nullptr;  // selection keys, keys_used of them compared
    int keys_used = 0;
    unsigned char last_item_key = 0;
    const char* labels = nullptr;
    size_t labels_length = 0;
};

enum class MenuAction { kStay, kChoose, kCancel };

// The selection the menu opens with: the initial item (low 16 bits), or the
// first when it lies beyond the items.
void menu_start(Menu& m, int initial);
// One key: a selection key, the last-item key or F4, F1, Up, Down move the
// selection and the visible rows; Enter chooses, Cancel leaves; other keys
// change nothing.
MenuAction menu_step(Menu& m, unsigned char key);

}  // namespace mirtel
