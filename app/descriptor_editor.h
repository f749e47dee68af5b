// The connection editors: one menu engine driven by a table of descriptors,
// one table per connection type (descriptor_tables.h). A descriptor names a
// menu item, the kind of value behind it, the field it edits and the field's
// limits; the engine shows the rows of one level as a menu, runs the handler
// of the chosen kind and shows the menu again until the operator leaves it or
// deletes the connection.
//
// Opened from a host screen (host_mode set) the same table shows instead the
// four host items of the connection in that screen's host table.
#pragma once

#include <cstdint>

#include "connections.h"
#include "host_tables.h"
#include "menu_builder.h"

namespace app {

using ConnEditors::TConnectionTemplate;

// Handler of a row.
enum DescriptorKind : int32_t {
    kKindText = 0,      // edit_text
    kKindSubmenu = 1,   // edit_submenu: the rows of the next level
    kKindChoice = 2,    // edit_choice: the choice list and its choices
    kKindNumber8 = 3,   // edit_number, 8-bit field
    kKindNumber16 = 4,  // edit_number, 16-bit field
    kKindNumber32 = 5,  // edit_number, 32-bit field
    kKindHosts6 = 6,    // 6, 7, 8: the host positions list
    kKindHosts7 = 7,
    kKindHosts8 = 8,
    kKindDelete = 9,     // edit_delete
    kKindPin = 10,       // edit_pin: hidden digit entry
    kKindTime = 11,      // edit_time: HHMM into seconds after midnight
    kKindSim = 12,       // edit_sim: SIM card choice
    kKindHostItem = 13,  // host item: bound by its label
};

// The field a row edits: Field, of connection_fields.h.

// One table row. A table ends with a row whose level is below the level of
// its first row (-1 in every table).
struct Descriptor {
    int32_t level;   // 0: the connection's top menu
    int32_t kind;    // DescriptorKind
    int32_t label;   // message of the item text
    int32_t prompt;  // message of the entry's prompt or the submenu's title
    Field field;
    int32_t min;
    int32_t max;              // largest value, longest text, or the value a choice stores
    MenuCondition host_only;  // host items: the host-mode test; otherwise null
};

// The argument every item of an editor menu gets: the row chosen, filled by
// the engine just before the item's action runs.
struct EditorContext {
    const Descriptor* row;
    TConnectionTemplate* connection;
    int32_t mode;  // 0 connections screen, 1 collection hosts, 2 authorisation hosts
    // The host position a position editor works on; null in connection editors.
    HostPosition* position;
};

// Set while an editor is opened from a host screen.
extern uint8_t host_mode;
// 1 while host_mode is set.
uint8_t host_only();

// Result of an editor whose connection was deleted.
constexpr int32_t kConnectionDeleted = -20;

// 0 when the operator leaves the menu; kConnectionDeleted when the connection
// was deleted (it no longer exists then).
int32_t descriptor_editor(int32_t level, const Descriptor* rows, TConnectionTemplate* connection,
                          uint16_t title, int32_t mode);

// The handlers; each takes the address of an EditorContext and returns 0 when
// a value was stored or the action was done, -1 when the operator abandoned it
// or it was refused.
int32_t edit_text(intptr_t context);
int32_t edit_submenu(intptr_t context);
int32_t edit_choice(intptr_t context);
int32_t edit_number(intptr_t context);
int32_t edit_delete(intptr_t context);
int32_t edit_pin(intptr_t context);
int32_t edit_time(intptr_t context);
int32_t edit_sim(intptr_t context);

// Writes value in decimal into buffer as the starting digits of a number
// entry: at most width digits (the leading ones) and a terminating zero.
void put_digits(char* buffer, unsigned width, uint32_t value);

// An action that does nothing: items whose work the screen does after the
// dispatch.
int32_t no_action(intptr_t);

}  // namespace app
