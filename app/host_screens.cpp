/*
 * Shows the connections and the two host tables as menus and builds each menu again from the live
 * data on every pass, so a rename, move or deletion shows at once. The connections screen adds
 * through connection_add and opens editors with mode 0; the other two share host_screen and open
 * them with mode 1 or 2. The host item actions receive the editor's context, turn its mode into a
 * table and find the connection's entry there before changing it. Screens remember a 1-based item,
 * while menu_flex takes a 0-based one.
 */
#include "host_screens.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "auto_collect.h"
#include "catalogue.h"
#include "descriptor_editor.h"
#include "menu_builder.h"
#include "os.h"
#include "settings.h"
#include "value_entry.h"

namespace app {
namespace {

constexpr uint16_t kConnectionsTitle = 994;  // "Подключения"
constexpr uint16_t kAddItem = 997;           // "Добавить"
constexpr uint16_t kTypeMenuTitle = 1071;    // "Исход. подкл."
constexpr uint16_t kNameEntry = 1016;        // "Назв. соединения"
constexpr uint8_t kNameLength = 21;
constexpr uint16_t kLimitTop = 1075;      // "Добавл. невозможно"
constexpr uint16_t kLimitMessage = 1077;  // "Превышено кол-во" / "подключений"
constexpr uint16_t kRefusalMessage = 1101;  // "Подключение не" / "поддерживается"
constexpr uint16_t kPlaceEntry = 1057;      // "Введите позицию:"
constexpr uint16_t kMainMark = 1350;        // "(O)"
constexpr uint16_t kAutoCollectItem = 456;  // "АвтоИнкассация"
constexpr uint16_t kDelayItem = 149;        // "Интервал А/Задерж."

// The types the add screen offers, in its order, with their item texts.
struct OfferedType {
    uint16_t message;
    int32_t type;
};
// The menu position picks the row, not the type number: choosing item 5 creates type 13. The order
// here is therefore the order on the screen.
constexpr OfferedType kOffered[] = {
    {1064, 1},   // "Внутр. модем"
    {1063, 2},   // "Внешн. модем"
    {1066, 3},   // "Внутр. GSM"
    {1065, 4},   // "Внешн. GSM"
    {1067, 13},  // "Внешн. GPRS"
    {1068, 14},  // "Внутр. GPRS"
    {1000, 15},  // "Ethernet"
    {1069, 5},   // "Прям.соед.по COM"
};
constexpr int kOfferedCount = sizeof kOffered / sizeof kOffered[0];

// A notice with a top line on small-font row 0, a message on the mid-size
// rows and "Продолжить - VAL" blinking until Enter; the screen stays.
void enter_notice(uint16_t top, uint16_t message) {
    os::ClearScreen();
    if (top) {
        char line[msg_slot_size] = {};
        int length = msg_copy(line, top);
        // The row is treated as 18 cells wide: a line of 10 starts at cell 4, one of 18 or more at
        // cell 0.
        int cell = length < 18 ? (18 - length) / 2 : 0;
        os::display_small(line, 0, static_cast<unsigned char>(cell), 0);
    }
    msg_show(message);
    continue_prompt(false);
}

EditorContext* context_of(intptr_t argument) {
    return reinterpret_cast<EditorContext*>(argument);
}

// Entries in use in a host table: one per connection.
int entries_in_use() {
    // The list's count serves both tables, because connections enter and leave them together with
    // the list.
    return static_cast<int>(connection_list.count);
}

// What differs between the two host tables' screens. The mode must be the one that
// host_table_of_mode maps to this table, since the host item actions find their table from the
// mode alone.
struct HostScreen {
    HostEntry* table;
    uint16_t title;
    int32_t mode;
    bool collection_items;
};

int32_t host_screen(const HostScreen& screen) {
    host_mode = 1;
    int remembered = 1;
    for (;;) {
        menu_begin();
        menu_title(screen.title);
        const int n = entries_in_use();
        for (int i = 0; i < n; ++i) {
            const HostEntry& entry = screen.table[i];
            const char* main_mark = entry.Main == 1 ? msg_text(kMainMark) : "";
            char text[64] = {};
            // A switched-on main connection named Office reads "(+)Office (O)". A longer text is
            // cut to the buffer.
            std::snprintf(text, sizeof text, "(%c)%s %s", entry.Enabled == 1 ? '+' : '-',
                          entry.Connection ? entry.Connection->Name : "",
                          main_mark ? main_mark : "");
            // The item has no action of its own; the editor is opened below, after the dispatch,
            // because its result decides which item is remembered.
            menu_add_text(always, no_action, 1, text, 0);
        }
        if (screen.collection_items) {
            menu_add(always, auto_collect_screen, 1, kAutoCollectItem);
            menu_add(always, delay_entry, 1, kDelayItem);
        }
        menu_add_exit();
        const int result = menu_flex(remembered - 1);
        if (menu_is_exit(result)) {
            settings_save();
            return 0;
        }
        const int r = result & 0xFF;
        remembered = r;
        menu_dispatch(result);
        // Items after the n connections, such as automatic collection, have already run in
        // menu_dispatch and must not index the table.
        if (r >= 1 && r <= n) {
            TConnectionTemplate* c = screen.table[r - 1].Connection;
            // A deleted connection must not be looked at again, so the item number just stays as
            // it was.
            if (c && c->Edit(screen.mode) != kConnectionDeleted) {
                // The editor may have moved the entry, so the highlight follows it: an entry moved
                // from place 0 to place 2 is remembered as item 3.
                int place = host_table_find(screen.table, c);
                if (place >= 0) remembered = place + 1;
            }
        }
    }
}

}  // namespace

HostEntry* host_table_of_mode(int32_t mode) {
    if (mode == 1) return collect_hosts;
    if (mode == 2) return auth_hosts;
    return nullptr;
}

int32_t connections_screen(intptr_t) {
    host_mode = 0;
    int remembered = 1;
    for (;;) {
        menu_begin();
        menu_title(kConnectionsTitle);
        // The action gets the address of remembered so that it can set the highlight back to item
        // 1 when the new connection is dropped.
        menu_add_arg(always, connection_add, 1, kAddItem, reinterpret_cast<intptr_t>(&remembered));
        const int n = static_cast<int>(connection_list.count);
        for (int i = 0; i < n; ++i)
            menu_add_text(always, no_action, 1, connection_list.slots[i]->Name, 0);
        menu_add_exit();
        const int result = menu_flex(remembered - 1);
        if (menu_is_exit(result)) return 0;
        const int r = result & 0xFF;
        remembered = r;
        const int32_t outcome = menu_dispatch(result);
        if (r == 1) {
            // Item 1 is the add item, so the connection in slot i is item i + 2 and the newest, in
            // slot count - 1, is item count + 1.
            if (outcome == 0) remembered = static_cast<int>(connection_list.count) + 1;
        } else if (r >= 2 && r <= n + 1) {
            // After a deletion the highlight goes to the item above, which for the first
            // connection is the add item.
            if (connection_list.slots[r - 2]->Edit(0) == kConnectionDeleted) remembered = r - 1;
        }
    }
}

// With other names "GPRS" and "GPRS2" and d "GPRS", the counts are 0 and 2 and the result is
// "GPRS3". With "GPRS" alone it is "GPRS1". The result is cut to size.
void connection_suggest_name(char* out, unsigned size, const char* d,
                             const TConnectionTemplate* skip) {
    if (!out || size == 0) return;
    const size_t d_length = std::strlen(d);
    bool counted = false;
    long long highest = 0;
    for (int32_t i = 0; i < connection_list.count; ++i) {
        const TConnectionTemplate* other = connection_list.slots[i];
        if (other == skip || std::strncmp(other->Name, d, d_length) != 0) continue;
        const char* rest = other->Name + d_length;
        long long count = 0;
        bool digits = true;
        for (const char* p = rest; *p; ++p) {
            if (*p < '0' || *p > '9') {
                digits = false;
                break;
            }
            // A long run of digits counts as the most an int holds.
            count = count * 10 + (*p - '0');
            // The cap is one below the largest int, so that highest + 1 still fits the %i below.
            if (count > 2147483646) count = 2147483646;
        }
        // A name such as "GPRS new" merely begins with d and takes no number.
        if (!digits) continue;
        if (!counted || count > highest) highest = count;
        counted = true;
    }
    if (!counted)
        std::snprintf(out, size, "%s", d);
    else
        std::snprintf(out, size, "%s%i", d, static_cast<int>(highest + 1));
}

int32_t connection_add(intptr_t remembered_item) {
    int* remembered = reinterpret_cast<int*>(remembered_item);
    if (connection_list.count >= kMaxConnections) {
        enter_notice(kLimitTop, kLimitMessage);
        return -1;
    }
    menu_begin();
    menu_title(kTypeMenuTitle);
    for (const OfferedType& t : kOffered) menu_add(always, no_action, 1, t.message);
    menu_add_exit();
    const int result = menu_flex(0);
    if (menu_is_exit(result)) return -1;
    const int chosen = result & 0xFF;
    if (chosen < 1 || chosen > kOfferedCount) return -1;
    TConnectionTemplate* c = connection_create(kOffered[chosen - 1].type);
    if (!c) return -1;
    // The list comes first: host_entry_init fills the table entries at index count - 1, which must
    // already count this connection.
    connection_list_add(c);
    host_entry_init(c);

    os::ClearScreen();
    char d[sizeof c->Name] = {};
    std::memcpy(d, c->Name, sizeof d - 1);
    char name[sizeof c->Name] = {};
    // The new connection is in the list under its default name by now, so it is passed as skip;
    // otherwise it would count as a name already taken.
    connection_suggest_name(name, sizeof name, d, c);
    for (;;) {
        if (ask_text(kNameEntry, ">", name, kNameLength, os::dummy_loop) != 0) {
            // Abandoning the name entry undoes the whole addition, including both table entries.
            connection_remove(c);
            if (remembered) *remembered = 1;
            return kConnectionDeleted;
        }
        if (name[0] != 0) break;
        // An empty name is not accepted: the default name, without any number, is put into the
        // entry and asked again.
        std::memcpy(name, d, sizeof name);
    }
    // The copy below brings no closing zero, so the zeroed array supplies it and keeps no tail of
    // a longer default name.
    std::memset(c->Name, 0, sizeof c->Name);
    std::memcpy(c->Name, name, std::strlen(name));
    return c->Edit(0);
}

int32_t collect_screen(intptr_t) {
    return host_screen({collect_hosts, 127, 1, true});  // 127 "Инкассация"
}

int32_t auth_screen(intptr_t) {
    return host_screen({auth_hosts, 558, 2, false});  // 558 "Авторизация"
}

int32_t host_toggle_enabled(intptr_t argument) {
    EditorContext* context = context_of(argument);
    if (!context) return 0;
    HostEntry* table = host_table_of_mode(context->mode);
    if (!table) return 0;
    const int i = host_table_find(table, context->connection);
    if (i < 0) return 0;
    // Authorisation takes only connections of class IP; for others the switch is refused with a
    // notice, whichever way it would go.
    if (context->mode == 2) {
        if (connection_class_of(context->connection) != ConnClass::IP) {
            enter_notice(0, kRefusalMessage);
            return -1;
        }
    }
    table[i].Enabled = table[i].Enabled == 0 ? 1 : 0;
    return 0;
}

int ask_place_among(int current, int count, uint8_t width) {
    char buffer[4] = {};
    // The buffer holds three digits and the closing zero.
    if (width > 3) width = 3;
    put_digits(buffer, width, static_cast<uint32_t>(current + 1));
    for (;;) {
        if (ask_number(kPlaceEntry, buffer, width, os::dummy_loop) != 0) return -1;
        // With a count of 3, "07" comes back as "03" and "00" as "01", each asked again, while
        // "02" returns 1.
        const int value = std::atoi(buffer);
        if (value > count)
            put_digits(buffer, width, static_cast<uint32_t>(count));
        else if (value < 1)
            put_digits(buffer, width, 1);
        else
            return value - 1;
    }
}

int32_t host_change_place(intptr_t argument) {
    EditorContext* context = context_of(argument);
    if (!context) return 0;
    HostEntry* table = host_table_of_mode(context->mode);
    if (!table) return 0;
    const int i = host_table_find(table, context->connection);
    if (i < 0) return 0;
    // The limit is the number of entries in use, not the table's size, so an entry cannot land
    // among the free ones and leave a gap.
    const int to = ask_place_among(i, entries_in_use(), 2);
    if (to >= 0) host_table_move(table, to, i);
    return 0;
}

int32_t host_toggle_main(intptr_t argument) {
    EditorContext* context = context_of(argument);
    if (!context) return 0;
    HostEntry* table = host_table_of_mode(context->mode);
    if (!table) return 0;
    // The other marks go first, which keeps at most one main connection per table. Switching off
    // the current one leaves none.
    for (int k = 0; k < kMaxConnections; ++k)
        if (table[k].Connection != context->connection) table[k].Main = 0;
    const int i = host_table_find(table, context->connection);
    if (i < 0) return 0;
    table[i].Main = table[i].Main == 0 ? 1 : 0;
    return 0;
}

}  // namespace app
