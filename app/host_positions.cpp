/*
 * Shows the host positions of a connection as a menu and edits the one chosen. The screen finds
 * the connection's entry in the host table of the current mode, lists the positions in the
 * sequence held in Order, and opens the editor that fits the connection's class. The three public
 * editors share one menu loop, which changes the position and the order in place. The main-host
 * mark is edited as a copy instead, and the screen writes it back after the editor returns. Two
 * numberings run through the code: a position is an index into Positions, a place is an index into
 * Order.
 */
#include "host_positions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "catalogue.h"
#include "descriptor_editor.h"
#include "host_screens.h"
#include "menu_builder.h"
#include "os.h"
#include "value_entry.h"

namespace app {
namespace {

// The formats are filled with snprintf, so the message text must keep these conversions in this
// order: a character, a number, a string.
constexpr uint16_t kHostLine = 1047;       // "(%c)Хост %i %s"
constexpr uint16_t kMainHostMark = 1289;   // "(осн.)"
constexpr uint16_t kEditorTitle = 454;     // "Настройки Хоста"
constexpr uint16_t kSwitchOff = 1050;      // "Выключить хост"
constexpr uint16_t kSwitchOn = 1051;       // "Включить хост"
constexpr uint16_t kPlaceItem = 1056;      // "Изм.позицию(тек.%i)"
constexpr uint16_t kMainHostItem = 1288;   // "Основной хост"
constexpr uint16_t kHostIdItem = 159;      // "ID Хоста"
constexpr uint16_t kPhoneItem = 160;       // "#ТЛФ Хоста"
constexpr uint16_t kPhoneEntryItem = 101;  // "Введите # ТЛФ"
constexpr uint16_t kAddressItem = 920;     // "Address"
constexpr uint16_t kPortItem = 921;        // "Port"
constexpr uint16_t kNoPhone = 1098;        // "Не введен" / "#ТЛФ хоста"
constexpr uint16_t kNoAddress = 1099;      // "Не введен" / "адрес хоста"
constexpr uint16_t kNoPort = 1100;         // "Не введен" / "порт хоста"

// The entries of a position, edited by the connection editors' handlers.
constexpr Descriptor kHostIdRow{0, kKindText, 0, 1087, Field::HostId, 0, 63, nullptr};
// These rows go straight to an entry handler and never form a menu, so they have no label and need
// no closing row.
constexpr Descriptor kPhoneRow{0, kKindText, 0, 101, Field::Phone, 0, 20, nullptr};
constexpr Descriptor kAddressRow{0, kKindText, 0, 920, Field::Address, 0, 31, nullptr};
// The smallest entry is 1, which leaves 0 to mean that no port was entered; switch_position relies
// on this.
constexpr Descriptor kPortRow{0, kKindNumber16, 0, 921, Field::IpPort, 1, 65535, nullptr};

enum class PositionClass { Dialup, Ip, Ppp };

// What a position editor's item does after the dispatch.
enum class Work { Switch, Place, Mark, HostId, Phone, Address, Port };

// Switches position p on or off; switching on may be refused with a notice.
void switch_position(PositionClass kind, HostPosition* position, int32_t mode,
                     TConnectionTemplate* c) {
    // Switching off needs no checks, so an incomplete position can always be taken out of use.
    if (position->Enabled != 0) {
        position->Enabled = 0;
        return;
    }
    switch (kind) {
        case PositionClass::Dialup:
            // A phone number is required unless the line is direct, or the connection is incoming
            // and the mode is 1, the collection hosts.
            if (position->Phone[0] == 0 && !c->IsDirectLine() && !(mode == 1 && c->IsIncoming())) {
                notice_timed(kNoPhone);
                return;
            }
            break;
        case PositionClass::Ip:
            if (position->Address[0] == 0) {
                notice_timed(kNoAddress);
                return;
            }
            if (position->IpPort == 0) {
                notice_timed(kNoPort);
                return;
            }
            break;
        case PositionClass::Ppp:
            break;
    }
    position->Enabled = 1;
}

// Calls a connection editor's handler on a position by setting the context's position. The context
// lives on the stack and is lent only for the call. The result is dropped, since the menu is
// redrawn from the stored values either way.
void run_entry(const Descriptor& row, HostPosition* position, int32_t mode,
               TConnectionTemplate* c) {
    EditorContext context{&row, c, mode, position};
    const intptr_t argument = reinterpret_cast<intptr_t>(&context);
    if (row.kind == kKindText)
        edit_text(argument);
    else
        edit_number(argument);
}

// Loops until the operator leaves, rebuilding the menu each time so that new values show. Returns
// the place where position p then stands, which differs from the starting place if it was moved.
int position_editor(PositionClass kind, int p, HostPosition* position, int32_t mode,
                    TConnectionTemplate* c, int16_t* order, uint8_t* mark) {
    int remembered = 1;
    // Runs parallel to the menu: work[0] belongs to item 1. Every item added must be followed by
    // its entry here, or later choices would run the wrong step.
    Work work[kMenuItems] = {};
    for (;;) {
        int items = 0;
        menu_begin();
        char number[4];
        put_digits(number, 1, static_cast<uint32_t>(p + 1));
        menu_title_ex(kEditorTitle, number);
        menu_add_arg(always, no_action, 1, position->Enabled ? kSwitchOff : kSwitchOn, 0);
        work[items++] = Work::Switch;
        char place_text[msg_slot_size + 8] = {};
        const char* place_format = msg_text(kPlaceItem);
        // Places count from 0 inside and from 1 on the screen, so place 2 is shown as 3.
        std::snprintf(place_text, sizeof place_text, place_format ? place_format : "",
                      position_place_of(order, p) + 1);
        menu_add_text(always, no_action, 1, place_text, 0);
        work[items++] = Work::Place;
        // The toggle works on the caller's mark through the pointer, so nothing is left to do for
        // it after the dispatch.
        menu_add_toggle(mark, kMainHostItem);
        work[items++] = Work::Mark;
        if (mode == 1) {
            menu_add(always, no_action, 1, kHostIdItem);
            work[items++] = Work::HostId;
        }
        switch (kind) {
            case PositionClass::Dialup:
                if (!c->IsIncoming() && !c->IsDirectLine()) {
                    menu_add(always, no_action, 1, kPhoneItem);
                    work[items++] = Work::Phone;
                }
                break;
            case PositionClass::Ppp:
                menu_add(always, no_action, 1, kPhoneEntryItem);
                work[items++] = Work::Phone;
                // A PPP position has a phone number as well as the address and port of an IP one.
                [[fallthrough]];
            case PositionClass::Ip:
                menu_add(always, no_action, 1, kAddressItem);
                work[items++] = Work::Address;
                menu_add(always, no_action, 1, kPortItem);
                work[items++] = Work::Port;
                break;
        }
        menu_add_exit();
        // The menu takes its starting item counted from 0, while results and remembered count from
        // 1.
        const int result = os::Menu_Rus(menu_text, remembered - 1);
        if (menu_is_exit(result)) return position_place_of(order, p);
        menu_dispatch(result);
        const int r = result & 0xFF;
        remembered = r;
        // Guards the index into work; a result outside the items just shows the menu again.
        if (r < 1 || r > items) continue;
        switch (work[r - 1]) {
            case Work::Switch:
                switch_position(kind, position, mode, c);
                break;
            case Work::Place: {
                const int i = position_place_of(order, p);
                const int j = ask_place(i);
                // An abandoned entry gives back the current place, so the order is touched only by
                // a real change.
                if (j != i) position_move(order, j, i);
                break;
            }
            case Work::Mark:
                break;
            case Work::HostId:
                run_entry(kHostIdRow, position, mode, c);
                break;
            case Work::Phone:
                run_entry(kPhoneRow, position, mode, c);
                break;
            case Work::Address:
                run_entry(kAddressRow, position, mode, c);
                break;
            case Work::Port:
                run_entry(kPortRow, position, mode, c);
                break;
        }
    }
}

using Editor = int (*)(int, HostPosition*, int32_t, TConnectionTemplate*, int16_t*, uint8_t*);

// Any class other than PPP and IP gets the dial-up editor.
Editor editor_of(const TConnectionTemplate* c) {
    switch (connection_class_of(c)) {
        case ConnClass::PPP:
            return ppp_position_editor;
        case ConnClass::IP:
            return ip_position_editor;
        default:
            return dialup_position_editor;
    }
}

}  // namespace

int dialup_position_editor(int p, HostPosition* position, int32_t mode,
                           TConnectionTemplate* connection, int16_t* order, uint8_t* mark) {
    return position_editor(PositionClass::Dialup, p, position, mode, connection, order, mark);
}

int ip_position_editor(int p, HostPosition* position, int32_t mode, TConnectionTemplate* connection,
                       int16_t* order, uint8_t* mark) {
    return position_editor(PositionClass::Ip, p, position, mode, connection, order, mark);
}

int ppp_position_editor(int p, HostPosition* position, int32_t mode,
                        TConnectionTemplate* connection, int16_t* order, uint8_t* mark) {
    return position_editor(PositionClass::Ppp, p, position, mode, connection, order, mark);
}

// Turns the negative result of an abandoned entry into the current place, so callers only compare
// places.
int ask_place(int current) {
    const int place = ask_place_among(current, kHostPositions, 1);
    return place < 0 ? current : place;
}

// Takes the address of an EditorContext, like the row handlers. Returns -1 when the context,
// connection, host table or the connection's entry in it is missing, and 0 when the operator
// leaves.
int32_t host_positions_screen(intptr_t argument) {
    auto* context = reinterpret_cast<EditorContext*>(argument);
    if (!context || !context->connection) return -1;
    HostEntry* table = host_table_of_mode(context->mode);
    if (!table) return -1;
    const int index = host_table_find(table, context->connection);
    if (index < 0) return -1;
    HostEntry& e = table[index];
    const uint16_t title = context->row ? static_cast<uint16_t>(context->row->prompt) : 1003;
    int remembered = 1;
    for (;;) {
        menu_begin();
        menu_title(title);
        const char* line_format = msg_text(kHostLine);
        // Copied because msg_text is called again for the main-host mark before the format is
        // used.
        char format[msg_slot_size] = {};
        std::snprintf(format, sizeof format, "%s", line_format ? line_format : "");
        for (int k = 0; k < kHostPositions; ++k) {
            const int p = e.Order[k];
            // A number out of range in Order is drawn with a minus and no mark, without reading
            // Positions or PosMain; choosing it redraws the menu.
            const bool valid = p >= 0 && p < kHostPositions;
            const char* main_mark = valid && e.PosMain[p] == 1 ? msg_text(kMainHostMark) : "";
            char text[msg_slot_size + 16] = {};
            std::snprintf(text, sizeof text, format, valid && e.Positions[p].Enabled ? '+' : '-',
                          p + 1, main_mark ? main_mark : "");
            menu_add_text(always, no_action, 1, text, 0);
        }
        menu_add_exit();
        const int result = os::Menu_Rus(menu_text, remembered - 1);
        if (menu_is_exit(result)) return 0;
        menu_dispatch(result);
        const int r = result & 0xFF;
        remembered = r;
        if (r < 1 || r > kHostPositions) continue;
        const int p = e.Order[r - 1];
        if (p < 0 || p >= kHostPositions) continue;
        // A copy, so that the other positions' marks can be adjusted together with this one.
        uint8_t mark = e.PosMain[p];
        const int place = editor_of(context->connection)(p, &e.Positions[p], context->mode,
                                                         context->connection, e.Order, &mark);
        // The cursor follows the position: if it was moved from place 0 to place 2, item 3 is
        // selected next.
        remembered = place + 1;
        if (mark != e.PosMain[p]) {
            // Clearing all marks first leaves at most one main host. Removing the mark from the
            // main host leaves none.
            for (uint8_t& m : e.PosMain) m = 0;
            e.PosMain[p] = mark;
        }
    }
}

}  // namespace app
