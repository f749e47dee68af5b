/*
 * Packs the terminal's output into binary messages for the pages and unpacks what they send back.
 * A message starts with a byte for its kind; 32-bit numbers go low byte first. For a picture,
 * changed_dots narrows the area to what differs and picture_message packs that rectangle at one
 * bit a dot. read_input checks lengths and ranges before it sets a kind.
 */
#include "web_protocol.h"

#include <algorithm>

namespace pw::web {
namespace {

void put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t get32(const uint8_t* p) {
    // The top byte is widened first: as an int, 0x80 or more would shift into the sign bit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

DotRect clip(DotRect r) {
    // left and top come first because they bound right and bottom; a reversed rectangle ends up
    // empty, not negative.
    r.left = std::clamp(r.left, 0, kWidth);
    r.right = std::clamp(r.right, r.left, kWidth);
    r.top = std::clamp(r.top, 0, kHeight);
    r.bottom = std::clamp(r.bottom, r.top, kHeight);
    return r;
}

}  // namespace

DotRect changed_dots(const uint8_t* before, const uint8_t* after, DotRect within) {
    within = clip(within);
    // Starts inside out so that the first differing dot sets all four edges: x 3, y 2 gives 3, 2,
    // 4, 3.
    DotRect r{kWidth, kHeight, 0, 0};
    for (int y = within.top; y < within.bottom; ++y)
        for (int x = within.left; x < within.right; ++x)
            if (before[y * kWidth + x] != after[y * kWidth + x]) {
                r.left = std::min(r.left, x);
                r.right = std::max(r.right, x + 1);
                r.top = std::min(r.top, y);
                r.bottom = std::max(r.bottom, y + 1);
            }
    return r.empty() ? DotRect{} : r;
}

std::string picture_message(const uint8_t* dots, DotRect rect) {
    rect = clip(rect);
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    std::string out;
    out.reserve(5 + static_cast<size_t>(w * h + 7) / 8);
    out += static_cast<char>(kPicture);
    out += static_cast<char>(rect.left);
    out += static_cast<char>(rect.top);
    out += static_cast<char>(w);
    out += static_cast<char>(h);
    unsigned byte = 0, bits = 0;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x) {
            byte = (byte << 1) | (dots[y * kWidth + x] ? 1u : 0u);
            if (++bits == 8) {
                out += static_cast<char>(byte);
                byte = bits = 0;
            }
        }
    // Rows run on without padding, so only the last byte can be partial: 3 by 3 dots make 9 bits,
    // and the ninth moves up by 7.
    if (bits) out += static_cast<char>(byte << (8 - bits));
    return out;
}

std::string paper_message(const char* bytes, size_t size) {
    std::string out(1, static_cast<char>(kPaper));
    out.append(bytes, size);
    return out;
}

std::string tone_message(unsigned frequency, unsigned ms) {
    std::string out(1, static_cast<char>(kTone));
    put32(out, frequency);
    put32(out, ms);
    return out;
}

std::string box_message(uint32_t id, const std::string& caption, const std::string& text) {
    std::string out(1, static_cast<char>(kBox));
    put32(out, id);
    // The length has two bytes, so a longer caption is cut at 65535; the text fills the rest and
    // needs none.
    const size_t n = std::min<size_t>(caption.size(), 0xFFFF);
    out += static_cast<char>(n & 0xFF);
    out += static_cast<char>(n >> 8);
    out.append(caption, 0, n);
    out += text;
    return out;
}

std::string box_gone_message(uint32_t id) {
    std::string out(1, static_cast<char>(kBoxGone));
    put32(out, id);
    return out;
}

std::string title_message(const std::string& title) {
    return std::string(1, static_cast<char>(kTitle)) + title;
}

Input read_input(const uint8_t* data, size_t size) {
    Input in;
    if (!data || size == 0 || size > kMaxInput) return in;
    switch (data[0]) {
        case kKey:
            // Kind, key, Alt flag and four character bytes make 7; the limit is the last Unicode
            // code point.
            if (size != 7 || (data[2] & ~1u) || get32(data + 3) > 0x10FFFF) return in;
            in.kind = Input::kKeyDown;
            in.vk = data[1];
            in.alt = data[2] & 1;
            in.ch = get32(data + 3);
            return in;
        case kBoxAnswer:
            if (size != 5) return in;
            in.kind = Input::kAnswer;
            in.box = get32(data + 1);
            return in;
        case kSwitchOff:
            if (size != 1) return in;
            in.kind = Input::kOff;
            return in;
        case kEcho:
            in.kind = Input::kPing;
            return in;
        case kWaitIdle:
            if (size != 1) return in;
            in.kind = Input::kAskIdle;
            return in;
        default:
            return in;
    }
}

}  // namespace pw::web
