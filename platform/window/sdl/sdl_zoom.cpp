#include "sdl_zoom.h"

#include <cstdlib>

namespace pw {

bool sdl_scale_from(const char* value, int* scale, std::string* why) {
    *scale = kDefaultScale;
    if (!value || !*value) return true;
    char* end = nullptr;
    long n = std::strtol(value, &end, 10);
    if (*end || n < kMinScale || n > kMaxScale || end == value) {
        *why = std::string("MIRTEL_SCALE is \"") + value + "\"; it must be a whole number from " +
               std::to_string(kMinScale) + " to " + std::to_string(kMaxScale);
        return false;
    }
    *scale = static_cast<int>(n);
    return true;
}

int sdl_zoom_step(const SDL_Keysym& key) {
    if (!(key.mod & KMOD_CTRL)) return 0;
    switch (key.sym) {
        case SDLK_PLUS:
        case SDLK_EQUALS:
        case SDLK_KP_PLUS:
            return 1;
        case SDLK_MINUS:
        case SDLK_KP_MINUS:
            return -1;
        default:
            return 0;
    }
}

}  // namespace pw
