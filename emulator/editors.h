// What the input editors share: the keypad state they take over and give
// back, the idle call and the terminal keys they react to.
#pragma once

#include "keyboard.h"
#include "mirtel.h"

namespace mirtel {

constexpr bool is_digit_key(unsigned char key) {
    return key >= '0' && key <= '9';
}

// Remembers the enabled flag, then empties the queue and enables the keypad.
inline unsigned char editor_take_keypad() {
    const unsigned char was_enabled = _GetStatusKeyBoard();
    _KeyBoardReset();
    _KeyBoardEnable();
    return was_enabled;
}

// Gives the keypad back: disabled again if it was disabled on entry.
inline void editor_restore_keypad(unsigned char was_enabled) {
    if (!was_enabled) _KeyBoardDisable();
}

// A missing idle function never asks to stop.
inline unsigned char editor_idle(MirtelIdleFn idle) {
    return idle ? idle() : 0;
}

}  // namespace mirtel
