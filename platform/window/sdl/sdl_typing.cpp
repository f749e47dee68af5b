#include "sdl_typing.h"

#include "../window.h"
#include "virtual_keys.h"

namespace pw {
namespace {

// The code point at p (advancing p); 0 at the end, U+FFFD for a malformed byte.
char32_t next_code_point(const unsigned char*& p) {
    const unsigned char b = *p;
    if (!b) return 0;
    const int n = b < 0x80             ? 1
                  : (b & 0xE0) == 0xC0 ? 2
                  : (b & 0xF0) == 0xE0 ? 3
                  : (b & 0xF8) == 0xF0 ? 4
                                       : 0;
    if (n == 0) return ++p, 0xFFFD;
    char32_t cp = n == 1 ? b : b & (0x7F >> n);
    for (int i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return ++p, 0xFFFD;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    p += n;
    return cp;
}

}  // namespace

void SdlTyping::key_down(unsigned vk, bool alt, bool ctrl) {
    flush();
    held_ = true;
    vk_ = vk;
    alt_ = alt;
    ctrl_ = ctrl;
}

void SdlTyping::text(const char* utf8) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    const bool ctrl = held_ && ctrl_;
    while (char32_t cp = next_code_point(p)) {
        if (cp == 0xFFFD || ctrl) cp = 0;
        if (held_) {
            input_key(vk_, alt_, cp);
            held_ = false;
        } else if (cp) {
            input_key(vk::kNone, false, cp);
        }
    }
}

void SdlTyping::flush() {
    if (!held_) return;
    input_key(vk_, alt_, 0);
    held_ = false;
}

}  // namespace pw
