// F12 in the SDL window and the terminal front-end: the display as a PNG in
// the working folder, in the window's two colours, each dot a square of
// `scale` x `scale` pixels. Written with zlib alone, so that the library
// needs no picture library.
#pragma once

#include <cstdint>
#include <string>

namespace pw {

// The PNG file's bytes: 128 x 64 dots (1 = lit) at that scale.
std::string screenshot_png(const uint8_t dots[128 * 64], int scale);
// Writes it to screenshot-YYYYMMDD-HHMMSS.png (local time) in the working
// folder, as a new file: never over an existing one or through a link (a
// second one in the same second is named -2, -3, ...). Answers what to show
// the operator: "Screenshot: PATH", or "Screenshot not saved: WHY".
std::string save_screenshot(const uint8_t dots[128 * 64], int scale);

}  // namespace pw
