// The SDL window's dot size: MIRTEL_SCALE at start (1 ... 8, 2 by default:
// each dot a 2 x 2 square), Ctrl+Plus and Ctrl+Minus while it runs.
#pragma once

#include <SDL.h>

#include <string>

namespace pw {

constexpr int kDefaultScale = 2;
constexpr int kMinScale = 1;
constexpr int kMaxScale = 8;

// The scale MIRTEL_SCALE asks for (null or empty: the default); false with
// the reason in *why for anything but a whole number from 1 to 8.
bool sdl_scale_from(const char* value, int* scale, std::string* why);
// +1 for Ctrl+Plus (also Ctrl+= and the keypad's plus), -1 for Ctrl+Minus,
// 0 for any other key.
int sdl_zoom_step(const SDL_Keysym& key);

}  // namespace pw
