/*
 * Translates an SDL key event into a virtual-key number and tells whether it counts as a system
 * key. The lookup keeps no state: it depends only on the keysym's symbol, scancode and modifiers.
 * Ranges of consecutive scancodes are computed by subtraction, and the remaining keys come from
 * two tables searched from the front.
 */
#include "sdl_keys.h"

#include "virtual_keys.h"

namespace pw {
namespace {

// Several scancodes may share one number, as left and right Shift do, so the table cannot be read
// backwards to find the key pressed.
struct ScancodeKey {
    SDL_Scancode scancode;
    unsigned vk;
};

// Keys named by their place on the keyboard. The punctuation keys carry the
// numbers of a US layout.
constexpr ScancodeKey kKeys[] = {
    {SDL_SCANCODE_BACKSPACE, vk::kBack},
    {SDL_SCANCODE_TAB, vk::kTab},
    {SDL_SCANCODE_RETURN, vk::kReturn},
    {SDL_SCANCODE_KP_ENTER, vk::kReturn},
    {SDL_SCANCODE_RETURN2, vk::kReturn},
    {SDL_SCANCODE_LSHIFT, vk::kShift},
    {SDL_SCANCODE_RSHIFT, vk::kShift},
    {SDL_SCANCODE_LCTRL, vk::kControl},
    {SDL_SCANCODE_RCTRL, vk::kControl},
    {SDL_SCANCODE_LALT, vk::kMenu},
    {SDL_SCANCODE_RALT, vk::kMenu},
    {SDL_SCANCODE_PAUSE, vk::kPause},
    {SDL_SCANCODE_CAPSLOCK, vk::kCapital},
    {SDL_SCANCODE_ESCAPE, vk::kEscape},
    {SDL_SCANCODE_SPACE, vk::kSpace},
    {SDL_SCANCODE_PAGEUP, vk::kPrior},
    {SDL_SCANCODE_PAGEDOWN, vk::kNext},
    {SDL_SCANCODE_END, vk::kEnd},
    {SDL_SCANCODE_HOME, vk::kHome},
    {SDL_SCANCODE_LEFT, vk::kLeft},
    {SDL_SCANCODE_UP, vk::kUp},
    {SDL_SCANCODE_RIGHT, vk::kRight},
    {SDL_SCANCODE_DOWN, vk::kDown},
    {SDL_SCANCODE_PRINTSCREEN, vk::kSnapshot},
    {SDL_SCANCODE_INSERT, vk::kInsert},
    {SDL_SCANCODE_DELETE, vk::kDelete},
    {SDL_SCANCODE_LGUI, vk::kLeftWin},
    {SDL_SCANCODE_RGUI, vk::kRightWin},
    {SDL_SCANCODE_APPLICATION, vk::kApps},
    {SDL_SCANCODE_KP_MULTIPLY, vk::kMultiply},
    {SDL_SCANCODE_KP_PLUS, vk::kAdd},
    {SDL_SCANCODE_KP_COMMA, vk::kSeparator},
    {SDL_SCANCODE_KP_MINUS, vk::kSubtract},
    {SDL_SCANCODE_KP_DIVIDE, vk::kDivide},
    {SDL_SCANCODE_NUMLOCKCLEAR, vk::kNumLock},
    {SDL_SCANCODE_SCROLLLOCK, vk::kScroll},
    {SDL_SCANCODE_MUTE, vk::kVolumeMute},
    {SDL_SCANCODE_VOLUMEDOWN, vk::kVolumeDown},
    {SDL_SCANCODE_VOLUMEUP, vk::kVolumeUp},
    {SDL_SCANCODE_AUDIONEXT, vk::kMediaNext},
    {SDL_SCANCODE_AUDIOPREV, vk::kMediaPrevious},
    {SDL_SCANCODE_AUDIOSTOP, vk::kMediaStop},
    {SDL_SCANCODE_AUDIOPLAY, vk::kMediaPlay},
    {SDL_SCANCODE_SEMICOLON, vk::kOem1},
    {SDL_SCANCODE_EQUALS, vk::kOemPlus},
    {SDL_SCANCODE_COMMA, vk::kOemComma},
    {SDL_SCANCODE_MINUS, vk::kOemMinus},
    {SDL_SCANCODE_PERIOD, vk::kOemPeriod},
    {SDL_SCANCODE_SLASH, vk::kOem2},
    {SDL_SCANCODE_GRAVE, vk::kOem3},
    {SDL_SCANCODE_LEFTBRACKET, vk::kOem4},
    {SDL_SCANCODE_BACKSLASH, vk::kOem5},
    {SDL_SCANCODE_RIGHTBRACKET, vk::kOem6},
    {SDL_SCANCODE_APOSTROPHE, vk::kOem7},
    {SDL_SCANCODE_NONUSBACKSLASH, vk::kOem102},
};

// Keypad digits and dot: their own numbers with Num Lock on, the cursor and
// editing keys printed on them with Num Lock off.
struct KeypadKey {
    SDL_Scancode scancode;
    // Chosen by the Num Lock state stored in the event, not by the state at the time of the
    // lookup.
    unsigned with_num_lock;
    unsigned without;
};

// Digit n is kNumpad0 + n. Keypad 7, for example, gives kNumpad0 + 7 with Num Lock on and kHome
// with it off.
constexpr KeypadKey kKeypad[] = {
    {SDL_SCANCODE_KP_0, vk::kNumpad0, vk::kInsert},
    {SDL_SCANCODE_KP_1, vk::kNumpad0 + 1, vk::kEnd},
    {SDL_SCANCODE_KP_2, vk::kNumpad0 + 2, vk::kDown},
    {SDL_SCANCODE_KP_3, vk::kNumpad0 + 3, vk::kNext},
    {SDL_SCANCODE_KP_4, vk::kNumpad0 + 4, vk::kLeft},
    {SDL_SCANCODE_KP_5, vk::kNumpad0 + 5, vk::kClear},
    {SDL_SCANCODE_KP_6, vk::kNumpad0 + 6, vk::kRight},
    {SDL_SCANCODE_KP_7, vk::kNumpad0 + 7, vk::kHome},
    {SDL_SCANCODE_KP_8, vk::kNumpad0 + 8, vk::kUp},
    {SDL_SCANCODE_KP_9, vk::kNumpad0 + 9, vk::kPrior},
    {SDL_SCANCODE_KP_PERIOD, vk::kDecimal, vk::kDelete},
};

}  // namespace

// The order matters: the symbol is tried before the place, so on a French layout the key at the US
// Q position, which types a, gives 'A' and not 'Q'. SDL's symbol ignores Shift, so both cases of a
// letter give the same number.
unsigned sdl_virtual_key(const SDL_Keysym& key) {
    // Letters follow the layout where it gives a Latin letter and the key's
    // place otherwise (a Cyrillic layout still sends the Latin numbers).
    if (key.sym >= SDLK_a && key.sym <= SDLK_z)
        return 'A' + static_cast<unsigned>(key.sym - SDLK_a);
    SDL_Scancode sc = key.scancode;
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return 'A' + static_cast<unsigned>(sc - SDL_SCANCODE_A);
    // Digits go by place alone, so a layout whose top row types punctuation still sends '1' to
    // '9'.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
        return '1' + static_cast<unsigned>(sc - SDL_SCANCODE_1);
    // SDL numbers the 0 key after 9, so the subtraction above would turn it into '1' + 9, which is
    // ':'.
    if (sc == SDL_SCANCODE_0) return '0';
    // SDL's scancodes for F1 to F12 and F13 to F24 are two separate runs, so each needs its own
    // base; F5 is kF1 + 4.
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12)
        return vk::kF1 + static_cast<unsigned>(sc - SDL_SCANCODE_F1);
    if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24)
        return vk::kF13 + static_cast<unsigned>(sc - SDL_SCANCODE_F13);
    // No keypad scancode listed here appears in kKeys too, so the order of the two searches does
    // not affect the result.
    for (const KeypadKey& k : kKeypad)
        if (k.scancode == sc) return (key.mod & KMOD_NUM) ? k.with_num_lock : k.without;
    for (const ScancodeKey& k : kKeys)
        if (k.scancode == sc) return k.vk;
    // The front-end's poll() does not filter this value out: the key-down still reaches
    // input_key().
    return vk::kNone;
}

bool sdl_system_key(const SDL_Keysym& key) {
    // KMOD_ALT covers both Alt keys, and F10 counts with or without them.
    return (key.mod & KMOD_ALT) != 0 || key.scancode == SDL_SCANCODE_F10;
}

}  // namespace pw
