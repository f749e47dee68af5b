#include "menu_builder.h"

#include <cstring>

#include "catalogue.h"
#include "os.h"

namespace app {

char menu_text[kMenuTextSize];
MenuItem menu_items[kMenuItems];
uint8_t menu_count = 0;
uint8_t menu_exit_flag = 0;

// Items 17 ... 20 have no key (0 is never a key) and, so that the library
// never reads past the labels, blank labels.
const unsigned char menu_selection_keys[kMenuItems] = {'1',  '2',  '3',  '4',  '5',  '6',  '7',
                                                       '8',  '9',  0xB0, 0xB1, 0xB2, 0xB3, 0xB4,
                                                       0xB5, 0xB6, 0,    0,    0,    0};
const char menu_labels[2 * kMenuItems + 1] = "1.2.3.4.5.6.7.8.9.0.A.B.C.D.E.F.        ";

namespace {

constexpr uint16_t kExitMessage = 115;
constexpr char kLineEnd = 13;
// The library reads at most this many bytes of a menu line.
constexpr size_t kLineLimit = 255;

// Appends one line (prefix, then text) and its line end when the whole line
// and the closing zero byte fit; false when it does not.
bool append_line(const char* prefix, const char* text) {
    size_t used = std::strlen(menu_text);
    size_t prefix_length = std::strlen(prefix);
    size_t text_length = std::strlen(text);
    if (prefix_length + text_length > kLineLimit) text_length = kLineLimit - prefix_length;
    if (used + prefix_length + text_length + 2 > kMenuTextSize) return false;
    char* end = menu_text + used;
    std::memcpy(end, prefix, prefix_length);
    std::memcpy(end + prefix_length, text, text_length);
    end[prefix_length + text_length] = kLineEnd;
    end[prefix_length + text_length + 1] = 0;
    return true;
}

// Adds item number menu_count + 1 when there is room for its record and line.
void add_item(MenuAction action, uint8_t clear, const char* prefix, const char* text,
              intptr_t argument) {
    if (menu_count >= kMenuItems) return;
    if (!append_line(prefix, text ? text : "")) return;
    menu_items[menu_count] = MenuItem{action, clear, argument};
    ++menu_count;
}

const char* message_line(uint16_t number) {
    const char* text = msg_text(number);
    return text ? text : "";
}

// The low byte of a menu result.
uint8_t item_of(int result) {
    return static_cast<uint8_t>(result & 0xFF);
}

}  // namespace

void menu_begin() {
    menu_count = 0;
    menu_exit_flag = 0;
}

void menu_title_ex(uint16_t number, const char* suffix) {
    // A centred catalogue line is at most as long as its slot.
    static_assert(kMenuTextSize > msg_slot_size + 16);
    menu_text[0] = 0;
    msg_centre(menu_text, number, 16);
    size_t length = std::strlen(menu_text);
    while (length > 0 && menu_text[length - 1] == ' ') --length;
    if (suffix) {
        size_t room = kLineLimit - length;
        size_t suffix_length = std::strlen(suffix);
        if (suffix_length > room) suffix_length = room;
        std::memcpy(menu_text + length, suffix, suffix_length);
        length += suffix_length;
    }
    menu_text[length] = kLineEnd;
    menu_text[length + 1] = 0;
}

void menu_title(uint16_t number) {
    menu_title_ex(number, nullptr);
}

void menu_add_arg(MenuCondition condition, MenuAction action, uint8_t clear, uint16_t number,
                  intptr_t argument) {
    if (!condition || condition() != 1) return;
    add_item(action, clear, "", message_line(number), argument);
}

void menu_add(MenuCondition condition, MenuAction action, uint8_t clear, uint16_t number) {
    menu_add_arg(condition, action, clear, number, 0);
}

void menu_add_text(MenuCondition condition, MenuAction action, uint8_t clear, const char* text,
                   intptr_t argument) {
    if (!condition || condition() != 1) return;
    add_item(action, clear, "", text, argument);
}

void menu_add_toggle(uint8_t* flag, uint16_t number) {
    if (!flag) return;
    add_item(toggle_flag, 0, *flag ? "(+)" : "(-)", message_line(number),
             reinterpret_cast<intptr_t>(flag));
}

void menu_add_exit() {
    if (menu_count >= kMenuItems) return;
    if (!append_line("", message_line(kExitMessage))) return;
    menu_exit_flag = 1;
    ++menu_count;
}

bool menu_is_exit(int result) {
    uint8_t r = item_of(result);
    return r == MIRTEL_MENU_CANCELLED || r == MIRTEL_COLLECTION_STOP ||
           (menu_exit_flag && r == menu_count);
}

int32_t menu_dispatch(int result) {
    uint8_t r = item_of(result);
    if (r == 0 || r > menu_count || (menu_exit_flag && r == menu_count)) return -1;
    const MenuItem item = menu_items[r - 1];
    if (item.clear == 1) os::ClearScreen();
    int32_t outcome = item.action ? item.action(item.argument) : -1;
    if (item.clear == 1) os::ClearScreen();
    return outcome;
}

int menu_flex(int initial) {
    return os::Flex_Menu_Rus(menu_text, initial, kMenuLastItemKey, menu_selection_keys,
                             menu_labels);
}

uint8_t always() {
    return 1;
}

int32_t toggle_flag(intptr_t argument) {
    auto* flag = reinterpret_cast<uint8_t*>(argument);
    if (!flag) return -1;
    *flag = *flag == 0 ? 1 : 0;
    return 0;
}

}  // namespace app
