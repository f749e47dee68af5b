#include "descriptor_editor.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "catalogue.h"
#include "host_positions.h"
#include "host_screens.h"
#include "os.h"
#include "value_entry.h"

namespace app {

// Nonzero turns the host rows on. It is read through host_only both when a menu is built and when
// the choice is resolved, so it must not change between the two.
uint8_t host_mode = 0;

// Returns exactly 1 for any nonzero mode, because descriptor_editor and chosen_row compare the
// result of a row's condition with 1.
uint8_t host_only() {
    return host_mode != 0 ? 1 : 0;
}

// Placeholder action for the items of edit_choice, which works from the menu result itself and
// never dispatches.
int32_t no_action(intptr_t) {
    return 0;
}

// Writes the value in decimal and keeps only its first width digits, so the buffer needs width + 1
// bytes. With width 2 the value 126 becomes "12", while 7 becomes "7" without padding.
void put_digits(char* buffer, unsigned width, uint32_t value) {
    char all[12];
    std::snprintf(all, sizeof all, "%u", value);
    size_t length = std::strlen(all);
    if (length > width) length = width;
    std::memcpy(buffer, all, length);
    buffer[length] = 0;
}

namespace {

constexpr uint16_t kSwitchOnItem = 1072;    // "Включить подкл."
constexpr uint16_t kSwitchOffItem = 1073;   // "Выключить подкл."
constexpr uint16_t kDeleteQuestion = 1074;  // "Подтвердите" / "удаление"
constexpr uint16_t kBadTime = 1160;         // "Некорректно" / "задано время"
constexpr uint16_t kSimTitle = 1415;        // "Выбор SIM"
constexpr uint16_t kSimItems[3] = {1416, 1417, 1418};

// Labels of the host items.
constexpr int32_t kHostSwitch = 1011;
constexpr int32_t kHostPlace = 1056;
constexpr int32_t kHostSettings = 1003;
constexpr int32_t kHostMain = 1349;

constexpr unsigned char kEnter = MIRTEL_KEY_ENTER;
constexpr unsigned char kCancel = MIRTEL_KEY_CANCEL;
constexpr unsigned char kClear = MIRTEL_KEY_CLEAR;

FieldRef position_field(HostPosition* p, Field field) {
    switch (field) {
        case Field::HostId:
            return field_ref(p->HostId);
        case Field::Phone:
            return field_ref(p->Phone);
        case Field::Address:
            return field_ref(p->Address);
        case Field::IpPort:
            return field_ref(p->IpPort);
        default:
            return {};
    }
}

// The field of the context's row; empty when the row names no field that the
// connection's class (or the position) has.
FieldRef field_of(const EditorContext& context) {
    if (!context.row) return {};
    // A position takes precedence: when one is set, the row's field is looked up there even if the
    // context also has a connection.
    if (context.position) return position_field(context.position, context.row->field);
    if (!context.connection) return {};
    return connection_field(context.connection, context.row->field);
}

// Turns the menu argument back into the context. Null when there is no context or no row was
// resolved, which lets each handler stop with one test.
EditorContext* context_of(intptr_t argument) {
    auto* context = reinterpret_cast<EditorContext*>(argument);
    return context && context->row ? context : nullptr;
}

// A number field of width bytes (1, 2 or 4) read and written unsigned.
uint32_t load_number(const FieldRef& f) {
    // Any size other than 1 or 2 is read as four bytes, so callers check the size first.
    if (f.size == 1) return *static_cast<uint8_t*>(f.address);
    if (f.size == 2) {
        uint16_t v;
        std::memcpy(&v, f.address, 2);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, f.address, 4);
    return v;
}

// The counterpart of load_number: the value is cut to the field's width, so range checks belong
// before the call.
void store_number(const FieldRef& f, uint32_t value) {
    if (f.size == 1) {
        *static_cast<uint8_t*>(f.address) = static_cast<uint8_t>(value);
    } else if (f.size == 2) {
        uint16_t v = static_cast<uint16_t>(value);
        std::memcpy(f.address, &v, 2);
    } else {
        std::memcpy(f.address, &value, 4);
    }
}

// The field width that a number kind edits.
unsigned width_of_kind(int32_t kind) {
    switch (kind) {
        case kKindNumber8:
            return 1;
        case kKindNumber16:
            return 2;
        case kKindNumber32:
            return 4;
        default:
            // No real field has size 0, so a row of another kind always fails the size check in
            // edit_number.
            return 0;
    }
}

// The longest text an entry may give a text field: the row's maximum, never
// more than the field holds.
uint8_t text_limit(const Descriptor& row, const FieldRef& f) {
    int32_t limit = row.max;
    // One byte stays reserved for the terminating zero: a row maximum of 40 on a 33-byte field
    // gives 32, and on a 32-byte field 31.
    if (limit > static_cast<int32_t>(f.size) - 1) limit = static_cast<int32_t>(f.size) - 1;
    if (limit < 0) limit = 0;
    // The result is a single byte, and the 256-byte buffers of edit_text and edit_pin can then
    // hold the longest text plus its zero.
    if (limit > 255) limit = 255;
    return static_cast<uint8_t>(limit);
}

// Number of decimal digits, at least 1: 0 gives 1, 9 gives 1, 10 gives 2 and 65000 gives 5.
unsigned digits_of(uint32_t value) {
    unsigned digits = 1;
    while (value >= 10) value /= 10, ++digits;
    return digits;
}

// Digits of a buffer as a number, saturated at the largest 32-bit value.
uint32_t value_of(const char* digits) {
    // The sum is 64 bits wide and is capped after each digit, so the next multiplication cannot
    // overflow. "99999999999" gives 4294967295, "0012" gives 12 and an empty buffer gives 0.
    uint64_t v = 0;
    for (const char* p = digits; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + static_cast<unsigned>(*p - '0');
        if (v > 0xFFFFFFFFu) v = 0xFFFFFFFFu;
    }
    return static_cast<uint32_t>(v);
}

// Maps a row's kind to its menu action; the three number widths share one handler, which checks
// the width itself. Kinds without a case give null.
MenuAction handler_of(int32_t kind) {
    switch (kind) {
        case kKindText:
            return edit_text;
        case kKindSubmenu:
            return edit_submenu;
        case kKindChoice:
            return edit_choice;
        case kKindNumber8:
        case kKindNumber16:
        case kKindNumber32:
            return edit_number;
        case kKindHosts6:
        case kKindHosts7:
        case kKindHosts8:
            return host_positions_screen;
        case kKindDelete:
            return edit_delete;
        case kKindPin:
            return edit_pin;
        case kKindTime:
            return edit_time;
        case kKindSim:
            return edit_sim;
        default:
            return nullptr;
    }
}

// The host item of a row in host mode: its text and action.
void add_host_item(const Descriptor& row, EditorContext& context) {
    const intptr_t argument = reinterpret_cast<intptr_t>(&context);
    HostEntry* table = host_table_of_mode(context.mode);
    // -1 when the mode has no table or the connection is not in it. The entry is then null, so the
    // items offer switching on, show place 0 and mark the main host with "(-)".
    int index = table ? host_table_find(table, context.connection) : -1;
    const HostEntry* entry = index >= 0 ? &table[index] : nullptr;
    char text[msg_slot_size + 16] = {};
    switch (row.label) {
        case kHostSwitch:
            menu_add_arg(always, host_toggle_enabled, 1,
                         entry && entry->Enabled ? kSwitchOffItem : kSwitchOnItem, argument);
            break;
        case kHostPlace: {
            const char* format = msg_text(kHostPlace);
            // The catalogue text serves as the format and receives the place counted from 1, so
            // the connection in table slot 2 is shown as 3.
            std::snprintf(text, sizeof text, format ? format : "", index + 1);
            menu_add_text(always, host_change_place, 1, text, argument);
            break;
        }
        case kHostSettings:
            menu_add_arg(always, host_positions_screen, 1, kHostSettings, argument);
            break;
        case kHostMain: {
            const char* label = msg_text(kHostMain);
            std::snprintf(text, sizeof text, "%s%s", entry && entry->Main ? "(+)" : "(-)",
                          label ? label : "");
            menu_add_text(always, host_toggle_main, 1, text, argument);
            break;
        }
        default:
            break;
    }
}

// The row behind menu item n: in host mode the n-th row with a host-only
// condition that admits it, otherwise the n-th row of the level without one.
const Descriptor* chosen_row(const Descriptor* rows, int32_t level, bool host, int n) {
    // The first row's level marks the end of the table part: the scan stops at the first row with
    // a lower level. Each table therefore needs such a row at its end.
    const int32_t floor = rows[0].level;
    for (const Descriptor* r = rows; r->level >= floor; ++r) {
        // This count must match the items that descriptor_editor adds, or a choice would run on
        // the wrong row. Host items need a host_only condition and other rows must have none. With
        // row levels 1, 2, 2, 1 and level 1 shown outside host mode, item 2 is the fourth row, as
        // the nested rows are skipped.
        bool counts =
            host ? (r->host_only && r->host_only() == 1) : (r->level == level && !r->host_only);
        if (counts && --n == 0) return r;
    }
    return nullptr;
}

}  // namespace

// Runs one menu level until the user leaves it (0) or a delete row succeeds (kConnectionDeleted).
// A null table or connection also gives 0, without a menu.
int32_t descriptor_editor(int32_t level, const Descriptor* rows, TConnectionTemplate* connection,
                          uint16_t title, int32_t mode) {
    if (!rows || !connection) return 0;
    // One context serves the whole loop. The menu items hold its address, so it must live as long
    // as they can be dispatched.
    EditorContext context{nullptr, connection, mode, nullptr};
    const intptr_t argument = reinterpret_cast<intptr_t>(&context);
    int remembered = 1;
    for (;;) {
        menu_begin();
        menu_title(title);
        // The first row decides for the whole level: if its condition gives 1, only host items are
        // shown, otherwise only the other rows. It is asked again on each pass, so an action may
        // change what the next menu shows.
        const bool host = rows[0].host_only && rows[0].host_only() == 1;
        const int32_t floor = rows[0].level;
        for (const Descriptor* r = rows; r->level >= floor; ++r) {
            if (r->level != level) continue;
            if (host && r->kind == kKindHostItem)
                add_host_item(*r, context);
            else if (!host && r->kind != kKindHostItem)
                menu_add_arg(always, handler_of(r->kind), 1, static_cast<uint16_t>(r->label),
                             argument);
        }
        menu_add_exit();
        // The menu takes a start position counted from 0, while the low byte of its result counts
        // items from 1. Keeping that number returns the cursor to the item just used.
        int result = menu_flex(remembered - 1);
        if (menu_is_exit(result)) return 0;
        // Must come before menu_dispatch, because the handlers read the row from the context.
        context.row = chosen_row(rows, level, host, result & 0xFF);
        int32_t outcome = menu_dispatch(result);
        remembered = result & 0xFF;
        // The connection no longer exists here, so the loop ends before another menu could use the
        // pointer. A refused confirmation gives -1 and the menu simply returns.
        if (context.row && context.row->kind == kKindDelete && outcome == 0)
            return kConnectionDeleted;
    }
}

// Edits a copy, so a cancelled entry leaves the field as it was.
int32_t edit_text(intptr_t argument) {
    EditorContext* context = context_of(argument);
    if (!context) return -1;
    FieldRef f = field_of(*context);
    if (!f.address || f.size < 2) return -1;
    char copy[256] = {};
    std::memcpy(copy, f.address, f.size < sizeof copy ? f.size : sizeof copy - 1);
    const uint8_t limit = text_limit(*context->row, f);
    copy[limit] = 0;
    if (ask_text(static_cast<uint16_t>(context->row->prompt), ">", copy, limit, os::dummy_loop) !=
        0)
        return -1;
    copy[limit] = 0;
    // Clearing the whole field first leaves no tail of a longer old text and supplies the
    // terminating zero.
    std::memset(f.address, 0, f.size);
    std::memcpy(f.address, copy, std::strlen(copy));
    return 0;
}

int32_t edit_submenu(intptr_t argument) {
    EditorContext* context = context_of(argument);
    if (!context) return -1;
    const Descriptor* row = context->row;
    const Descriptor* next = row + 1;
    // The submenu's rows must follow their parent directly, one level deeper; without them there
    // is nothing to show. The nested call takes their level as its floor and so ends at the
    // parent's next sibling.
    if (next->level != row->level + 1) return -1;
    descriptor_editor(next->level, next, context->connection, static_cast<uint16_t>(row->prompt),
                      0);
    return 0;
}

// Offers the rows below the chosen one as values for a four-byte field, with each row's max as the
// value it stands for. A choice is stored at once and the menu is rebuilt with the new mark;
// leaving does not undo it.
int32_t edit_choice(intptr_t argument) {
    EditorContext* context = context_of(argument);
    if (!context) return -1;
    const Descriptor* row = context->row;
    FieldRef f = field_of(*context);
    if (!f.address || f.size != 4) return -1;
    for (;;) {
        menu_begin();
        menu_title(static_cast<uint16_t>(row->prompt));
        const uint32_t value = load_number(f);
        int marked = -1;
        int count = 0;
        // Ends at the first row that is not deeper than the parent. Since item n is later read as
        // row[n], the choices must follow the parent without deeper rows between them.
        for (const Descriptor* r = row + 1; r->level > row->level; ++r, ++count) {
            if (r->level != row->level + 1) continue;
            if (static_cast<uint32_t>(r->max) == value) {
                const char* label = msg_text(static_cast<uint16_t>(r->label));
                char text[msg_slot_size + 4];
                std::snprintf(text, sizeof text, "(+)%s", label ? label : "");
                // With duplicate values every matching row gets the mark, but the cursor starts on
                // the first.
                if (marked < 0) marked = count;
                menu_add_text(always, no_action, 0, text, 0);
            } else {
                menu_add_arg(always, no_action, 0, static_cast<uint16_t>(r->label), 0);
            }
        }
        menu_add_exit();
        int result = menu_flex(marked >= 0 ? marked : 1);
        if (menu_is_exit(result)) return 0;
        int n = result & 0xFF;
        if (n >= 1 && n <= count) store_number(f, static_cast<uint32_t>(row[n].max));
    }
}

// Asks until the number lies within the row's min and max, and stores it only then. With limits 1
// and 10, entering 45 puts "10" into the buffer and 0 puts "1", and the question is asked again,
// so the user confirms the corrected value.
int32_t edit_number(intptr_t argument) {
    EditorContext* context = context_of(argument);
    if (!context) return -1;
    const Descriptor& row = *context->row;
    FieldRef f = field_of(*context);
    // The row's kind and the real field must agree in width, otherwise storing would touch
    // neighbouring bytes or leave part of the field unchanged.
    if (!f.address || f.size != width_of_kind(row.kind)) return -1;
    const uint32_t max = static_cast<uint32_t>(row.max);
    const uint32_t min = static_cast<uint32_t>(row.min);
    // The entry is as wide as the largest allowed value. A stored value with more digits is shown
    // by its leading digits only.
    const unsigned width = digits_of(max);
    char buffer[12] = {};
    put_digits(buffer, width, load_number(f));
    for (;;) {
        if (ask_number(static_cast<uint16_t>(row.prompt), buffer, static_cast<uint8_t>(width),
                       os::dummy_loop) != 0)
            return -1;
        uint32_t v = value_of(buffer);
        if (v > max) {
            put_digits(buffer, width, max);
        } else if (v < min) {
            put_digits(buffer, width, min);
        } else {
            store_number(f, v);
            return 0;
        }
    }
}

int32_t edit_delete(intptr_t argument) {
    EditorContext* context = context_of(argument);
    if (!context) return -1;
    if (ask_confirm_msg(kDeleteQuestion) != 0) return -1;
    // From here on the context's connection must not be used; the result 0 tells descriptor_editor
    // to leave.
    connection_remove(context->connection);
    return 0;
}

// Reads keys directly so that the display shows stars instead of digits. The stored PIN is the
// starting text; the field changes only on Enter, and an empty PIN is accepted.
int32_t edit_pin(intptr_t argument) {
    EditorContext* context = context_of(argument);
    if (!context) return -1;
    FieldRef f = field_of(*context);
    if (!f.address || f.size < 2) return -1;
    const uint8_t limit = text_limit(*context->row, f);
    char digits[256] = {};
    std::memcpy(digits, f.address, f.size < sizeof digits ? f.size : sizeof digits - 1);
    digits[limit] = 0;
    size_t held = std::strlen(digits);

    // The keyboard's earlier state is remembered, and both ways out disable it again if it was
    // disabled before.
    const bool was_enabled = os::_GetStatusKeyBoard() != 0;
    os::_KeyBoardReset();
    os::_KeyBoardEnable();
    char prompt[msg_slot_size] = {};
    msg_copy(prompt, static_cast<uint16_t>(context->row->prompt));
    // "->" and one star per digit held.
    char lower[2 + 256 + 1] = "->";
    // Redraws the line from held alone; with four digits it reads "->****".
    auto show = [&] {
        std::memset(lower + 2, '*', held);
        lower[2 + held] = 0;
        os::display_uni(prompt, lower);
    };
    show();
    for (;;) {
        if (!os::_KeyBoardTest()) continue;
        const unsigned char key = os::_KeyBoardGet();
        if (key == kCancel) {
            if (!was_enabled) os::_KeyBoardDisable();
            return -1;
        }
        if (key == kEnter) {
            std::memset(f.address, 0, f.size);
            // held never exceeds the limit, which is below the field size, so the cleared last
            // byte still ends the text.
            std::memcpy(f.address, digits, held);
            if (!was_enabled) os::_KeyBoardDisable();
            return 0;
        }
        // Digits beyond the limit fall through to the last branch and are ignored.
        if (key >= '0' && key <= '9' && held < limit) {
            digits[held++] = static_cast<char>(key);
            digits[held] = 0;
        } else if (key == kClear && held > 0) {
            digits[--held] = 0;
        } else {
            continue;
        }
        // The screen changes only with the digits held.
        show();
    }
}

// Edits seconds after midnight as four digits of hours and minutes. 86340 is shown as "2359", and
// entering 0830 stores 8 * 3600 + 30 * 60 = 30600. Seconds within a minute are dropped on storing.
int32_t edit_time(intptr_t argument) {
    EditorContext* context = context_of(argument);
    if (!context) return -1;
    FieldRef f = field_of(*context);
    if (!f.address || f.size != 4) return -1;
    const uint32_t seconds = load_number(f);
    // Hours and minutes with two digits each; a stored value beyond a day
    // shows its first four digits.
    char all[24];
    std::snprintf(all, sizeof all, "%02u%02u", seconds / 3600, seconds % 3600 / 60);
    char buffer[5] = {};
    std::memcpy(buffer, all, 4);
    for (;;) {
        if (ask_number(static_cast<uint16_t>(context->row->prompt), buffer, 4, os::dummy_loop) != 0)
            return -1;
        // All four digits are required, as "830" would not say where the hours end; a shorter
        // entry is asked again.
        if (std::strlen(buffer) < 4) continue;
        const uint32_t v = value_of(buffer);
        // The minutes need their own test because 1260 lies below 2359 yet is no time of day.
        if (v > 2359 || v % 100 > 59 || v / 100 > 23) {
            notice_continue(kBadTime);
            std::strcpy(buffer, "0000");
            continue;
        }
        store_number(f, v / 100 * 3600 + v % 100 * 60);
        return 0;
    }
}

int32_t edit_sim(intptr_t argument) {
    EditorContext* context = context_of(argument);
    if (!context || !context->connection) return -1;
    // The SIM choice whatever field the row names.
    const FieldRef f = connection_field(context->connection, Field::SimChoice);
    if (!f.address || f.size != 1) return -1;
    uint8_t& choice = *static_cast<uint8_t*>(f.address);
    int remembered = choice + 1;
    static uint8_t flags[3];
    for (;;) {
        menu_begin();
        menu_title(kSimTitle);
        for (unsigned i = 0; i < 3; ++i) {
            flags[i] = choice == i ? 1 : 0;
            menu_add_toggle(&flags[i], kSimItems[i]);
        }
        menu_add_exit();
        int result = os::Menu_Rus(menu_text, remembered - 1);
        if (menu_is_exit(result)) return 0;
        menu_dispatch(result);
        choice = static_cast<uint8_t>((result & 0xFF) - 1);
        remembered = result & 0xFF;
    }
}

}  // namespace app
