// Placeholder until the keypad is built: no keys reach the terminal.
#include "keyboard.h"

#include "mirtel.h"

extern "C" {
MirtelKeyboardHook OnKeyboardTest = nullptr;
unsigned char _KeyBoardTest(void) {
    return 0;
}
unsigned char _KeyBoardGet(void) {
    return 0;
}
void _KeyBoardReset(void) {}
void _KeyBoardEnable(void) {}
void _KeyBoardDisable(void) {}
unsigned char _GetStatusKeyBoard(void) {
    return 1;
}
void FirstInitKeyBoard(void) {}
unsigned char GetChar(MirtelIdleFn) {
    return 255;
}
MirtelCollFn SetIsNeedToCallColl(MirtelCollFn callback) {
    return callback;
}
}

namespace mirtel {
void KeyBoardPut(unsigned) {}
void keyboard_load() {}
void keyboard_mark_initialised() {}
}  // namespace mirtel
