// What SDL leaves to the X11 program itself: the window's class, and the
// end of the program when the connection to the X server is lost. Xlib is
// reached through the copy SDL has loaded; without it these do nothing.
#pragma once

#include <SDL.h>

namespace pw {

// Sets the window's WM_CLASS (instance and class both `name`); before the
// window is first shown.
void x11_set_class(SDL_Window* window, const char* name);
// Xlib calls `lost` when the connection breaks; `lost` must not return
// (Xlib would exit(), and the exit handlers would talk to the dead server).
// Protocol errors (a request on a window just destroyed) are ignored.
void x11_on_connection_lost(void (*lost)());
// Shows the rectangle of the window surface's pixels in the window: the
// request is queued and sent, without waiting for the X server to take it
// (SDL's own update waits for a round trip). The X server handles requests
// in order, so the last picture sent is the one shown. False where it cannot
// (not X11, another pixel layout): SDL's update serves then.
bool x11_show(SDL_Window* window, SDL_Surface* surface, const SDL_Rect& rect);

}  // namespace pw
