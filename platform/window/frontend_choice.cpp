// Which front-end shows the window: the SDL window where a display is
// available, else the terminal, else headless where a key script asks for
// it; MIRTEL_FRONTEND chooses one (the web page only so, since it opens a
// network port). Where none can start the program ends
// with exit code 2, saying why.
#include <cstdlib>
#include <string>

#include "frontend.h"
#include "window.h"

namespace pw {
namespace {

bool has_display() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

}  // namespace

std::unique_ptr<Frontend> choose_frontend(std::string* name) {
    const char* forced_env = std::getenv("MIRTEL_FRONTEND");
    std::string forced = forced_env ? forced_env : "";
    if (!forced.empty() && forced != "sdl" && forced != "tty" && forced != "web" &&
        forced != "headless")
        end_program(2, "unknown front-end \"" + forced +
                           "\" in MIRTEL_FRONTEND (use sdl, tty, web or headless)");
    std::unique_ptr<Frontend> frontend;
    std::string why;
    *name = forced;
    if (forced == "web") {
        frontend = make_web_frontend(&why);
        if (!frontend) end_program(2, "the web front-end cannot start here: " + why);
        return frontend;
    }
    if (forced == "sdl" || (forced.empty() && has_display())) {
        frontend = make_sdl_frontend(&why);
        *name = "sdl";
        if (!frontend && forced == "sdl")
            end_program(2, "the sdl front-end cannot start here: " + why);
    } else if (forced.empty()) {
        why = "no display (DISPLAY and WAYLAND_DISPLAY are not set)";
    }
    if (!frontend && (forced == "tty" || forced.empty())) {
        std::string tty_why;
        frontend = make_tty_frontend(&tty_why);
        *name = "tty";
        if (!frontend && forced == "tty")
            end_program(2, "the tty front-end cannot start here: " + tty_why);
        if (!frontend) why += "; " + tty_why;
    }
    if (!frontend) {
        const char* script = std::getenv("MIRTEL_SCRIPT");
        if (forced != "headless" && !(script && *script))
            end_program(2, why +
                               "; and no key script. Start it on a desktop (an X or Wayland "
                               "display), in a terminal, or headless: MIRTEL_FRONTEND=headless, "
                               "with MIRTEL_SCRIPT=FILE to play keys");
        *name = "headless";
        frontend = make_headless_frontend();
    }
    return frontend;
}

}  // namespace pw
