// Reading text back off display memory by matching cells against the fonts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mirtel {

// One UTF-8 line per display text row that holds text; unknown cells show as
// a placeholder.
std::vector<std::string> recognise_text(const uint8_t display[1024]);

}  // namespace mirtel
