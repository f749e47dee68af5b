// The screen as text: the picture in half-block characters, two dot rows to a
// line, in a frame, then the text read off it.
#include <array>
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

// Four columns of a line at once: indexed by two bits a column (top dot * 2
// + bottom dot, the first column lowest), their half blocks and length.
struct Quad {
    char bytes[12] = {};
    unsigned char length = 0;
};

constexpr auto make_quads() {
    // A blank is one byte, the half and full blocks three.
    constexpr const char* kHalves[4] = {" ", "▄", "▀", "█"};
    std::array<Quad, 256> quads{};
    for (unsigned i = 0; i < 256; ++i)
        for (unsigned k = 0; k < 4; ++k)
            for (const char* c = kHalves[(i >> (2 * k)) & 3]; *c; ++c)
                quads[i].bytes[quads[i].length++] = *c;
    return quads;
}

constexpr auto kQuads = make_quads();

}  // namespace

std::string format_screen(const uint8_t picture[128 * 64], const uint8_t display[1024]) {
    using namespace script_output;
    std::string out;
    out.reserve(34 * (2 * sizeof kFrameSide + 128 * 3 + 1) + 512);
    put(out, kFrameTopLeft);
    for (int i = 0; i < 128; ++i) put(out, kFrameEdge);
    put(out, kFrameTopRight);
    out += '\n';
    for (int y = 0; y < 64; y += 2) {
        put(out, kFrameSide);
        // A line is made in place, then added whole; each quad is copied in
        // one move of its largest size.
        char line[128 * 3 + sizeof(Quad::bytes)];
        size_t n = 0;
        const uint8_t* top = picture + y * 128;
        const uint8_t* bottom = top + 128;
        for (int x = 0; x < 128; x += 4) {
            unsigned index = 0;
            for (int k = 0; k < 4; ++k)
                index |= ((top[x + k] ? 2u : 0u) | (bottom[x + k] ? 1u : 0u)) << (2 * k);
            const Quad& q = kQuads[index];
            std::memcpy(line + n, q.bytes, sizeof q.bytes);
            n += q.length;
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
