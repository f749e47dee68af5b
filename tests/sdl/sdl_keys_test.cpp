// The SDL key map as a table: key events in, virtual-key numbers out.
#include "sdl/sdl_keys.h"

#include <gtest/gtest.h>

namespace {

// Feeds hand-built SDL key symbols to the key map and compares the virtual-key number and the
// system-key flag with a table. Fields a row leaves out stay at zero, an unknown key code or no
// modifier. Each row goes through both functions, so a key's number and its flag are checked
// together.
SDL_Keysym keysym(SDL_Scancode scancode, SDL_Keycode sym = SDLK_UNKNOWN, Uint16 mod = KMOD_NONE) {
    SDL_Keysym k{};
    k.scancode = scancode;
    k.sym = sym;
    k.mod = mod;
    return k;
}

TEST(SdlKeys, KeysGiveVirtualKeyNumbers) {
    struct Case {
        const char* name;
        SDL_Keysym key;
        // Digits and letters have their upper-case ASCII code as number, so '7' is 0x37. A Latin
        // key code wins over the key's place (SDLK_a on the Q key gives 'A'), while 0x439 falls
        // back to the place and gives 'Q'. Keypad 8 differs only by the Num Lock modifier: 0x68
        // with it, 0x26 without.
        unsigned vk;
        // Alt changes this flag and not the number: F4 is 0x73 either way. F10 has it set without
        // a modifier.
        bool system;
    } cases[] = {
        {"digit", keysym(SDL_SCANCODE_7, SDLK_7), '7', false},
        {"zero", keysym(SDL_SCANCODE_0, SDLK_0), '0', false},
        {"Enter", keysym(SDL_SCANCODE_RETURN, SDLK_RETURN), 0x0D, false},
        {"keypad Enter", keysym(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER), 0x0D, false},
        {"Esc", keysym(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE), 0x1B, false},
        {"Backspace", keysym(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE), 0x08, false},
        {"right Shift", keysym(SDL_SCANCODE_RSHIFT, SDLK_RSHIFT), 0x10, false},
        {"Down", keysym(SDL_SCANCODE_DOWN, SDLK_DOWN), 0x28, false},
        {"keypad star", keysym(SDL_SCANCODE_KP_MULTIPLY, SDLK_KP_MULTIPLY), 0x6A, false},
        {"main-block dot", keysym(SDL_SCANCODE_PERIOD, SDLK_PERIOD), 0xBE, false},
        {"F4", keysym(SDL_SCANCODE_F4, SDLK_F4), 0x73, false},
        {"F10 is a system key", keysym(SDL_SCANCODE_F10, SDLK_F10), 0x79, true},
        {"Alt+F4", keysym(SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT), 0x73, true},
        {"letter by the layout", keysym(SDL_SCANCODE_Q, SDLK_a), 'A', false},
        {"letter of a Cyrillic layout by its place", keysym(SDL_SCANCODE_Q, 0x439), 'Q', false},
        {"keypad 8 with Num Lock", keysym(SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM), 0x68, false},
        {"keypad 8 without Num Lock is Up", keysym(SDL_SCANCODE_KP_8, SDLK_KP_8), 0x26, false},
        {"keypad 2 without Num Lock is Down", keysym(SDL_SCANCODE_KP_2, SDLK_KP_2), 0x28, false},
        {"a key without a number", keysym(SDL_SCANCODE_AC_BACK), 0xFF, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pw::sdl_virtual_key(c.key), c.vk) << c.name;
        EXPECT_EQ(pw::sdl_system_key(c.key), c.system) << c.name;
    }
}

}  // namespace
