// Front-ends not built yet: none can start, so the headless one is used.
#include "frontend.h"

namespace pw {
std::unique_ptr<Frontend> make_sdl_frontend() { return nullptr; }
std::unique_ptr<Frontend> make_tty_frontend() { return nullptr; }
}  // namespace pw
