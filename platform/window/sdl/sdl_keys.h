// SDL key events to the virtual-key numbers the terminal's key table is
// indexed by.
#pragma once

#include <SDL.h>

namespace pw {

// The virtual-key number of a key-down; 0xFF for a key that has none.
unsigned sdl_virtual_key(const SDL_Keysym& key);
// Whether the key-down arrives as a system key: any key while Alt is held,
// and F10, which the original system also treats as a menu key.
bool sdl_system_key(const SDL_Keysym& key);

}  // namespace pw
