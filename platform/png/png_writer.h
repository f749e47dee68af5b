// Writes an RGB picture as a PNG file.
#pragma once

#include <cstdint>
#include <string>

namespace pw {

// rgb: width * height * 3 bytes, rows top first. Returns false with a reason.
bool write_png(const std::string& path, int width, int height, const uint8_t* rgb,
               std::string* error);

}  // namespace pw
