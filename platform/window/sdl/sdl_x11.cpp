#include "sdl_x11.h"

#include <SDL_syswm.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

namespace pw {
namespace {

void* xlib() {
    return dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
}

void (*g_lost)() = nullptr;

int on_protocol_error(Display*, XErrorEvent*) {
    return 0;
}

int on_io_error(Display*) {
    if (g_lost) g_lost();
    return 0;
}

}  // namespace

void x11_set_class(SDL_Window* window, const char* name) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    void* x = xlib();
    if (!x) return;
    using SetClassHint = int (*)(Display*, Window, XClassHint*);
    auto set = reinterpret_cast<SetClassHint>(dlsym(x, "XSetClassHint"));
    if (!set) return;
    XClassHint hint{const_cast<char*>(name), const_cast<char*>(name)};
    set(info.info.x11.display, info.info.x11.window, &hint);
}

void x11_on_connection_lost(void (*lost)()) {
    void* x = xlib();
    if (!x) return;
    using Handler = int (*)(Display*);
    using SetHandler = Handler (*)(Handler);
    using ErrorHandler = int (*)(Display*, XErrorEvent*);
    using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
    auto set = reinterpret_cast<SetHandler>(dlsym(x, "XSetIOErrorHandler"));
    auto set_error = reinterpret_cast<SetErrorHandler>(dlsym(x, "XSetErrorHandler"));
    if (!set || !set_error) return;
    g_lost = lost;
    set(&on_io_error);
    // A request on a window that has just gone (while the window is taken
    // down at the end) is no reason to end the program with exit(): the
    // default handler's exit would skip the one exit path.
    set_error(&on_protocol_error);
}

}  // namespace pw
