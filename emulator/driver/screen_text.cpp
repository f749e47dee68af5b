// The screen as text: the picture in half-block characters, two dot rows to a
// line, in a frame, then the text read off it.
#include "recognise.h"
#include "script_output.h"

namespace mirtel {

void display_from_screen(const uint8_t screen[1024], uint8_t display[1024]) {
    for (int i = 0; i < 1024; ++i) display[i] = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x)
            if (!(screen[y * 16 + x / 8] & (0x80 >> (x % 8))))
                display[(y / 8) * 128 + x] |= static_cast<uint8_t>(1u << (y % 8));
}

std::string format_screen(const uint8_t picture[128 * 64], const uint8_t display[1024]) {
    using namespace script_output;
    std::string out = kFrameTopLeft;
    for (int i = 0; i < 128; ++i) out += kFrameEdge;
    out += kFrameTopRight;
    out += "\n";
    for (int y = 0; y < 64; y += 2) {
        out += kFrameSide;
        for (int x = 0; x < 128; ++x) {
            bool top = picture[y * 128 + x], bottom = picture[(y + 1) * 128 + x];
            out += top ? (bottom ? "█" : "▀") : (bottom ? "▄" : " ");
        }
        out += kFrameSide;
        out += "\n";
    }
    out += kFrameBottomLeft;
    for (int i = 0; i < 128; ++i) out += kFrameEdge;
    out += kFrameBottomRight;
    out += "\n";
    for (const std::string& l : recognise_text(display)) out += l + "\n";
    return out;
}

}  // namespace mirtel
