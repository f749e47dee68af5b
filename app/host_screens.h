// The three screens behind the main menu's items: the connections list with
// adding, and the collection and authorisation host tables; and the actions
// of the host items that an editor shows in host mode.
#pragma once

#include <cstdint>

#include "host_tables.h"

namespace app {

// The main-menu screens; each returns 0.
int32_t connections_screen(intptr_t);
int32_t collect_screen(intptr_t);
int32_t auth_screen(intptr_t);

// The add screen; its argument is the address of the connections screen's
// remembered item (an int). -1 when nothing was added, -20 when the new
// connection was dropped again, otherwise the result of its Edit.
int32_t connection_add(intptr_t remembered_item);

// The name offered for a new connection with default name d: d, or d followed
// by one more than the highest number that follows d in the other names.
void connection_suggest_name(char* out, unsigned size, const char* d,
                             const TConnectionTemplate* skip);

// The table of an editor mode: 1 collection, 2 authorisation, else null.
HostEntry* host_table_of_mode(int32_t mode);

// Actions of the host items; their argument is the editor's context.
int32_t host_toggle_enabled(intptr_t context);
int32_t host_change_place(intptr_t context);
int32_t host_toggle_main(intptr_t context);

// The place entry of an entry or a position among `count`: 1057 "Введите
// позицию:" with current + 1 in `width` digits; a place above count or below
// 1 is put back into the entry and asked again. The place taken
// (0 ... count - 1), or -1 when abandoned.
int ask_place_among(int current, int count, uint8_t width);

}  // namespace app
