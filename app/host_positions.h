// The host positions of one connection's entry in a host table: the list of
// the eight positions in their order, and the editor of one position, which
// switches it, moves it, marks the main host and takes its host ID,
// telephone number, address and port.
#pragma once

#include <cstdint>

#include "host_tables.h"

namespace app {

// The list, opened from the host item "Настройки хостов" with the editor's
// context; -1 when the context's mode is not 1 or 2, otherwise 0 when the
// operator leaves it.
int32_t host_positions_screen(intptr_t context);

// The editor of position p of the connection's entry, one per class. mark is
// the main-host mark to edit (a copy). Returns the place of p in order when
// the operator leaves it, 0 ... 7.
int dialup_position_editor(int p, HostPosition* position, int32_t mode,
                           TConnectionTemplate* connection, int16_t* order, uint8_t* mark);
int ip_position_editor(int p, HostPosition* position, int32_t mode, TConnectionTemplate* connection,
                       int16_t* order, uint8_t* mark);
int ppp_position_editor(int p, HostPosition* position, int32_t mode,
                        TConnectionTemplate* connection, int16_t* order, uint8_t* mark);

// The place entry: the new place 0 ... 7, or current when abandoned.
int ask_place(int current);

}  // namespace app
