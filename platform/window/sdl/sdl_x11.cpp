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

namespace {

// The Xlib calls x11_show makes, and what it learnt of the window once.
struct Shower {
    bool tried = false, usable = false;
    Display* display = nullptr;
    Window window = 0;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    XImage* (*create_image)(Display*, Visual*, unsigned, int, int, char*, unsigned, unsigned, int,
                            int) = nullptr;
    int (*put_image)(Display*, Drawable, GC, XImage*, int, int, int, int, unsigned,
                     unsigned) = nullptr;
    int (*flush)(Display*) = nullptr;
    int (*free)(void*) = nullptr;
};
Shower g_shower;

template <typename F>
bool bind(void* lib, const char* name, F* out) {
    *out = reinterpret_cast<F>(dlsym(lib, name));
    return *out != nullptr;
}

bool prepare(SDL_Window* sdl_window) {
    Shower& s = g_shower;
    if (s.tried) return s.usable;
    s.tried = true;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdl_window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    void* x = xlib();
    int (*attributes)(Display*, Window, XWindowAttributes*) = nullptr;
    GC (*create_gc)(Display*, Drawable, unsigned long, XGCValues*) = nullptr;
    if (!x || !bind(x, "XCreateImage", &s.create_image) || !bind(x, "XPutImage", &s.put_image) ||
        !bind(x, "XFlush", &s.flush) || !bind(x, "XFree", &s.free) ||
        !bind(x, "XGetWindowAttributes", &attributes) || !bind(x, "XCreateGC", &create_gc))
        return false;
    XWindowAttributes a{};
    if (!attributes(info.info.x11.display, info.info.x11.window, &a)) return false;
    if (a.depth != 24 && a.depth != 32) return false;
    s.display = info.info.x11.display;
    s.window = info.info.x11.window;
    s.visual = a.visual;
    s.depth = a.depth;
    s.gc = create_gc(s.display, s.window, 0, nullptr);
    s.usable = s.gc != nullptr;
    return s.usable;
}

}  // namespace

bool x11_show(SDL_Window* window, SDL_Surface* surface, const SDL_Rect& rect) {
    if (!surface || surface->format->BytesPerPixel != 4 || !prepare(window)) return false;
    const Shower& s = g_shower;
    // An image header over the surface's own pixels, which stay SDL's.
    XImage* image =
        s.create_image(s.display, s.visual, static_cast<unsigned>(s.depth), ZPixmap, 0,
                       static_cast<char*>(surface->pixels), static_cast<unsigned>(surface->w),
                       static_cast<unsigned>(surface->h), 32, surface->pitch);
    if (!image) return false;
    s.put_image(s.display, s.window, s.gc, image, rect.x, rect.y, rect.x, rect.y,
                static_cast<unsigned>(rect.w), static_cast<unsigned>(rect.h));
    s.flush(s.display);
    image->data = nullptr;
    s.free(image);
    return true;
}

}  // namespace pw
