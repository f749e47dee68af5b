// The screen as text: the picture in half-block characters, two dot rows to a
// line, in a frame, then the text read off it.
#include <cstring>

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

namespace {

// Appends a string literal without measuring it again.
template <size_t N>
void put(std::string& out, const char (&text)[N]) {
    out.append(text, N - 1);
}

}  // namespace

std::string format_screen(const uint8_t picture[128 * 64], const uint8_t display[1024]) {
    using namespace script_output;
    // Indexed by top dot * 2 + bottom dot. The blank is padded to the others'
    // three bytes, so that each is copied in one move; it counts as one.
    static constexpr const char* kHalves[4] = {"   ", "▄", "▀", "█"};
    static constexpr unsigned char kHalfBytes[4] = {1, 3, 3, 3};
    std::string out;
    out.reserve(34 * (2 * sizeof kFrameSide + 128 * 3 + 1) + 512);
    put(out, kFrameTopLeft);
    for (int i = 0; i < 128; ++i) put(out, kFrameEdge);
    put(out, kFrameTopRight);
    out += '\n';
    for (int y = 0; y < 64; y += 2) {
        put(out, kFrameSide);
        // A line is made in place, then added whole.
        char line[128 * 3];
        size_t n = 0;
        const uint8_t* top = picture + y * 128;
        const uint8_t* bottom = top + 128;
        for (int x = 0; x < 128; ++x) {
            const int half = (top[x] ? 2 : 0) + (bottom[x] ? 1 : 0);
            std::memcpy(line + n, kHalves[half], 3);
            n += kHalfBytes[half];
        }
        out.append(line, n);
        put(out, kFrameSide);
        out += '\n';
    }
    put(out, kFrameBottomLeft);
    for (int i = 0; i < 128; ++i) put(out, kFrameEdge);
    put(out, kFrameBottomRight);
    out += '\n';
    for (const std::string& l : recognise_text(display)) {
        out += l;
        out += '\n';
    }
    return out;
}

}  // namespace mirtel
