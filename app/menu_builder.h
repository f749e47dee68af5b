// Builds one menu at a time: a title and up to 20 items, each bound to an
// action, in the text format of the library's menus; then tells whether a
// menu result means "leave" and runs the chosen item's action.
//
// A menu screen:
//   menu_begin(); menu_title(n);
//   menu_add(...); ...; menu_add_exit();
//   r = os::Menu_Rus(menu_text, initial)   or   menu_flex(initial)
//   if (menu_is_exit(r)) leave;
//   menu_dispatch(r); rebuild and show again with initial = r - 1.
#pragma once

#include <cstdint>

namespace app {

// Admits an item when it returns 1.
using MenuCondition = uint8_t (*)();
// Runs an item: 0 done, -1 abandoned (screens give further values meaning).
using MenuAction = int32_t (*)(intptr_t argument);

struct MenuItem {
    MenuAction action;
    uint8_t clear;      // 1: clear the screen before and after the action
    intptr_t argument;  // a number or the address of the data the action works on
};

constexpr unsigned kMenuTextSize = 512;
constexpr unsigned kMenuItems = 20;

// The menu text: title line, item lines, each ended by CR (13), then a zero
// byte. DOS-866.
extern char menu_text[kMenuTextSize];
// The record of item n is menu_items[n - 1].
extern MenuItem menu_items[kMenuItems];
extern uint8_t menu_count;      // item lines in menu_text
extern uint8_t menu_exit_flag;  // 1: the last item is the exit item

// Selection keys, labels and last-item key that the application's own menus
// hand to Flex_Menu_Rus: items 1 ... 16 labelled "1." ... "F.", digit 0 jumps
// to the last item.
constexpr int kMenuLastItemKey = 48;
extern const unsigned char menu_selection_keys[kMenuItems];
extern const char menu_labels[2 * kMenuItems + 1];

void menu_begin();
// Title: message number centred in 16 positions, trailing blanks removed,
// then the suffix (may be null).
void menu_title_ex(uint16_t number, const char* suffix);
void menu_title(uint16_t number);
// Items whose text is the message's first line.
void menu_add_arg(MenuCondition condition, MenuAction action, uint8_t clear, uint16_t number,
                  intptr_t argument);
void menu_add(MenuCondition condition, MenuAction action, uint8_t clear, uint16_t number);
// An item whose text is given (DOS-866).
void menu_add_text(MenuCondition condition, MenuAction action, uint8_t clear, const char* text,
                   intptr_t argument);
// An on/off item "(+)" / "(-)" followed by the message; choosing it flips the flag.
void menu_add_toggle(uint8_t* flag, uint16_t number);
// The exit item, message 115.
void menu_add_exit();

// True for Cancel (0), the collection request (254) and the exit item.
bool menu_is_exit(int result);
// Runs the chosen item's action and returns its result; -1 when nothing ran.
int32_t menu_dispatch(int result);

// Shows menu_text with Flex_Menu_Rus and the application's keys and labels.
int menu_flex(int initial);

uint8_t always();
// Action of toggle items: the argument is the address of a flag byte.
int32_t toggle_flag(intptr_t argument);

}  // namespace app
