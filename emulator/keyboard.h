// The keypad: key translation, the key queue and its lock.
#pragma once

namespace mirtel {

// Window thread: one key-down with its virtual-key number (below 256).
void KeyBoardPut(unsigned vk);
// Library start: the lock, the translation table, FirstInitKeyBoard.
void keyboard_load();
// End of FirstInit: from now on FirstInitKeyBoard blanks its three cells.
void keyboard_mark_initialised();

}  // namespace mirtel
