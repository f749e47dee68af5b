// The window system as a front-end module (SDL, web) reaches it: through the
// host table the library hands over when it loads the module.
#include <unistd.h>

#include "frontend.h"
#include "window.h"

namespace pw {
namespace {

FrontendHost g_host{};

}  // namespace

void input_key(unsigned vk, bool alt, char32_t ch) {
    g_host.input_key(vk, alt, ch);
}

void input_close() {
    g_host.input_close();
}

std::string message_box_line(const char* caption, const char* text) {
    return g_host.message_box_line(caption, text);
}

void end_program(int exit_code, const std::string& why) {
    g_host.end_program(exit_code, why);
    _exit(exit_code);
}

}  // namespace pw

extern "C" __attribute__((visibility("default"))) void mirtel_frontend_host(
    const pw::FrontendHost* host) {
    pw::g_host = *host;
}
